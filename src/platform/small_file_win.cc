// platform/small_file_win.cc: reads a small regular file whole, its size
// checked before it is read.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "platform/platform.h"

// Checks type and size by path before opening, then reads in one call; `*text` is assigned only on
// success, so MISSING and REFUSED leave it as it was.
small_file host_read_small_file(const char* path, size_t limit,
                                std::string* text) {
  struct _stat64 st;
  if (_stat64(path, &st) != 0) {
    return errno == ENOENT ? small_file::MISSING : small_file::REFUSED;
  }
  if ((st.st_mode & _S_IFMT) != _S_IFREG ||
      static_cast<uint64_t>(st.st_size) > limit) {
    return small_file::REFUSED;
  }
  FILE* f = fopen(path, "rb");
  if (f == nullptr) {
    return small_file::REFUSED;
  }
  // The spare byte reveals growth since the size check: for a 10-byte file, 11 bytes read is
  // refused, while 10 or fewer is accepted.
  std::string read(static_cast<size_t>(st.st_size) + 1, '\0');
  size_t got = fread(read.data(), 1, read.size(), f);
  bool ok = !ferror(f) && got <= static_cast<size_t>(st.st_size);
  fclose(f);
  if (!ok) {
    return small_file::REFUSED;
  }
  read.resize(got);
  *text = std::move(read);
  return small_file::READ;
}
