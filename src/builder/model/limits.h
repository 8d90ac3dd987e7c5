// builder/model/limits.h: the limit check of the record links: how many
// files, from the first, the tables may keep so that no record link
// passes the most records a table may have (build_options.records_max).
//
// The files are kept in order while the records that the tables would
// hold with the files so far stay within the limit: one FF record per
// file, one FS and one FD record per item, and one FD record more (the
// pseudo definition) per file with a reference outside its functions.
// The records of the files so far are counted exactly as the tables of
// those files alone would have them, so a cut never depends on the files
// after it. A file's outside use is a reference when it is no definition
// or prototype site, its line can be stored, and it names an item: one of
// its own file, or one that every file sees. The last can come with a
// later file, and with -p go again: a prototype is an item only while no
// file so far defines its name with a body. In a tree with #include lines
// a static item counts as seen by every file (through includes some files
// see it): the pseudo definitions may then be counted a few too many,
// never too few.
#ifndef MOLK_BUILDER_MODEL_LIMITS_H_
#define MOLK_BUILDER_MODEL_LIMITS_H_

#include <cstdint>
#include <vector>

#include "builder/model/tree.h"

namespace molkdb {

struct limit_cut {
  uint32_t files = 0;           // the files kept, from the first
  const char* table = nullptr;  // what they overfill ("files (FF records)",
                                // ...), or null when they fit
};

// With opt.keep_first, the files from the first while their records stay
// within the limit, and the table that the next one would overfill (null
// when every file fits). Without it, every file, and the table that the
// whole tree overfills, or null. `usable_tag` marks the tags whose name
// and line the tables can hold.
limit_cut fit_files(const tree_scan& scan, const std::vector<bool>& usable_tag,
                    const build_options& opt);

}  // namespace molkdb

#endif  // MOLK_BUILDER_MODEL_LIMITS_H_
