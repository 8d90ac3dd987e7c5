// tests/e2e_support.cc: child processes for the end-to-end tests, with
// standard output and standard error read together so neither pipe fills.
#include "e2e_support.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// A variable set to nothing counts as unset, so a caller gets an empty string only if its own
// fallback is empty.
const char* env_or(const char* name, const char* fallback) {
  const char* value = getenv(name);
  return value != nullptr && *value != '\0' ? value : fallback;
}

// A program put in front of the binary under test; empty means that the binary is started
// directly.
std::string launcher() { return env_or("MOLK_E2E_LAUNCHER", ""); }

// The NAME=VALUE that MOLK_E2E_ENV gives the binary under test, if any.
bool target_variable(std::pair<std::string, std::string>* variable) {
  std::string entry = env_or("MOLK_E2E_ENV", "");
  size_t eq = entry.find('=');
  // The split is at the first equals sign, so A=B=C gives the name A and the value B=C. An entry
  // without a sign, or with nothing before it, gives no variable.
  if (eq == std::string::npos || eq == 0) {
    return false;
  }
  *variable = {entry.substr(0, eq), entry.substr(eq + 1)};
  return true;
}

bool ends_with(const std::string& s, const std::string& end) {
  return s.size() >= end.size() &&
         s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// Runs in the forked process and never returns: it ends in execve() or in _exit(127). _exit() is
// used because exit() would run the exit handlers and flush the buffers copied from the parent.
// stdout_path is opened before the change of directory, so a relative one is meant from the
// parent's directory.
void child(const std::vector<std::string>& argv, const run_options& o,
           int in_fd, int out_fd, int err_fd) {
  dup2(in_fd, 0);
  if (!o.stdout_path.empty()) {
    int f = open(o.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (f < 0) {
      _exit(127);
    }
    dup2(f, 1);
  } else {
    dup2(out_fd, 1);
  }
  dup2(err_fd, 2);
  if (!o.cwd.empty() && chdir(o.cwd.c_str()) != 0) {
    _exit(127);
  }
  constexpr uid_t NOBODY = 65534;
  // The order matters: once setuid() has given up root, the process may no longer change its
  // groups. If a step fails the program is not started, since it would run with more rights than
  // the test assumes.
  if (o.unprivileged && geteuid() == 0 &&
      (setgroups(0, nullptr) != 0 || setgid(NOBODY) != 0 ||
       setuid(NOBODY) != 0)) {
    _exit(127);
  }
  // The environment is built from nothing, so variables of the person running the tests, such as
  // MOLKBASE, do not reach the program.
  std::vector<std::string> env{"PATH=/usr/bin:/bin", "HOME=/nonexistent"};
  for (const auto& [k, v] : o.env) {
    env.push_back(k + "=" + v);
  }
  // Holds pointers into the strings of env, so it is filled only when env is complete; a later
  // push_back could move them.
  std::vector<char*> envp;
  for (auto& e : env) {
    envp.push_back(e.data());
  }
  envp.push_back(nullptr);
  std::vector<char*> args;
  for (const auto& a : argv) {
    args.push_back(const_cast<char*>(a.c_str()));
  }
  args.push_back(nullptr);
  // An ignored signal stays ignored across execve(), and run_program() ignores SIGPIPE in the
  // parent. Without this line the program would inherit that.
  signal(SIGPIPE, SIG_DFL);
  execve(args[0], args.data(), envp.data());
  _exit(127);
}

}  // namespace

const char* molk_path() { return env_or("MOLK_E2E_BINARY", MOLK_BINARY); }
const char* shipped_molk_path() { return MOLK_BINARY; }
const char* plainread_molk_path() { return MOLK_PLAINREAD_BINARY; }

bool windows_target() { return ends_with(molk_path(), ".exe"); }

std::string beside_target(const std::string& name) {
  std::string binary = molk_path();
  size_t slash = binary.rfind('/');
  // The slash is kept: /b/molk.exe and x.exe give /b/x.exe. Without a slash the name stays
  // relative to the working directory.
  return slash == std::string::npos ? name : binary.substr(0, slash + 1) + name;
}

bool argument_reaches_target(const std::string& arg) {
  if (!windows_target()) {
    return true;
  }
  for (char c : arg) {
    // The cast is needed where char is signed: a byte such as 0xE4 would be negative there and
    // pass as ASCII.
    if (static_cast<unsigned char>(c) >= 0x80) {
      return false;
    }
  }
  return true;
}

run_result run_program(const std::vector<std::string>& argv,
                       const run_options& options) {
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) {
    abort();
  }
  pid_t pid = fork();
  if (pid == 0) {
    // The child must drop its copy of the writing end, or its standard input would never reach its
    // end.
    close(in[1]);
    close(out[0]);
    close(err[0]);
    child(argv, options, in[0], out[1], err[1]);
  }
  // As long as the parent held the writing ends of out and err, the reads below would never see
  // the end of the output and the loop would not finish.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // The input is small; a child that does not read it gets EPIPE, ignored.
  signal(SIGPIPE, SIG_IGN);
  size_t done = 0;
  while (done < options.input.size()) {
    ssize_t n =
        write(in[1], options.input.data() + done, options.input.size() - done);
    if (n <= 0) {
      break;
    }
    done += static_cast<size_t>(n);
  }
  // Tells the child that its input is complete.
  close(in[1]);
  run_result r;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&r.out, &r.err};
  int open_fds = 2;
  auto deadline = std::chrono::steady_clock::now() +
                  std::chrono::milliseconds(options.timeout_ms);
  while (open_fds > 0) {
    // -1 makes poll() wait without limit, which is what a timeout of 0 means. With a limit, the
    // time left is worked out anew in each round and kept from going below 0, as a negative value
    // would again mean no limit.
    int wait_ms = -1;
    if (options.timeout_ms > 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      wait_ms = left.count() > 0 ? static_cast<int>(left.count()) : 0;
    }
    int ready = poll(fds, 2, wait_ms);
    if (ready == 0) {  // the time is up: what the child wrote so far counts
      kill(pid, SIGKILL);
      break;
    }
    if (ready < 0) {
      if (errno == EINTR) {
        continue;
      }
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // A closed pipe may report only POLLHUP, so that leads to a read as well; the read then
      // returns 0 and ends this stream. poll() skips entries whose descriptor is -1.
      if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
        char buf[65536];
        ssize_t n = read(fds[i].fd, buf, sizeof buf);
        if (n > 0) {
          sinks[i]->append(buf, static_cast<size_t>(n));
        } else {
          close(fds[i].fd);
          fds[i].fd = -1;
          --open_fds;
        }
      }
    }
  }
  for (pollfd& p : fds) {
    if (p.fd >= 0) {
      close(p.fd);
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A signal is shown as 128 plus its number, so a run killed at the time limit gives 128 + 9 =
  // 137.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

// Returns without waiting, so the caller has to collect the process with one of the wait functions
// below. Both output streams share one descriptor opened for appending, so their lines stay in
// order and earlier content of the log is kept. argv is used as it is, without the launcher that
// run_target() adds.
int start_program(const std::vector<std::string>& argv,
                  const run_options& options, const std::string& log_path) {
  pid_t pid = fork();
  if (pid == 0) {
    int in = open("/dev/null", O_RDONLY);
    int log = open(log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (in < 0 || log < 0) {
      _exit(127);
    }
    child(argv, options, in, log, log);
  }
  return pid;
}

int wait_program(int pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int wait_program_for(int pid, int timeout_ms, bool or_stopped) {
  auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  int status = 0;
  for (;;) {
    // Does not block, so the loop can watch the deadline between looks 5 ms apart. Stops are
    // reported only on request; otherwise a stopped process counts as still running.
    pid_t r = waitpid(pid, &status, WNOHANG | (or_stopped ? WUNTRACED : 0));
    if (r == pid && WIFSTOPPED(status)) {
      return PROGRAM_STOPPED;
    }
    if (r == pid) {
      break;
    }
    if (r < 0 && errno != EINTR) {
      return -1;
    }
    // Checked after waitpid(), so a process that has already ended is reported properly even with
    // a timeout of 0. After the kill, wait_program() collects it and normally gives 137.
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      return wait_program(pid);
    }
    usleep(5000);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool wait_stopped(int pid) {
  constexpr int STOP_WAIT_MS = 60000;
  // False also covers a process that ended or was killed at the limit; it has then been collected,
  // and its pid must not be waited for again.
  return wait_program_for(pid, STOP_WAIT_MS, true) == PROGRAM_STOPPED;
}

run_result run_molk(const std::vector<std::string>& args,
                    const run_options& options) {
  return run_target(molk_path(), args, options);
}

run_result run_target(const std::string& binary,
                      const std::vector<std::string>& args,
                      const run_options& options) {
  std::vector<std::string> argv;
  if (!launcher().empty()) {
    argv.push_back(launcher());
  }
  argv.push_back(binary);
  argv.insert(argv.end(), args.begin(), args.end());
  // A copy, so that the variable from MOLK_E2E_ENV is added for this run only and the caller's
  // options stay as they were.
  run_options target_options = options;
  std::pair<std::string, std::string> variable;
  if (target_variable(&variable)) {
    target_options.env.push_back(std::move(variable));
  }
  run_result r = run_program(argv, target_options);
  if (windows_target()) {
    // Windows programs commonly end lines in CR LF; taking out the CR lets tests compare with the
    // same expected text on both targets.
    r.out = lf_lines(r.out);
    r.err = lf_lines(r.err);
  }
  return r;
}

std::string file_content(const std::string& path) {
  // Binary mode hands over each byte unchanged, so line ends are altered only where
  // output_file_content() asks for it.
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    return "<missing>";
  }
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

std::string output_file_content(const std::string& path) {
  std::string text = file_content(path);
  return windows_target() ? lf_lines(text) : text;
}

std::string lf_lines(const std::string& text) {
  std::string lines;
  for (size_t i = 0; i < text.size(); ++i) {
    // Drops a CR only directly before an LF: a\r\r\n becomes a\r\n, and a CR elsewhere or at the
    // very end stays.
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
      lines += text[i];
    }
  }
  return lines;
}

std::string shown_args(const std::vector<std::string>& args) {
  std::string s;
  for (const std::string& a : args) {
    // Each argument gets a blank in front, so -b and FOO give " -b FOO" and an empty list gives an
    // empty string. Nothing is quoted, so an argument with blanks looks like several.
    s += " " + a;
  }
  return s;
}
