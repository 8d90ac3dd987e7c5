// builder/writing/db_patch.h: the tables of an update made from those of the
// last build, when the files read again define the items they defined
// (the common edit of a body): their FD records, FE records, call marks
// and FF record are made anew, the MCNT of the items they name changed,
// and every other record kept as it is. The tables so made are those that
// a whole build of the tree writes, byte for byte.
#ifndef MOLK_BUILDER_WRITING_DB_PATCH_H_
#define MOLK_BUILDER_WRITING_DB_PATCH_H_

#include <cstdint>
#include <string>
#include <vector>

#include "builder/model/tables.h"

namespace molkdb {

// The tables that patch_tables reads and makes, in this order.
constexpr size_t PATCH_FS = 0, PATCH_FD = 1, PATCH_FE = 2, PATCH_FF = 3,
                 PATCH_FN = 4, PATCH_FC = 5, PATCH_TABLES = 6;

// The record counts of FF, FS, FD and FE in the patched tables.
struct patched_counts {
  size_t files = 0, items = 0, definitions = 0, references = 0;
};

// From `old`, the images of the last build's FS, FD, FE, FF, FN and FC (a
// whole build's of the tree that `resolved` came from before its files
// changed), the images with the rows of the files of `resolved` in place
// of theirs, in `images`. False, `images` unchanged, when they cannot be
// made so: the tables are not of that layout, the items are not those of
// the tree, a file gains or loses its pseudo definition (the FD records
// of every later file would move), or an item named by a changed file
// was named more often than MCNT holds. The tables are made on up to `jobs`
// threads.
bool patch_tables(const std::vector<std::string>& old,
                  const files_resolved& resolved, unsigned jobs,
                  std::vector<std::string>* images, patched_counts* counts);

}  // namespace molkdb

#endif  // MOLK_BUILDER_WRITING_DB_PATCH_H_
