// web/source_file.cc: the checked open and the read of a source.
#include "web/source_file.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace web {

// Resolves the path first, compares the result with the folder, then opens that result and judges
// the open descriptor by fstat, so type, size and stamp belong to the file whose bytes are read.
bool source_read(const std::string& real_folder, const std::string& path,
                 source_text* out) {
  if (real_folder.empty() || path.empty() || path[0] == '/')
    return false;
  std::string joined = real_folder + (real_folder == "/" ? "" : "/") + path;
  char real[PATH_MAX];
  if (!realpath(joined.c_str(), real))
    return false;
  std::string resolved = real;
  // The "/" at the end keeps "/src2/a.c" from passing as a file under "/src"; the root already
  // ends in one.
  std::string head = real_folder == "/" ? real_folder : real_folder + "/";
  if (resolved.size() <= head.size() ||
      resolved.compare(0, head.size(), head) != 0)
    return false;
  // O_NONBLOCK keeps the open from waiting on a FIFO without a writer, which S_ISREG then refuses.
  int fd =
      open(real, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0)
    return false;
  struct stat st {};
  bool ok =
      fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= SOURCE_MAX;
  if (ok) {
    out->size = st.st_size;
    out->mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 +
                    st.st_mtim.tv_nsec;
    out->inode = st.st_ino;
    out->bytes.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (ok && got < out->bytes.size()) {
      ssize_t n = read(fd, &out->bytes[got], out->bytes.size() - got);
      if (n <= 0)
        break;
      got += static_cast<size_t>(n);
    }
    out->bytes.resize(got);
  }
  close(fd);
  return ok;
}

}  // namespace web
