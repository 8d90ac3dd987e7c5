// platform/file_win.cc: reads at an offset of an open file. The C library
// has no pread: the position is moved for the read and put back, so a
// stream on the same file still finds it where its buffer left it.
#include <io.h>

#include <climits>

#include "platform/platform.h"

int64_t file_read_at(int fd, void* buf, size_t n, uint64_t offset) {
  __int64 saved = _lseeki64(fd, 0, SEEK_CUR);
  if (saved < 0 || offset > static_cast<uint64_t>(LLONG_MAX) ||
      _lseeki64(fd, static_cast<__int64>(offset), SEEK_SET) < 0) {
    return -1;
  }
  // _read takes an unsigned count and returns an int.
  unsigned int count = n > INT_MAX ? INT_MAX : static_cast<unsigned int>(n);
  int got = _read(fd, buf, count);
  _lseeki64(fd, saved, SEEK_SET);
  return got;
}
