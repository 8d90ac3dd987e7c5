// platform/command_posix.cc: the command processor is /bin/sh. One command
// line is run as `/bin/sh -c TEXT` in a child process and waited for, as
// system() would, without looking at the status.
#include <errno.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/platform.h"

extern char** environ;

namespace {

constexpr const char* SHELL_PATH = "/bin/sh";

// Signals that the keyboard sends to the whole foreground group: while the
// command runs they are meant for it, not for us.
constexpr int KEYBOARD_SIGNALS[] = {SIGINT, SIGQUIT};

void wait_for(pid_t child) {
  int status;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

void command_run(const char* text) {
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction saved[2];
  sigset_t child_default;
  sigemptyset(&child_default);
  for (int i = 0; i < 2; ++i) {
    sigaction(KEYBOARD_SIGNALS[i], &ignore, &saved[i]);
    if (saved[i].sa_handler != SIG_IGN) {
      sigaddset(&child_default, KEYBOARD_SIGNALS[i]);
    }
  }
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setsigdefault(&attr, &child_default);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
  char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"),
                  const_cast<char*>(text), nullptr};
  pid_t child;
  if (posix_spawn(&child, SHELL_PATH, nullptr, &attr, argv, environ) == 0) {
    wait_for(child);
  }
  posix_spawnattr_destroy(&attr);
  for (int i = 0; i < 2; ++i) {
    sigaction(KEYBOARD_SIGNALS[i], &saved[i], nullptr);
  }
}
