// builder/ctags.cc: runs Universal Ctags with fork and exec, feeds it the
// file list, and reads its JSON lines (flat objects of strings, numbers and
// booleans).
#include "builder/ctags.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace molkdb {

namespace {

// Runs ctags as a child process and turns its output into tags. run_ctags joins the paths into one
// newline-separated input and passes it to run_child, which starts the program, lets exchange pump
// all three pipes from a single poll loop, then reaps the child and checks its status. Output
// lines go to the callback while the child is still running, so a caller may already have received
// tags when the call returns false. run_ctags_listing takes the same path with an empty input and
// hands on raw lines instead of parsed tags.
constexpr const char* CTAGS_PACKAGE = "universal-ctags";
// ctags says this on stderr whenever --options=NONE is given.
constexpr const char* CTAGS_NOTICE = "Notice: No options will be read";

// --- JSON ----------------------------------------------------------------

struct json_cursor {
  // A reference, not a copy: the string must outlive the cursor. The read functions share `i` and
  // leave it just past what they consumed.
  const std::string& s;
  size_t i = 0;
};

void skip_ws(json_cursor& c) {
  while (c.i < c.s.size() &&
         (c.s[c.i] == ' ' || c.s[c.i] == '\t' || c.s[c.i] == '\r')) {
    ++c.i;
  }
}

// Picks the shortest UTF-8 form by range. For example 0xE9 takes two bytes: 0xC0 | 3 = 0xC3, then
// 0x80 | 0x29 = 0xA9.
void put_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool read_hex4(json_cursor& c, uint32_t* v) {
  // Checked once for all four digits, so the loop can index without its own bounds test.
  if (c.i + 4 > c.s.size()) {
    return false;
  }
  *v = 0;
  for (int k = 0; k < 4; ++k) {
    char h = c.s[c.i++];
    // The cast matters: isdigit on a negative char is undefined.
    int d = isdigit(static_cast<unsigned char>(h)) ? h - '0'
            : (h >= 'a' && h <= 'f')               ? h - 'a' + 10
            : (h >= 'A' && h <= 'F')               ? h - 'A' + 10
                                                   : -1;
    if (d < 0) {
      return false;
    }
    *v = *v * 16 + static_cast<uint32_t>(d);
  }
  return true;
}

// Called with the cursor just past the backslash. The caller must have checked that one more
// character exists, since the first read here is unchecked.
bool read_escape(json_cursor& c, std::string& out) {
  char e = c.s[c.i++];
  switch (e) {
    case '"':
    case '\\':
    case '/':
      out += e;
      return true;
    case 'b':
      out += '\b';
      return true;
    case 'f':
      out += '\f';
      return true;
    case 'n':
      out += '\n';
      return true;
    case 'r':
      out += '\r';
      return true;
    case 't':
      out += '\t';
      return true;
    case 'u':
      break;
    default:
      return false;
  }
  uint32_t cp;
  if (!read_hex4(c, &cp)) {
    return false;
  }
  if (cp >= 0xD800 && cp < 0xDC00 && c.s.compare(c.i, 2, "\\u") == 0) {
    c.i += 2;
    uint32_t low;
    if (!read_hex4(c, &low) || low < 0xDC00 || low > 0xDFFF) {
      return false;
    }
    // Each half carries ten bits. For D83D and DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
  }
  put_utf8(out, cp);
  return true;
}

bool read_string(json_cursor& c, std::string* out) {
  if (c.i >= c.s.size() || c.s[c.i] != '"') {
    return false;
  }
  ++c.i;
  out->clear();
  while (c.i < c.s.size()) {
    char ch = c.s[c.i++];
    if (ch == '"') {
      return true;
    }
    if (ch == '\\') {
      if (c.i >= c.s.size() || !read_escape(c, *out)) {
        return false;
      }
    } else {
      *out += ch;
    }
  }
  // The text ran out before a closing quote.
  return false;
}

// A number, true, false or null, as its text.
bool read_scalar(json_cursor& c, std::string* out) {
  size_t start = c.i;
  while (c.i < c.s.size() && c.s[c.i] != ',' && c.s[c.i] != '}' &&
         c.s[c.i] != ' ') {
    ++c.i;
  }
  *out = c.s.substr(start, c.i - start);
  // Nested objects and arrays are refused here, which makes parse_ctags_line reject the whole
  // line.
  return !out->empty() && out->front() != '{' && out->front() != '[';
}

// Text without leading digits gives 0; a number too large for 32 bits is clamped rather than
// wrapped round to a small line number.
uint32_t to_line(const std::string& v) {
  unsigned long n = strtoul(v.c_str(), nullptr, 10);
  return n > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(n);
}

// --- child process -------------------------------------------------------

struct child {
  // -1 marks a process not started or a descriptor not open; close_fd and exchange rely on it.
  pid_t pid = -1;
  int in = -1, out = -1, err = -1;
};

std::vector<std::string> tag_arguments(
    const std::string& program, const std::vector<std::string>& options) {
  // No tags for anonymous structs, unions and enums: ctags makes up names
  // for them (__anon...).
  std::vector<std::string> args = {program,
                                   "--options=NONE",
                                   "--output-format=json",
                                   "--fields=-P-t-k+n+e+f+z+l",
                                   "--extras=-{anonymous}",
                                   "--sort=no"};
  // The caller's options follow --options=NONE, because ctags honours that one only when it comes
  // first.
  args.insert(args.end(), options.begin(), options.end());
  // Tags go to standard output and the file list comes from standard input, the two pipes exchange
  // serves.
  args.insert(args.end(), {"-f", "-", "-L", "-"});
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
  // Built before fork: in a process with several threads, the child should not allocate memory
  // before exec. The pointers refer into `args`, which is taken by value so that its strings are
  // writable and live until exec.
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
    // pexec[1] is left open on purpose, since a failed exec is reported through it.
    for (int fd : {pin[0], pin[1], pout[0], pout[1], perr[0], perr[1]}) {
      close(fd);
    }
    execvp(argv[0], argv.data());
    int e = errno;
    (void)!write(pexec[1], &e, sizeof e);
    // _exit rather than exit, so the child doesn't flush stdio buffers copied from the parent or
    // run its exit handlers.
    _exit(127);
  }
  // The parent must drop the child's ends. With its own copy of a write end open, it would never
  // see the end of that pipe, and the read from pexec[0] below would block forever.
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
  // Waits for the outcome of exec. Success closes the write end, so read returns 0; failure
  // delivers the child's errno as one whole int.
  ssize_t n = read(pexec[0], &e, sizeof e);
  close(pexec[0]);
  if (n == static_cast<ssize_t>(sizeof e)) {
    // Reaps the child that failed to exec, so that no zombie stays behind.
    waitpid(ch->pid, nullptr, 0);
    ch->pid = -1;
    *error = e == ENOENT ? "cannot run '" + program +
                               "': not found; install the Debian package " +
                               CTAGS_PACKAGE
                         : "cannot run '" + program + "': " + strerror(e);
    return false;
  }
  // A blocking write of a long list could stall while ctags is itself stalled on a full output
  // pipe, with neither side moving.
  fcntl(ch->in, F_SETFL, O_NONBLOCK);
  return true;
}

// Hands the complete lines of `buf` to `on_line` and keeps the rest.
void take_lines(std::string& buf,
                const std::function<void(const std::string&)>& on_line) {
  // For "a\nb\nc" this hands over "a" and "b" and leaves "c" for the next chunk to complete.
  size_t start = 0;
  for (size_t nl; (nl = buf.find('\n', start)) != std::string::npos;
       start = nl + 1) {
    on_line(buf.substr(start, nl - start));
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
  // Nothing was read but the pipe is still open; the caller's next poll will ask again.
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
    return true;
  }
  close_fd(fd);
  return false;
}

void forward_warning(const std::string& line) {
  if (line.find(CTAGS_NOTICE) == std::string::npos && !line.empty()) {
    fprintf(stderr, "molkdb: %s\n", line.c_str());
  }
}

// Writes the file list and reads both outputs until ctags closes them.
void exchange(child& ch, const std::string& input,
              const std::function<void(const std::string&)>& on_out) {
  size_t written = 0;
  std::string out_buf, err_buf;
  while (ch.out >= 0 || ch.err >= 0) {
    // Closing the input is what tells ctags the list is complete. Testing before poll also covers
    // an empty input, which is closed at once.
    if (ch.in >= 0 && written == input.size()) {
      close_fd(&ch.in);
    }
    // poll skips entries whose descriptor is -1, so closed pipes can stay in the array.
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
    // Tests for any event, not just POLLIN: a hang-up must reach drain too, as that is where the
    // end is noticed and the descriptor closed.
    if (ch.out >= 0 && fds[1].revents != 0 && drain(&ch.out, out_buf)) {
      take_lines(out_buf, on_out);
    }
    if (ch.err >= 0 && fds[2].revents != 0 && drain(&ch.err, err_buf)) {
      take_lines(err_buf, forward_warning);
    }
  }
  close_fd(&ch.in);
  // A last line without a newline is still in the buffer.
  if (!out_buf.empty()) {
    on_out(out_buf);
  }
  forward_warning(err_buf);
}

}  // namespace

bool parse_ctags_line(const std::string& line, ctags_tag* out) {
  json_cursor c{line};
  skip_ws(c);
  if (c.i >= line.size() || line[c.i++] != '{') {
    return false;
  }
  std::string key, value, type;
  bool has_line = false;
  *out = ctags_tag{};
  for (;;) {
    skip_ws(c);
    if (c.i < line.size() && line[c.i] == '}') {
      break;
    }
    if (!read_string(c, &key)) {
      return false;
    }
    skip_ws(c);
    if (c.i >= line.size() || line[c.i++] != ':') {
      return false;
    }
    skip_ws(c);
    // Strings and bare values both end up as text, so the key decides later how to read them.
    // Unknown keys are parsed and dropped.
    bool ok = c.i < line.size() && line[c.i] == '"' ? read_string(c, &value)
                                                    : read_scalar(c, &value);
    if (!ok) {
      return false;
    }
    if (key == "_type")
      type = value;
    else if (key == "name")
      out->name = value;
    else if (key == "path")
      out->path = value;
    else if (key == "kind")
      out->kind = value;
    else if (key == "language")
      out->language = value;
    else if (key == "scopeKind")
      out->scope_kind = value;
    else if (key == "line") {
      out->line = to_line(value);
      has_line = true;
    } else if (key == "end") {
      out->end = to_line(value);
      out->has_end = true;
    } else if (key == "file")
      out->file_local = value == "true";
    skip_ws(c);
    if (c.i < line.size() && line[c.i] == ',') {
      ++c.i;
    }
  }
  if (type != "tag" || !has_line || out->name.empty() || out->kind.empty()) {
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
               const std::function<void(const std::string&)>& on_out,
               std::string* error) {
  const std::string& program = args[0];
  struct sigaction ignore = {}, old_pipe = {};
  ignore.sa_handler = SIG_IGN;
  // With SIGPIPE ignored, writing to a child that has exited fails with an error that exchange
  // handles, instead of killing this process.
  sigaction(SIGPIPE, &ignore, &old_pipe);
  child ch;
  bool ok = start_child(args, &ch, error);
  if (ok) {
    exchange(ch, input, on_out);
    int status = 0;
    // Waiting comes after exchange has read the outputs; a child blocked on a full pipe would
    // never exit.
    while (waitpid(ch.pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      *error =
          "'" + program + "' failed (" +
          (WIFEXITED(status) ? "status " + std::to_string(WEXITSTATUS(status))
                             : "signal " + std::to_string(WTERMSIG(status))) +
          "); molkdb needs Universal Ctags with JSON output, Debian package " +
          CTAGS_PACKAGE;
      ok = false;
    }
  }
  // Needed on the failure path as well: start_child can return false with these descriptors
  // already set.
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
  for (const std::string& p : paths) {
    input += p;
    input += '\n';
  }
  return run_child(
      tag_arguments(program, options), input,
      [&](const std::string& line) {
        ctags_tag t;
        // Lines that are not usable tags are skipped without an error.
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
  return run_child(args, "", on_line, error);
}

}  // namespace molkdb
