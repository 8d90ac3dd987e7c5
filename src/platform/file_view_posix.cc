// platform/file_view_posix.cc: a whole file mapped read-only into memory,
// with readable zero bytes after its end.
#include <sys/mman.h>
#include <unistd.h>

#include "platform/platform.h"

bool file_view_open(int fd, uint64_t size, size_t slack, file_view* view) {
  long page = sysconf(_SC_PAGESIZE);
  if (size == 0 || page <= 0 || size > SIZE_MAX - slack - size_t(page)) {
    return false;
  }
  size_t p = static_cast<size_t>(page);
  size_t span = (static_cast<size_t>(size) + slack + p - 1) / p * p;
  // Zero pages for the whole span first, then the file over its start: the
  // bytes after the end of the file read as 0 even where the file ends on
  // a page boundary.
  void* area =
      mmap(nullptr, span, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (area == MAP_FAILED) {
    return false;
  }
  void* file = mmap(area, static_cast<size_t>(size), PROT_READ,
                    MAP_PRIVATE | MAP_FIXED, fd, 0);
  if (file == MAP_FAILED) {
    munmap(area, span);
    return false;
  }
  view->bytes = static_cast<const uint8_t*>(file);
  view->size = size;
  view->span = span;
  return true;
}

void file_view_close(file_view* view) {
  if (view->bytes != nullptr) {
    munmap(const_cast<uint8_t*>(view->bytes), view->span);
  }
  *view = file_view{};
}
