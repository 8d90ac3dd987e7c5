// builder/file_scan.h: the token scan of the files, on threads: each file's
// identifiers that spell a known name become its uses, and the hashes of all
// its identifiers are kept so that an update can tell which unchanged files
// hold a name that has become known since.
#ifndef MOLK_BUILDER_FILE_SCAN_H_
#define MOLK_BUILDER_FILE_SCAN_H_

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "builder/file_result.h"
#include "builder/tokens.h"

namespace molkdb {

// The names that uses are looked for: those of the tags of the tree.
struct known_names {
  std::vector<std::string> names;  // as in the source, each once
  std::unordered_map<std::string_view, uint32_t> index;  // into names
};

// What one scanning thread reuses from file to file.
struct scan_buffers {
  std::string text;
  std::vector<ident_use> ids;
  std::vector<uint32_t> words;
};

// Adds `name` unless it is known; its index either way. The index is built
// again whenever `names` has to grow (its strings would move); reserve
// names for many.
uint32_t add_known_name(known_names* k, const std::string& name);

// The hash of an identifier in file_result::words (32-bit FNV-1a). It is
// part of the build state's format.
uint32_t word_hash(std::string_view word);

// True when `r`'s words hold the hash of one of `hashes` (sorted).
bool has_word(const file_result& r, const std::vector<uint32_t>& hashes);

// Scans the files with the given indices into `results` on up to `jobs`
// threads. `on_progress(files_done, uses)` is called on the calling thread
// now and then. False, with `error` naming the first file of `which` that
// could not be read.
bool scan_files(const known_names& known, unsigned jobs,
                const std::vector<size_t>& which,
                std::vector<file_result>* results,
                const std::function<void(size_t, size_t)>& on_progress,
                std::string* error);

}  // namespace molkdb

#endif  // MOLK_BUILDER_FILE_SCAN_H_
