// platform/keys_posix.cc: one key from the console. A terminal is switched
// to non-canonical mode without echo for the one read and always switched
// back, also when a signal ends the process meanwhile; a pipe or file gives
// one byte.
#include <errno.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include "platform/platform.h"

namespace {

// Signals that end the process while it waits for a key; the terminal is
// restored before they take their course.
constexpr int RESTORE_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int RESTORE_SIGNAL_COUNT = 3;

// The terminal in raw mode and its settings before; read by the handler.
volatile sig_atomic_t raw_fd = -1;
termios saved_settings;
struct sigaction saved_actions[RESTORE_SIGNAL_COUNT];

void block_restore_signals(int how) {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : RESTORE_SIGNALS) {
    sigaddset(&set, sig);
  }
  sigprocmask(how, &set, nullptr);
}

// Restores the terminal, puts back the disposition that the signal had and
// sends it again: it is delivered as soon as this handler returns.
extern "C" void restore_and_reraise(int sig) {
  int saved_errno = errno;
  if (raw_fd >= 0) {
    tcsetattr(raw_fd, TCSANOW, &saved_settings);
    raw_fd = -1;
  }
  for (int i = 0; i < RESTORE_SIGNAL_COUNT; ++i) {
    if (RESTORE_SIGNALS[i] == sig) {
      sigaction(sig, &saved_actions[i], nullptr);
    }
  }
  raise(sig);
  errno = saved_errno;
}

// Raw mode for the lifetime of the guard. `active` is false when `fd` is no
// terminal; nothing is changed then.
struct raw_terminal_guard {
  bool active = false;

  explicit raw_terminal_guard(int fd) {
    termios raw;
    if (!isatty(fd) || tcgetattr(fd, &saved_settings) != 0) {
      return;
    }
    raw = saved_settings;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    raw_fd = fd;
    install_handlers();
    // TCSANOW: keys typed ahead stay in the queue and are read in order.
    tcsetattr(fd, TCSANOW, &raw);
    active = true;
  }

  ~raw_terminal_guard() {
    if (!active) {
      return;
    }
    block_restore_signals(SIG_BLOCK);
    if (raw_fd >= 0) {
      tcsetattr(raw_fd, TCSANOW, &saved_settings);
      raw_fd = -1;
    }
    for (int i = 0; i < RESTORE_SIGNAL_COUNT; ++i) {
      sigaction(RESTORE_SIGNALS[i], &saved_actions[i], nullptr);
    }
    block_restore_signals(SIG_UNBLOCK);
  }

  raw_terminal_guard(const raw_terminal_guard&) = delete;
  raw_terminal_guard& operator=(const raw_terminal_guard&) = delete;

 private:
  // No SA_RESTART: a handler that lets the process go on interrupts the
  // read, and the next round sets raw mode again.
  static void install_handlers() {
    struct sigaction act = {};
    act.sa_handler = restore_and_reraise;
    sigemptyset(&act.sa_mask);
    for (int i = 0; i < RESTORE_SIGNAL_COUNT; ++i) {
      sigaction(RESTORE_SIGNALS[i], nullptr, &saved_actions[i]);
      if (saved_actions[i].sa_handler != SIG_IGN) {
        sigaction(RESTORE_SIGNALS[i], &act, nullptr);
      }
    }
  }
};

// One byte, or KEY_END; EINTR_AGAIN when a signal interrupted the read.
constexpr int EINTR_AGAIN = -2;

int read_byte(int fd) {
  unsigned char c;
  ssize_t n = read(fd, &c, 1);
  if (n == 1) {
    return c;
  }
  return (n < 0 && errno == EINTR) ? EINTR_AGAIN : KEY_END;
}

}  // namespace

int key_read_fd(int fd) {
  for (;;) {
    raw_terminal_guard guard(fd);
    int key = read_byte(fd);
    if (key != EINTR_AGAIN) {
      return key;
    }
  }
}

int key_read() { return key_read_fd(STDIN_FILENO); }
