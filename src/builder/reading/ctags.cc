// builder/reading/ctags.cc: runs Universal Ctags with fork and exec, feeds it
// the file list, and reads its tag lines (u-ctags format: tab-separated fields,
// with the bytes of every name kept, escapes for control characters and
// backslashes).
#include "builder/reading/ctags.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string_view>

#include "builder/reading/misread_headers.h"

namespace molkdb {

namespace {

constexpr const char* CTAGS_PACKAGE = "universal-ctags";
// ctags says this on stderr whenever --options=NONE is given.
constexpr const char* CTAGS_NOTICE = "Notice: No options will be read";
// And this for a file that is gone or cannot be opened ("cannot open input
// file", or "cannot open" and the name): the token scan, which reads every
// file after ctags, says so in molkdb's words.
constexpr const char* CTAGS_CANNOT_OPEN = "Warning: cannot open ";

// --- tag lines -------------------------------------------------------------

bool is_hex(char c) { return isxdigit(static_cast<unsigned char>(c)) != 0; }

// A field of a tag line, its escapes undone: a backslash before a letter
// of a control character (\t, \n, ...), before itself, or before xHH.
// Bytes that are no escape, those of names that are not UTF-8 among them,
// stay as they are. Written over `*to`, whose memory serves line after line.
void unescape(std::string_view f, std::string* to) {
  std::string& out = *to;
  if (f.find('\\') == std::string_view::npos) {
    out.assign(f);
    return;
  }
  out.clear();
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] != '\\' || i + 1 == f.size()) {
      out += f[i];
      continue;
    }
    char e = f[i + 1];
    const char* letters = "abtnvfr";
    const char* l = strchr(letters, e);
    if (e == '\\') {
      out += '\\';
      ++i;
    } else if (e != '\0' && l != nullptr) {
      out += "\a\b\t\n\v\f\r"[l - letters];
      ++i;
    } else if (e == 'x' && i + 3 < f.size() && is_hex(f[i + 2]) &&
               is_hex(f[i + 3])) {
      out += static_cast<char>(
          std::stoi(std::string(f.substr(i + 2, 2)), nullptr, 16));
      i += 3;
    } else {
      out += f[i];
    }
  }
}

uint32_t to_line(std::string_view v) {
  uint64_t n = 0;
  for (char c : v) {
    if (c < '0' || c > '9') {
      break;
    }
    n = std::min<uint64_t>(n * 10 + static_cast<uint64_t>(c - '0'), UINT32_MAX);
  }
  return static_cast<uint32_t>(n);
}

// The next tab-separated field of `line` from `*start`, which moves past
// it (to npos after the last).
std::string_view next_field(std::string_view line, size_t* start) {
  size_t tab = line.find('\t', *start);
  std::string_view f = line.substr(*start, tab - *start);
  *start = tab == std::string_view::npos ? tab : tab + 1;
  return f;
}

// --- child process -------------------------------------------------------

struct child {
  pid_t pid = -1;
  int in = -1, out = -1, err = -1;
};

// True for a path that ctags cannot read from its list of files: it ends a
// line at a carriage return too and drops white space at the end of one.
bool needs_argument(const std::string& p) {
  return p.empty() || p.find_first_of("\r\n") != std::string::npos ||
         isspace(static_cast<unsigned char>(p.back()));
}

std::vector<std::string> tag_arguments(const std::string& program,
                                       const std::vector<std::string>& options,
                                       const std::vector<std::string>& named) {
  // No tags for anonymous structs, unions and enums: ctags makes up names
  // for them (__anon...).
  std::vector<std::string> args = {program,
                                   "--options=NONE",
                                   "--output-format=u-ctags",
                                   "--excmd=number",
                                   "--fields=-t-k+K+z+n+e+f+l+Z+S",
                                   "--extras=-{anonymous}",
                                   "--sort=no"};
  args.insert(args.end(), options.begin(), options.end());
  args.insert(args.end(), {"-f", "-", "-L", "-"});
  args.insert(args.end(), named.begin(), named.end());
  return args;
}

void close_fd(int* fd) {
  if (*fd >= 0) {
    close(*fd);
    *fd = -1;
  }
}

// Starts the program with three pipes. False, with `error` set, when exec
// fails (reported back through a close-on-exec pipe).
bool start_child(std::vector<std::string> args, child* ch, std::string* error) {
  const std::string program = args[0];
  // Close-on-exec: a child started at the same time from another thread
  // must not inherit these ends, or each ctags would keep the other's input
  // open and neither would see its end. dup2 clears the flag on 0, 1 and 2.
  int pin[2], pout[2], perr[2], pexec[2];
  if (pipe2(pin, O_CLOEXEC) != 0 || pipe2(pout, O_CLOEXEC) != 0 ||
      pipe2(perr, O_CLOEXEC) != 0 || pipe2(pexec, O_CLOEXEC) != 0) {
    *error = std::string("cannot make pipes: ") + strerror(errno);
    return false;
  }
  std::vector<char*> argv;
  for (auto& a : args) {
    argv.push_back(a.data());
  }
  argv.push_back(nullptr);
  ch->pid = fork();
  if (ch->pid == 0) {
    dup2(pin[0], 0);
    dup2(pout[1], 1);
    dup2(perr[1], 2);
    for (int fd : {pin[0], pin[1], pout[0], pout[1], perr[0], perr[1]}) {
      close(fd);
    }
    execvp(argv[0], argv.data());
    int e = errno;
    (void)!write(pexec[1], &e, sizeof e);
    _exit(127);
  }
  for (int fd : {pin[0], pout[1], perr[1], pexec[1]}) {
    close(fd);
  }
  ch->in = pin[1];
  ch->out = pout[0];
  ch->err = perr[0];
  if (ch->pid < 0) {
    *error = std::string("cannot start ctags: ") + strerror(errno);
    close(pexec[0]);
    return false;
  }
  int e = 0;
  ssize_t n = read(pexec[0], &e, sizeof e);
  close(pexec[0]);
  if (n == static_cast<ssize_t>(sizeof e)) {
    waitpid(ch->pid, nullptr, 0);
    ch->pid = -1;
    *error = e == ENOENT ? "cannot run '" + program +
                               "': not found; install the Debian package " +
                               CTAGS_PACKAGE
                         : "cannot run '" + program + "': " + strerror(e);
    return false;
  }
  fcntl(ch->in, F_SETFL, O_NONBLOCK);
  return true;
}

// Hands the complete lines of `buf` to `on_line` and keeps the rest.
void take_lines(std::string& buf,
                const std::function<void(std::string_view)>& on_line) {
  size_t start = 0;
  for (size_t nl; (nl = buf.find('\n', start)) != std::string::npos;
       start = nl + 1) {
    on_line(std::string_view(buf).substr(start, nl - start));
  }
  buf.erase(0, start);
}

// Reads what `fd` has; false at its end (the fd is then closed).
bool drain(int* fd, std::string& buf) {
  char chunk[65536];
  ssize_t n = read(*fd, chunk, sizeof chunk);
  if (n > 0) {
    buf.append(chunk, static_cast<size_t>(n));
    return true;
  }
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
    return true;
  }
  close_fd(fd);
  return false;
}

void forward_warning(std::string_view line) {
  if (line.find(CTAGS_NOTICE) == std::string_view::npos &&
      line.find(CTAGS_CANNOT_OPEN) == std::string_view::npos && !line.empty()) {
    fprintf(stderr, "molkdb: %.*s\n", static_cast<int>(line.size()),
            line.data());
  }
}

// Writes the file list and reads both outputs until ctags closes them.
void exchange(child& ch, const std::string& input,
              const std::function<void(std::string_view)>& on_out) {
  size_t written = 0;
  std::string out_buf, err_buf;
  while (ch.out >= 0 || ch.err >= 0) {
    if (ch.in >= 0 && written == input.size()) {
      close_fd(&ch.in);
    }
    pollfd fds[3] = {
        {ch.in, POLLOUT, 0}, {ch.out, POLLIN, 0}, {ch.err, POLLIN, 0}};
    if (poll(fds, 3, -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      break;
    }
    if (ch.in >= 0 && fds[0].revents != 0) {
      ssize_t n = write(ch.in, input.data() + written, input.size() - written);
      if (n > 0) {
        written += static_cast<size_t>(n);
      } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
        close_fd(&ch.in);  // ctags has gone; its status tells
        written = input.size();
      }
    }
    if (ch.out >= 0 && fds[1].revents != 0 && drain(&ch.out, out_buf)) {
      take_lines(out_buf, on_out);
    }
    if (ch.err >= 0 && fds[2].revents != 0 && drain(&ch.err, err_buf)) {
      take_lines(err_buf, forward_warning);
    }
  }
  close_fd(&ch.in);
  if (!out_buf.empty()) {
    on_out(out_buf);
  }
  forward_warning(err_buf);
}

}  // namespace

bool parse_ctags_line(std::string_view line, ctags_tag* out) {
  size_t at = 0;
  std::string_view name = next_field(line, &at);
  std::string_view path =
      at == std::string_view::npos ? std::string_view() : next_field(line, &at);
  // Pseudo tags begin with '!'; a name that does is written \x21.
  if (at == std::string_view::npos || name.empty() || name[0] == '!') {
    return false;
  }
  next_field(line, &at);  // the line number, as --excmd=number gives it
  // Cleared field by field: the strings keep their memory for the next
  // line.
  out->kind.clear();
  out->language.clear();
  out->scope_kind.clear();
  out->line = out->end = 0;
  out->has_end = out->file_local = out->signature = out->bare_params = false;
  unescape(name, &out->name);
  unescape(path, &out->path);
  bool has_line = false;
  std::string value;
  while (at != std::string_view::npos) {
    std::string_view f = next_field(line, &at);
    size_t colon = f.find(':');
    if (colon == std::string_view::npos) {
      continue;
    }
    std::string_view key = f.substr(0, colon);
    std::string_view raw = f.substr(colon + 1);
    if (key == "signature") {  // whether there is one, of bare names
      out->signature = true;
      unescape(raw, &value);
      out->bare_params = bare_parameters(value);
      continue;
    }
    if (key == "kind") {
      unescape(raw, &out->kind);
    } else if (key == "language") {
      unescape(raw, &out->language);
    } else if (key == "scope") {
      unescape(raw, &out->scope_kind);
      out->scope_kind.resize(
          std::min(out->scope_kind.size(), out->scope_kind.find(':')));
    } else if (key == "line") {
      unescape(raw, &value);
      out->line = to_line(value);
      has_line = out->line > 0;
    } else if (key == "end") {
      unescape(raw, &value);
      out->end = to_line(value);
      out->has_end = true;
    } else if (key == "file") {
      out->file_local = true;
    }
  }
  if (!has_line || out->kind.empty()) {
    return false;
  }
  if (out->end < out->line) {
    out->end = out->line;
  }
  return true;
}

namespace {

// Runs ctags with `args`, `input` on its standard input, and hands its
// output lines to `on_out`.
bool run_child(const std::vector<std::string>& args, const std::string& input,
               const std::function<void(std::string_view)>& on_out,
               std::string* error) {
  const std::string& program = args[0];
  struct sigaction ignore = {}, old_pipe = {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &old_pipe);
  child ch;
  bool ok = start_child(args, &ch, error);
  if (ok) {
    exchange(ch, input, on_out);
    int status = 0;
    while (waitpid(ch.pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) {
      *error = "'" + program + "' was killed by signal " +
               std::to_string(WTERMSIG(status)) + " (" +
               strsignal(WTERMSIG(status)) + ")";
      ok = false;
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      *error = "'" + program + "' failed (status " +
               std::to_string(WEXITSTATUS(status)) +
               "); molkdb needs Universal Ctags, Debian package " +
               CTAGS_PACKAGE;
      ok = false;
    }
  }
  close_fd(&ch.in);
  close_fd(&ch.out);
  close_fd(&ch.err);
  sigaction(SIGPIPE, &old_pipe, nullptr);
  return ok;
}

}  // namespace

bool run_ctags(const std::string& program,
               const std::vector<std::string>& options,
               const std::vector<std::string>& paths,
               const std::function<void(const ctags_tag&)>& on_tag,
               std::string* error) {
  std::string input;
  std::vector<std::string> named;
  for (const std::string& p : paths) {
    if (needs_argument(p)) {
      named.push_back(p);
    } else {
      input += p;
      input += '\n';
    }
  }
  ctags_tag t;  // one for every line: its strings keep their memory
  return run_child(
      tag_arguments(program, options, named), input,
      [&](std::string_view line) {
        if (parse_ctags_line(line, &t)) {
          on_tag(t);
        }
      },
      error);
}

bool run_ctags_listing(const std::string& program,
                       const std::vector<std::string>& options,
                       const std::function<void(const std::string&)>& on_line,
                       std::string* error) {
  std::vector<std::string> args = {program, "--options=NONE"};
  args.insert(args.end(), options.begin(), options.end());
  return run_child(
      args, "", [&](std::string_view line) { on_line(std::string(line)); },
      error);
}

}  // namespace molkdb
