// xref/db_find.h: the database that a run reads when none is named: the
// one in the current folder, else the one in the nearest folder above it
// that may be trusted. molk and molkdb -u both look so.
#ifndef MOLK_XREF_DB_FIND_H_
#define MOLK_XREF_DB_FIND_H_

#include <string>
#include <vector>

struct found_database {
  // The base of the database above ("../QAR", "../../QAR", ...); empty
  // when the current folder holds QARFS.DBF or QAR.SET, or no folder above
  // holds either.
  std::string base;
  // One line (without its newline) for each folder passed over that holds
  // one, nearest first:
  //   "not reading %s: others may write to %s (name it with MOLKBASE or
  //    -f to read it)"
  //   "not reading %s: %s belongs to another user (name it with MOLKBASE
  //    or -f to read it)"
  // naming QAR.SET when both are there.
  std::vector<std::string> passed;
};

// Looks from the current folder up to the root or to the last folder on
// the same file system (parent_folders, platform/platform.h).
found_database db_find_unnamed();

#endif  // MOLK_XREF_DB_FIND_H_
