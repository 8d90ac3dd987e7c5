// serve/child_run.cc: a child process with its three standard streams on
// pipes, fed and read through poll() until both of its output streams end,
// then waited for. The child starts in a process group of its own, so that
// a kill reaches the programs it starts too (molkdb's ctags).
#include "serve/child_run.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <system_error>
#include <thread>

extern char** environ;

namespace {

// How often a running child's cancel flag is looked at.
constexpr int CANCEL_POLL_MS = 20;
// The room asked for in the pipe of the child's standard output (Linux
// gives 64 KiB, and at most /proc/sys/fs/pipe-max-size, 1 MiB, without
// privilege): a long list is written whole while the caller still works
// on its start, so that the child never waits for it.
constexpr int OUT_PIPE_SIZE = 1024 * 1024;

long long now_ms() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

struct Pipe {
  int fd[2] = {-1, -1};
  bool open() { return pipe2(fd, O_CLOEXEC) == 0; }
  void close_end(int i) {
    if (fd[i] >= 0)
      close(fd[i]);
    fd[i] = -1;
  }
  void close_both() {
    close_end(0);
    close_end(1);
  }
};

size_t name_length(const std::string& entry) {
  size_t eq = entry.find('=');
  return eq == std::string::npos ? entry.size() : eq;
}

// This process's environment with `changes` applied.
std::vector<std::string> child_environment(
    const std::vector<std::string>& changes) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    std::string entry = *e;
    size_t n = name_length(entry);
    bool replaced = false;
    for (const std::string& c : changes)
      if (name_length(c) == n && c.compare(0, n, entry, 0, n) == 0)
        replaced = true;
    if (!replaced)
      env.push_back(entry);
  }
  for (const std::string& c : changes) {
    size_t n = name_length(c);
    if (n + 1 < c.size())
      env.push_back(c);
  }
  return env;
}

void set_nonblocking(int fd) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

int wait_status(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR)
      return -1;
  }
  if (WIFEXITED(status))
    return WEXITSTATUS(status);
  if (WIFSIGNALED(status))
    return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

ChildResult child_run(const ChildRun& run) {
  ChildResult result;
  if (run.argv.empty())
    return result;
  Pipe in, out, err;
  if (!in.open() || !out.open() || !err.open()) {
    in.close_both();
    out.close_both();
    err.close_both();
    return result;
  }
  if (run.on_out) {
    fcntl(out.fd[1], F_SETPIPE_SZ, OUT_PIPE_SIZE);  // a smaller pipe will do
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in.fd[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out.fd[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err.fd[1], 2);
  if (!run.folder.empty())
    posix_spawn_file_actions_addchdir_np(&actions, run.folder.c_str());

  // The child gets the default action of every signal that a server may
  // ignore (a closed pipe ends a writer as it would from a shell), no
  // blocked signals, and a process group of its own.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults, none;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGHUP);
  sigaddset(&defaults, SIGCHLD);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF |
                                      POSIX_SPAWN_SETSIGMASK |
                                      POSIX_SPAWN_SETPGROUP);

  std::vector<std::string> env = child_environment(run.env);
  std::vector<char*> envp;
  for (std::string& e : env)
    envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = run.argv;
  std::vector<char*> argv;
  for (std::string& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = -1;
  int spawned =
      posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  in.close_end(0);
  out.close_end(1);
  err.close_end(1);
  if (spawned != 0) {
    in.close_end(1);
    out.close_end(0);
    err.close_end(0);
    return result;
  }
  result.started = true;

  set_nonblocking(in.fd[1]);
  set_nonblocking(out.fd[0]);
  set_nonblocking(err.fd[0]);
  size_t fed = 0;
  if (run.input.empty())
    in.close_end(1);
  long long deadline = now_ms() + run.timeout_ms;
  bool kill_it = false;
  char buffer[65536];
  size_t out_bytes = 0;  // given to on_out
  while (out.fd[0] >= 0 || err.fd[0] >= 0) {
    pollfd fds[3];
    nfds_t n = 0;
    int* owners[3];
    if (out.fd[0] >= 0) {
      fds[n] = {out.fd[0], POLLIN, 0};
      owners[n++] = &out.fd[0];
    }
    if (err.fd[0] >= 0) {
      fds[n] = {err.fd[0], POLLIN, 0};
      owners[n++] = &err.fd[0];
    }
    if (in.fd[1] >= 0) {
      fds[n] = {in.fd[1], POLLOUT, 0};
      owners[n++] = &in.fd[1];
    }
    long long left = deadline - now_ms();
    if (left <= 0) {
      result.timed_out = kill_it = true;
      break;
    }
    if (run.cancel && run.cancel->load()) {
      result.cancelled = kill_it = true;
      break;
    }
    int wait = static_cast<int>(left < INT_MAX ? left : INT_MAX);
    if (run.cancel && wait > CANCEL_POLL_MS)
      wait = CANCEL_POLL_MS;
    int ready = poll(fds, n, wait);
    if (ready < 0 && errno != EINTR) {
      kill_it = true;
      break;
    }
    for (nfds_t i = 0; ready > 0 && i < n; ++i) {
      if (!fds[i].revents)
        continue;
      int* fd = owners[i];
      if (fd == &in.fd[1]) {
        ssize_t w = write(*fd, run.input.data() + fed, run.input.size() - fed);
        if (w > 0)
          fed += static_cast<size_t>(w);
        if ((w < 0 && errno != EAGAIN && errno != EINTR) ||
            fed == run.input.size())
          in.close_end(1);
        continue;
      }
      bool is_out = fd == &out.fd[0];
      std::string& sink = is_out ? result.out : result.err;
      ssize_t r = read(*fd, buffer, sizeof buffer);
      if (r > 0) {
        size_t size = 0;
        if (is_out && run.on_out) {
          run.on_out(buffer, static_cast<size_t>(r));
          size = out_bytes += static_cast<size_t>(r);
        } else {
          sink.append(buffer, static_cast<size_t>(r));
          size = sink.size();
        }
        if (size > run.output_limit) {
          result.cut = kill_it = true;
        }
      } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
        close(*fd);
        *fd = -1;
      }
    }
    if (kill_it)
      break;
  }
  if (kill_it)
    kill(-pid, SIGKILL);
  in.close_end(1);
  out.close_end(0);
  err.close_end(0);
  if (kill_it && result.cut && run.reap_later) {
    try {
      std::thread([pid] { wait_status(pid); }).detach();
      result.status = 128 + SIGKILL;
      return result;
    } catch (const std::system_error&) {
      // no thread to be had: waited for here
    }
  }
  result.status = wait_status(pid);
  return result;
}

std::string program_beside(const char* name) {
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0)
    return name;
  std::string path(self, static_cast<size_t>(n));
  size_t slash = path.rfind('/');
  if (slash == std::string::npos)
    return name;
  return path.substr(0, slash + 1) + name;
}
