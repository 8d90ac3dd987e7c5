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

#include "builder/sources/dos_names.h"
#include "xref/records.h"

namespace molkdb {

struct language;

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

struct source_file {
  std::string host_path;
  dos_name dos;
  uint32_t size = 0;
  int32_t ftime = 0;
  uint32_t lines = 0;
  const language* lang = nullptr;  // which its reference scan follows
};

// A definition (a function, macro, type, ...) or a prototype found in file
// `file` (index into the file list).
struct tag_site {
  uint32_t file;
  uint32_t name;  // index into the name list
  uint32_t line;
  uint32_t end;
  bool body;            // a definition, not a prototype
  bool file_local;      // static in a .c file: seen only by its own file
  bool member = false;  // a member or method of a class, struct or union
  bool macro = false;
};

// An identifier in `file` at `line` that spells name `name`; `place` is a
// use_place (builder/tokens.h): a use in a member place names only a
// member, one in a macro place only a macro.
struct name_use {
  uint32_t file;
  uint32_t line;
  uint32_t name;
  uint8_t place = 0;
};

struct tree_scan {
  std::vector<source_file> files;
  std::vector<std::string> names;  // spelled as in the source
  std::vector<tag_site> tags;      // in file order, then as found
  std::vector<name_use> uses;      // in file order, then text order
  size_t definitions = 0;          // tags with a body, for progress reports
};

struct build_options {
  bool keep_first = false;  // cut at a limit instead of stopping
  bool prototypes = false;  // items for functions that are only declared
  // The most FF, FS and FD records: LINK_MAX, which the record links
  // reach, or fewer in tests.
  uint32_t records_max = LINK_MAX;
  unsigned jobs = 1;  // threads that the work on all uses may share
};

// Builds the rows. False, with `error` naming the limit, when the tree
// exceeds one and keep_first is not set. With keep_first, when a record
// link limit cuts the list of files, the note of the cut ends with how
// many more items (FS records), definitions (FD records, pseudo ones
// included) and references (FE records) the tables of every file would
// hold without that limit; those are counted from the uses `scan` holds,
// so for that note it holds those of every file.
bool build_xref(const tree_scan& scan, const build_options& opt,
                xref_tables* out, std::string* error);

// How many files, from the first, the tables keep when keep_first is set:
// all of them unless a record link limit cuts the list. Only the uses that
// `scan` holds count, so when it holds those of the first `read` files
// alone, an answer below `read` is that of the whole tree.
uint32_t kept_files(const tree_scan& scan, const build_options& opt);

}  // namespace molkdb

#endif  // MOLK_BUILDER_MODEL_TABLES_H_
