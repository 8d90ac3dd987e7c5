// builder/db_write.h: puts the four table files in place. Every table is
// written under a temporary name in its own folder first; only when all
// four (and the build state) are complete are they renamed over the old
// ones, with interrupts held back, so a stopped run leaves the old database
// or the new one.
#ifndef MOLK_BUILDER_DB_WRITE_H_
#define MOLK_BUILDER_DB_WRITE_H_

#include <string>
#include <vector>

namespace molkdb {

// The file names of the FS, FD, FE and FF tables for `base`, then that of
// the build state beside them ("ST.DAT" in place of "FS.DBF").
std::vector<std::string> database_file_names(const std::string& base);

// Writes `images` (FS, FD, FE, FF, and the build state when there are five)
// to the files of `base`. False, with `error` set, when a file cannot be
// written or renamed; the temporary files are removed then and the old
// database stays.
bool write_database(const std::string& base,
                    const std::vector<std::string>& images, std::string* error);

}  // namespace molkdb

#endif  // MOLK_BUILDER_DB_WRITE_H_
