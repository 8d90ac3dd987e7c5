// web/source_file.h: a source file read for its page, only from under a
// drive's folder: the path joined to the folder must resolve (through
// every symbolic link) to a regular file inside the folder's own resolved
// path, and it is opened by that resolved path without following a link.
#ifndef MOLK_WEB_SOURCE_FILE_H_
#define MOLK_WEB_SOURCE_FILE_H_

#include <cstdint>
#include <string>

namespace web {

// The most bytes of a source that a page shows.
constexpr int64_t SOURCE_MAX = int64_t{64} << 20;

struct source_text {
  std::string bytes;
  int64_t size = 0;
  int64_t mtime_ns = 0;
  uint64_t inode = 0;
};

// Reads `path` (components already checked: no "", ".", "..") under
// `real_folder` (a realpath). False when it resolves outside the folder,
// is no regular file, is larger than SOURCE_MAX or cannot be read.
bool source_read(const std::string& real_folder, const std::string& path,
                 source_text* out);

}  // namespace web

#endif  // MOLK_WEB_SOURCE_FILE_H_
