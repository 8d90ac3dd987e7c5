// platform/file_posix.cc: reads at an offset of an open file with pread,
// which leaves the file's position alone.
#include <errno.h>
#include <sys/types.h>
#include <unistd.h>

#include "platform/platform.h"

int64_t file_read_at(int fd, void* buf, size_t n, uint64_t offset) {
  for (;;) {
    ssize_t got = pread(fd, buf, n, static_cast<off_t>(offset));
    if (got >= 0 || errno != EINTR) {
      return got;
    }
  }
}
