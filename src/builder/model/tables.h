// builder/model/tables.h: from the files, tags and name uses of a tree to the
// rows of the four tables. FS holds one record per item (sorted by NAME),
// FD one per definition (by file, then line) plus one pseudo definition per
// file for uses outside any function, FE one per reference, FF one per
// file. All links are record numbers from 1 in N(5) fields.
#ifndef MOLK_BUILDER_MODEL_TABLES_H_
#define MOLK_BUILDER_MODEL_TABLES_H_

#include <cstdint>
#include <string>
#include <vector>

#include "builder/model/tree.h"
#include "xref/records.h"

namespace molkdb {

// The records of the four tables (xref/records.h) are the rows that
// build_xref makes.
using fs_row = fs_record;
using fd_row = fd_record;
using fe_row = fe_record;
using ff_row = ff_record;

// The rows of the tables, and with keep_first what was cut, and why.
struct xref_tables : xref_records {
  std::vector<std::string> left_out;
};

// Builds the rows. False, with `error` naming the limit, when the tree
// exceeds one and keep_first is not set. With keep_first, when a record
// link limit cuts the list of files, the note of the cut ends with how
// many more items (FS records), definitions (FD records, pseudo ones
// included) and references (FE records) the tables of every file would
// hold without that limit; those are counted from the uses `scan` holds,
// so for that note it holds those of every file. With `fs_tags` the FS
// records are made without their text (NAME, spelling, kind and role are
// left empty), and fs_tags gets the tag of each, whose text `scan` holds:
// the whole tables of a set, whose parts take the text of their own
// records (builder/writing/split.h).
bool build_xref(const tree_scan& scan, const build_options& opt,
                xref_tables* out, std::string* error,
                std::vector<uint32_t>* fs_tags = nullptr);

// How many files, from the first, the tables keep when keep_first is set:
// all of them unless a record link limit cuts the list. Only the uses that
// `scan` holds count, so when it holds those of the first `read` files
// alone, an answer below `read` is that of the whole tree.
uint32_t kept_files(const tree_scan& scan, const build_options& opt);

}  // namespace molkdb

#endif  // MOLK_BUILDER_MODEL_TABLES_H_
