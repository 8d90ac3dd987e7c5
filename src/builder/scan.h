// builder/scan.h: which files a run reads. A file named on the command line
// is taken whatever its name; a folder is searched, without following
// linked folders and passing over hidden ones, for the files whose names
// the caller wants (those of the languages read, builder/languages.h).
#ifndef MOLK_BUILDER_SCAN_H_
#define MOLK_BUILDER_SCAN_H_

#include <functional>
#include <string>
#include <vector>

namespace molkdb {

// The absolute, normal paths of the sources under `args` (files, and in
// folders those whose file name `wanted` takes), sorted, each once. False,
// with `error` set, for an argument that does not exist or a folder that
// cannot be read.
bool collect_sources(const std::vector<std::string>& args,
                     const std::function<bool(const std::string&)>& wanted,
                     std::vector<std::string>* out, std::string* error);

}  // namespace molkdb

#endif  // MOLK_BUILDER_SCAN_H_
