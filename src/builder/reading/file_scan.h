// builder/reading/file_scan.h: the token scan of the files, on threads, each by
// the rules of its language: each file's identifiers that name a known name of
// its language group become its uses, its #include operands are kept for
// the model, and the hashes of all its identifiers are kept so that an
// update can tell which unchanged files hold a name that has become known
// since.
#ifndef MOLK_BUILDER_READING_FILE_SCAN_H_
#define MOLK_BUILDER_READING_FILE_SCAN_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "builder/reading/file_result.h"
#include "builder/reading/tokens.h"
#include "builder/sources/languages.h"

namespace molkdb {

// The names that uses are looked for: those of the tags of the tree. A
// spelling of two language groups is two names.
struct known_names {
  std::vector<std::string> names;  // as in the source, each once per group
  std::vector<uint8_t> groups;     // the language group of each name
  use_names index;                 // into names, by group and spelling
};

// What one scanning thread reuses from file to file.
struct scan_buffers {
  std::string text;
  std::vector<ident_use> ids;
  std::vector<uint32_t> words;
  std::vector<std::string_view> includes;
};

// Adds `name` of `group` unless it is known; its index either way. The
// index is built again whenever `names` has to grow (its strings would
// move); reserve names for many.
uint32_t add_known_name(known_names* k, uint8_t group, std::string_view name);

// The index of `name` of `group` as spelled, or NO_NAME.
uint32_t find_known_name(const known_names& k, uint8_t group,
                         std::string_view name);

// The hash of an identifier in file_result::words (32-bit FNV-1a), of its
// capitals when `upper` is set (a language of any letter case). It is part
// of the build state's format.
uint32_t word_hash(std::string_view word, bool upper = false);

// True when `r`'s words hold the hash of one of `hashes` (sorted).
bool has_word(const file_result& r, const std::vector<uint32_t>& hashes);

// Scans the files with the given indices into `results` on up to `jobs`
// threads. `on_progress(files_done, uses)` is called on the calling thread
// now and then. A file that is gone, or not the regular file of its stamp
// and inode any more, is marked lost (file_result::lost) and not scanned.
// False, with `error` naming the first file of `which` that could not be
// read and why. `words` says which identifiers the files' words hold.
enum scan_words : uint8_t {
  WORDS_ALL,      // every one (a build state keeps them)
  WORDS_UNKNOWN,  // those that name no known name, and in a language of
                  // any letter case every one
  WORDS_NONE,
};
bool scan_files(const known_names& known, unsigned jobs,
                const std::vector<size_t>& which,
                std::vector<file_result>* results,
                const std::function<void(size_t, size_t)>& on_progress,
                std::string* error, scan_words words = WORDS_ALL);

}  // namespace molkdb

#endif  // MOLK_BUILDER_READING_FILE_SCAN_H_
