// platform/keys_test.cc: one key from a pipe and from a pseudo-terminal,
// whose settings must be back as they were after the key, and after a
// signal that ends the reader.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "platform/platform.h"

namespace {

constexpr int WAIT_MS = 5000;  // for a child that should have acted long ago

TEST(KeyReadFd, PipeGivesOneByteAtATimeThenEnd) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "y\n\xe9", 3), 3);
  close(fds[1]);
  EXPECT_EQ(key_read_fd(fds[0]), 'y');
  EXPECT_EQ(key_read_fd(fds[0]), '\n');
  EXPECT_EQ(key_read_fd(fds[0]), 0xe9);  // a byte value, not a negative char
  EXPECT_EQ(key_read_fd(fds[0]), KEY_END);
  EXPECT_EQ(key_read_fd(fds[0]), KEY_END);
  close(fds[0]);
}

TEST(KeyReadFd, ReadErrorIsEnd) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  EXPECT_EQ(key_read_fd(fds[0]), KEY_END);  // a closed descriptor
  EXPECT_EQ(key_read_fd(fds[1]), KEY_END);  // a write-only one
  close(fds[1]);
}

// A pseudo-terminal pair; the slave starts in canonical mode with echo.
struct pty_pair {
  int master = -1;
  int slave = -1;
  termios before = {};
  pty_pair() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
      return;
    }
    slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    if (slave >= 0) {
      tcgetattr(slave, &before);
    }
  }
  ~pty_pair() {
    if (slave >= 0) {
      close(slave);
    }
    if (master >= 0) {
      close(master);
    }
  }
  pty_pair(const pty_pair&) = delete;
  pty_pair& operator=(const pty_pair&) = delete;

  // Waits until the reader has switched the terminal to non-canonical mode.
  bool wait_for_raw_mode() const {
    for (int ms = 0; ms < WAIT_MS; ms += 10) {
      termios now;
      if (tcgetattr(slave, &now) == 0 && (now.c_lflag & ICANON) == 0) {
        return true;
      }
      usleep(10 * 1000);
    }
    return false;
  }

  // True when the settings are again those found at the start.
  bool restored() const {
    termios now;
    return tcgetattr(slave, &now) == 0 && now.c_lflag == before.c_lflag &&
           now.c_iflag == before.c_iflag &&
           now.c_cc[VMIN] == before.c_cc[VMIN] &&
           now.c_cc[VTIME] == before.c_cc[VTIME];
  }
};

// A child that reads one key from the slave and sends it back as a byte.
pid_t start_reader(const pty_pair& pty, int report_fd) {
  pid_t child = fork();
  if (child == 0) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
      signal(sig, SIG_DFL);  // whatever the test runner left us
    }
    unsigned char key = static_cast<unsigned char>(key_read_fd(pty.slave));
    _exit(write(report_fd, &key, 1) == 1 ? 0 : 1);
  }
  return child;
}

bool readable_within(int fd, int ms) {
  pollfd p = {fd, POLLIN, 0};
  return poll(&p, 1, ms) == 1;
}

TEST(KeyReadFd, TerminalKeyWithoutEnterNoEchoSettingsRestored) {
  pty_pair pty;
  ASSERT_GE(pty.slave, 0);
  ASSERT_NE(pty.before.c_lflag & ICANON, 0u);
  ASSERT_NE(pty.before.c_lflag & ECHO, 0u);
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  pid_t child = start_reader(pty, report[1]);
  ASSERT_GT(child, 0);
  ASSERT_TRUE(pty.wait_for_raw_mode());
  ASSERT_EQ(write(pty.master, "y", 1), 1);  // no Enter
  ASSERT_TRUE(readable_within(report[0], WAIT_MS));
  unsigned char key = 0;
  ASSERT_EQ(read(report[0], &key, 1), 1);
  EXPECT_EQ(key, 'y');
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(pty.restored());
  EXPECT_FALSE(readable_within(pty.master, 100)) << "the key was echoed";
  close(report[0]);
  close(report[1]);
}

TEST(KeyReadFd, TerminalRestoredWhenASignalEndsTheReader) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    pty_pair pty;
    ASSERT_GE(pty.slave, 0);
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    pid_t child = start_reader(pty, report[1]);
    ASSERT_GT(child, 0);
    ASSERT_TRUE(pty.wait_for_raw_mode());
    kill(child, sig);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    if (WIFSIGNALED(status)) {
      EXPECT_EQ(WTERMSIG(status), sig);
    }
    EXPECT_TRUE(pty.restored());
    close(report[0]);
    close(report[1]);
  }
}

}  // namespace
