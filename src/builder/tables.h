// builder/tables.h: from the files, tags and name uses of a tree to the
// rows of the four tables. FS holds one record per item (sorted by NAME),
// FD one per definition (by file, then line) plus one pseudo definition per
// file for uses outside any function, FE one per reference, FF one per
// file. All links are record numbers from 1 in N(5) fields.
#ifndef MOLK_BUILDER_TABLES_H_
#define MOLK_BUILDER_TABLES_H_

#include <cstdint>
#include <string>
#include <vector>

#include "builder/dos_names.h"

namespace molkdb {

struct language;

constexpr uint32_t LINK_MAX = 99999;           // an N(5) record link
constexpr size_t ITEM_NAME_MAX = 80;           // FS.NAME is C(80)
constexpr uint32_t LINE_MAX_STORED = 99999;    // FD.LINE and FE.LINE are N(5)
constexpr uint32_t SIZE_MAX_STORED = 9999999;  // FF.SIZE is N(7)

// FS.STATUS and FD.STATUS bits.
constexpr uint32_t STATUS_BODY = 1;      // a definition with a body
constexpr uint32_t STATUS_DECLARED = 2;  // only prototypes were found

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

struct fs_row {
  std::string name;
  uint32_t id_d, status, mcnt;
};
struct fd_row {
  uint32_t id_src, line, status;
};
struct fe_row {
  uint32_t id_d, id_s, line;
};
struct ff_row {
  source_file file;
  uint32_t cnt, mcnt;
  int32_t flag = 0;  // in a part of a set, minus the part that holds a copy
};

struct xref_tables {
  std::vector<fs_row> fs;
  std::vector<fd_row> fd;
  std::vector<fe_row> fe;
  std::vector<ff_row> ff;
  std::vector<std::string> left_out;  // with keep_first: what was cut, and why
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

// The image of one table: TABLE_FS, TABLE_FD, TABLE_FE or TABLE_FF.
constexpr size_t TABLE_FS = 0, TABLE_FD = 1, TABLE_FE = 2, TABLE_FF = 3;
constexpr size_t TABLE_COUNT = 4;
std::string table_image(const xref_tables& t, size_t table);

// The four table images, in the order FS, FD, FE, FF.
std::vector<std::string> table_images(const xref_tables& t);

}  // namespace molkdb

#endif  // MOLK_BUILDER_TABLES_H_
