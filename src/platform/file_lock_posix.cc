// platform/file_lock_posix.cc: the locks on database files, as flock(2)
// locks. They belong to the open file description, so a process that dies
// holding one drops it, and a read-only file takes a shared or an exclusive
// lock alike. Whether a name still points at an open file is told by the
// device and inode numbers of both.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/platform.h"

namespace {

// A lock found taken is polled for, starting with short naps (a
// replacement takes microseconds) and growing them to this.
constexpr long FIRST_NAP_NS = 50'000;
constexpr long LONGEST_NAP_NS = 10'000'000;
// Opens of a name that keeps pointing elsewhere before molkdb gives up.
constexpr int MOVED_ATTEMPTS = 1000;

bool is_busy(int err) { return err == EWOULDBLOCK || err == EAGAIN; }

// flock, again after an interrupting signal.
int flock_retry(int fd, int operation) {
  int r;
  do {
    r = flock(fd, operation);
  } while (r != 0 && errno == EINTR);
  return r;
}

long elapsed_ns(const timespec& from) {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (now.tv_sec - from.tv_sec) * 1'000'000'000L +
         (now.tv_nsec - from.tv_nsec);
}

// Takes the lock `how` (LOCK_SH or LOCK_EX) on `fd`, polling for at most
// `wait_ms` milliseconds while another process holds a lock against it.
lock_result lock_polling(int fd, int how, int wait_ms) {
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  long nap = FIRST_NAP_NS;
  while (flock_retry(fd, how | LOCK_NB) != 0) {
    if (!is_busy(errno)) {
      return lock_result::UNLOCKED;
    }
    if (elapsed_ns(start) >= wait_ms * 1'000'000L) {
      return lock_result::BUSY;
    }
    timespec t = {0, nap};
    nanosleep(&t, nullptr);
    nap = nap * 2 < LONGEST_NAP_NS ? nap * 2 : LONGEST_NAP_NS;
  }
  return lock_result::HELD;
}

// True when `path` names the file open as `fd`.
bool names_open_file(int fd, const char* path) {
  struct stat open_st, named_st;
  return fstat(fd, &open_st) == 0 && stat(path, &named_st) == 0 &&
         open_st.st_dev == named_st.st_dev && open_st.st_ino == named_st.st_ino;
}

// Opens for writing where allowed (some network file systems give an
// exclusive lock only to a file open for writing), else for reading; -1
// for anything but a regular file, whose open does not wait (a FIFO
// without a reader or a writer).
int open_for_lock(const char* path) {
  int fd = open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 && errno != ENOENT) {
    fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  }
  int flags = fd < 0 ? -1 : fcntl(fd, F_GETFL);
  if (fd >= 0 && (!file_is_regular(fd) || flags < 0 ||
                  fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)) {
    close(fd);
    fd = -1;
  }
  return fd;
}

}  // namespace

lock_result file_lock_shared(FILE* f, const char* path, int wait_ms) {
  int fd = fileno(f);
  lock_result r = lock_polling(fd, LOCK_SH, wait_ms);
  if (r == lock_result::HELD && !names_open_file(fd, path)) {
    flock_retry(fd, LOCK_UN);
    r = lock_result::MOVED;
  }
  return r;
}

void file_unlock(FILE* f) { flock_retry(fileno(f), LOCK_UN); }

bool path_exists(const char* path) {
  struct stat st;
  return lstat(path, &st) == 0;
}

lock_result file_lock_exclusive(const char* path, int wait_ms,
                                exclusive_lock* lock) {
  for (int attempt = 0; attempt < MOVED_ATTEMPTS; ++attempt) {
    int fd = open_for_lock(path);
    if (fd < 0) {
      return lock_result::UNLOCKED;
    }
    lock_result r = lock_polling(fd, LOCK_EX, wait_ms);
    if (r == lock_result::HELD && names_open_file(fd, path)) {
      lock->fd = fd;
      return r;
    }
    close(fd);
    if (r != lock_result::HELD) {
      return r;
    }
  }
  return lock_result::BUSY;
}

bool file_open_to_lock(const char* path, exclusive_lock* lock) {
  lock->fd = open_for_lock(path);
  return lock->fd >= 0;
}

lock_result file_lock_opened(exclusive_lock* lock, int wait_ms) {
  return lock->fd < 0 ? lock_result::UNLOCKED
                      : lock_polling(lock->fd, LOCK_EX, wait_ms);
}

lock_result folder_lock_try(const char* dir, exclusive_lock* lock) {
  int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return lock_result::UNLOCKED;
  }
  lock->fd = fd;
  if (flock_retry(fd, LOCK_EX | LOCK_NB) == 0) {
    return lock_result::HELD;
  }
  if (is_busy(errno)) {
    return lock_result::BUSY;
  }
  lock_release(lock);
  return lock_result::UNLOCKED;
}

bool folder_lock_wait(exclusive_lock* lock) {
  if (flock_retry(lock->fd, LOCK_EX) == 0) {
    return true;
  }
  lock_release(lock);
  return false;
}

void lock_release(exclusive_lock* lock) {
  if (lock->fd >= 0) {
    flock_retry(lock->fd, LOCK_UN);
    close(lock->fd);
    lock->fd = -1;
  }
}
