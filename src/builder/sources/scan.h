// builder/sources/scan.h: which files a run reads. A file named on the command
// line is taken whatever its name; a folder is searched, without following
// linked folders and passing over hidden ones, for the files whose names
// the caller wants (those of the languages read, builder/sources/languages.h).
#ifndef MOLK_BUILDER_SOURCES_SCAN_H_
#define MOLK_BUILDER_SOURCES_SCAN_H_

#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

namespace molkdb {

// Takes a file name (without its folder) that a folder search keeps. It is
// called on several threads at once.
using source_filter = std::function<bool(const char* name)>;

// A source, and its status (stat, links followed) when it could be taken.
struct found_source {
  std::string path;
  struct stat st;
  bool stat_ok = false;
  int stat_error = 0;  // the errno of a stat that failed
};

// The order of the sources: by path over all arguments, or (-k, which
// keeps the first files) argument by argument, each argument's files by
// path and a file that an earlier argument reached left where it was.
enum source_order { SOURCES_BY_PATH, SOURCES_BY_ARGUMENT };

// The absolute, normal paths of the sources under `args` (files, and in
// folders those whose file name `wanted` takes), in `order`, each once,
// with their status; folders are read on up to `jobs` threads. False, with
// `error` set, for an argument that does not exist or a folder that cannot
// be read (named under the argument's spelling, with the reason).
bool find_sources(const std::vector<std::string>& args, unsigned jobs,
                  const source_filter& wanted, source_order order,
                  std::vector<found_source>* out, std::string* error);

// The same, the paths alone.
bool collect_sources(const std::vector<std::string>& args, unsigned jobs,
                     const source_filter& wanted, source_order order,
                     std::vector<std::string>* out, std::string* error);

}  // namespace molkdb

#endif  // MOLK_BUILDER_SOURCES_SCAN_H_
