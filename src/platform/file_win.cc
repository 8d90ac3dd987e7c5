// platform/file_win.cc: database files opened and kept only when they are
// files on a disk (not a console, a printer port, a pipe), and reads at an
// offset of an open file. The C library has no pread: the position is
// moved for the read and put back, so a stream on the same file still
// finds it where its buffer left it.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <climits>

#include "platform/platform.h"

int file_open_regular(const char* path) {
  // Opening a device or a pipe's name does not wait; reading it would.
  int fd = _open(path, _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (fd >= 0 && !file_is_regular(fd)) {
    _close(fd);
    errno = EINVAL;
    return -1;
  }
  return fd;
}

FILE* file_open_regular_stream(const char* path) {
  int fd = file_open_regular(path);
  if (fd < 0) {
    return nullptr;
  }
  FILE* f = _fdopen(fd, "rb");
  if (f == nullptr) {
    int err = errno;
    _close(fd);
    errno = err;
  }
  return f;
}

bool file_is_regular(int fd) {
  HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  BY_HANDLE_FILE_INFORMATION info;
  return h != INVALID_HANDLE_VALUE && GetFileType(h) == FILE_TYPE_DISK &&
         GetFileInformationByHandle(h, &info) != 0 &&
         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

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

bool file_status_at(int fd, file_status* st) {
  HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  BY_HANDLE_FILE_INFORMATION info;
  if (h == INVALID_HANDLE_VALUE || GetFileInformationByHandle(h, &info) == 0) {
    return false;
  }
  constexpr uint64_t TICKS_PER_SECOND = 10000000;    // 100 ns ticks
  constexpr uint64_t SECONDS_TO_1970 = 11644473600;  // from 1601
  uint64_t ticks =
      (static_cast<uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
      info.ftLastWriteTime.dwLowDateTime;
  st->size =
      (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  st->mtime = static_cast<int64_t>(ticks / TICKS_PER_SECOND) -
              static_cast<int64_t>(SECONDS_TO_1970);
  return true;
}
