// platform/file_posix.cc: database files opened without blocking and kept
// only when they are regular files, and reads at an offset of an open file
// with pread, which leaves the file's position alone.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "platform/platform.h"

int file_open_regular(const char* path) {
  // O_NONBLOCK: the open of a FIFO without a writer returns at once.
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    return -1;
  }
  int flags = fcntl(fd, F_GETFL);
  if (!file_is_regular(fd) || flags < 0 ||
      fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    int err = file_is_regular(fd) ? errno : EINVAL;
    close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

FILE* file_open_regular_stream(const char* path) {
  int fd = file_open_regular(path);
  if (fd < 0) {
    return nullptr;
  }
  FILE* f = fdopen(fd, "rb");
  if (f == nullptr) {
    int err = errno;
    close(fd);
    errno = err;
  }
  return f;
}

bool file_is_regular(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

int64_t file_read_at(int fd, void* buf, size_t n, uint64_t offset) {
  for (;;) {
    ssize_t got = pread(fd, buf, n, static_cast<off_t>(offset));
    if (got >= 0 || errno != EINTR) {
      return got;
    }
  }
}

bool file_status_at(int fd, file_status* st) {
  struct stat s;
  if (fstat(fd, &s) != 0) {
    return false;
  }
  st->size = static_cast<uint64_t>(s.st_size);
  st->mtime = static_cast<int64_t>(s.st_mtim.tv_sec);
  return true;
}
