// builder/reading/file_result.h: what reading one source file gives, keyed by
// its path: its language, its definitions from ctags, the uses of known names
// from the token scan of its language, its lines, size and modification
// time. The tables are made from the
// results of all files in path order (tree_results.h), so they do not
// depend on the order in which the files were read; the build state keeps
// the results between runs (build_state.h).
#ifndef MOLK_BUILDER_READING_FILE_RESULT_H_
#define MOLK_BUILDER_READING_FILE_RESULT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "builder/reading/ctags.h"
#include "builder/reading/scopes.h"
#include "builder/sources/languages.h"

namespace molkdb {

// Size and modification time of a file when it was read; an update reads
// again only the files whose stamp has changed.
struct file_stamp {
  uint64_t size = 0;
  int64_t mtime_sec = 0;
  uint32_t mtime_nsec = 0;
  bool operator==(const file_stamp&) const = default;
};

// A definition or prototype of the file that becomes an item (of a kind
// that --kinds takes), as tag_facts_of makes it from ctags' tag, with its
// name rather than an index, and without the path, which the result has
// once. `end` is closed (close_open_ends).
struct file_tag : tag_facts {
  std::string name;   // unqualified
  uint8_t group = 0;  // of the tag's language: names of two groups differ
};

// Why a file found in the walk was not read after all: it was removed, or
// it was replaced or changed (no longer the regular file of the stamp and
// inode found) before or while it was read.
enum file_loss : uint8_t { FILE_KEPT, FILE_REMOVED, FILE_CHANGED };

struct file_result {
  std::string path;  // the host path, as handed to ctags
  file_stamp stamp;
  uint64_t inode = 0;          // found in the walk (not recorded); 0 for a file
                               // that -u keeps unwalked
  file_loss lost = FILE_KEPT;  // found by the token scan
  const language* lang = nullptr;  // its language, which ctags is told
  bool tagged = false;             // ctags has read the file
  bool scanned = false;            // the token scan has read it
  std::vector<file_tag> tags;      // by line, as ctags gave them
  std::vector<scope_tag> scopes;   // from ctags for the token scan, which
                                   // drops them; not recorded
  std::vector<file_use> uses;      // in text order
  std::vector<uint32_t> words;     // word_hash of each identifier (upper-cased
                                   // in a language of any letter case),
                                   // sorted, once
  uint32_t lines = 0;              // from the token scan
  std::vector<std::string> includes;  // the operands of its #include lines
                                      // (tokens.h), in text order
};

}  // namespace molkdb

#endif  // MOLK_BUILDER_READING_FILE_RESULT_H_
