// platform/small_file_posix.cc: reads a small regular file whole. It is
// opened without blocking, so a FIFO in its place is refused at once
// rather than waited on, and its size is known before it is read.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/platform.h"

small_file host_read_small_file(const char* path, size_t limit,
                                std::string* text) {
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    return errno == ENOENT || errno == ENOTDIR ? small_file::MISSING
                                               : small_file::REFUSED;
  }
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
            static_cast<uint64_t>(st.st_size) <= limit;
  std::string read;
  if (ok) {
    // One byte more than the file's size: a file that grew is refused.
    read.resize(static_cast<size_t>(st.st_size) + 1);
    size_t got = 0;
    while (ok && got < read.size()) {
      ssize_t n = ::read(fd, read.data() + got, read.size() - got);
      if (n < 0 && errno == EINTR) {
        continue;
      }
      ok = n >= 0;
      if (n <= 0) {
        break;
      }
      got += static_cast<size_t>(n);
    }
    ok = ok && got <= limit && got <= static_cast<size_t>(st.st_size);
    read.resize(got);
  }
  close(fd);
  if (!ok) {
    return small_file::REFUSED;
  }
  *text = std::move(read);
  return small_file::READ;
}
