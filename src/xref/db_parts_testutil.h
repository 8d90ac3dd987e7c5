// xref/db_parts_testutil.h: test support that writes a set of parts: one
// database's rows cut into parts at file boundaries, each part with the
// foreign items that its references need, and the parts and their set file
// written into a temp directory. Built only into the test binaries.
//
//   db_rows whole = ...;                          // one database of a tree
//   std::vector<db_rows> parts = split_rows(whole, {0, 9, 17});
//   temp_dir dir;
//   std::string set = write_set(dir, databases_of(parts));  // dir/QAR.SET
//   // part n (from 1) is the database part_base(dir, n)
//
// A part holds the files from its first file up to the next part's first,
// their definitions, the items defined there and the references that lie
// there. A reference to an item defined in another part names a foreign
// item of the part: an FS record of the item's name with STATUS 0, whose FD
// record (LINE and STATUS of the definition) points at a copy of the
// defining file's FF record, all its fields kept but FLAG, which is minus
// the number of the part that holds the file. The FS records of a part are
// in NAME order, a foreign item before the part's own items of its name;
// the copies of files and definitions follow the part's own records. FN
// and FC, where `whole` has them, follow FS and FE record by record, a
// foreign item with the FN record of its item.
#ifndef MOLK_XREF_DB_PARTS_TESTUTIL_H_
#define MOLK_XREF_DB_PARTS_TESTUTIL_H_

#include <cstddef>
#include <string>
#include <vector>

#include "xref/db_testutil.h"

// The rows of each part of `whole`, whose part n (from 0) begins at FF
// record first_files[n] + 1; first_files[0] is 0. Every link of `whole`
// must lead to a record.
std::vector<db_rows> split_rows(const db_rows& whole,
                                const std::vector<size_t>& first_files);

std::vector<test_database> databases_of(const std::vector<db_rows>& parts);

// The text of a set file that lists the part `bases`, in order.
std::string set_file_text(const std::vector<std::string>& bases);

// The folder of part n (from 1) in dir, as write_set names it, relative to
// dir and ending in '/': "QAR.SET.1/n/".
std::string part_folder(size_t n);
// dir.path + "/" + part_folder(n) + "QAR": the part's base.
std::string part_base(const temp_dir& dir, size_t n);

// Writes each database as a part (its tables not omitted) under
// part_folder, then the set file dir/QAR.SET listing them; returns the set
// file's path.
std::string write_set(const temp_dir& dir,
                      const std::vector<test_database>& parts);

#endif  // MOLK_XREF_DB_PARTS_TESTUTIL_H_
