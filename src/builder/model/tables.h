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

// The `enclosing` of a reference outside any item: it belongs to its
// file's pseudo definition.
constexpr uint32_t OUTSIDE_ITEMS = UINT32_MAX;

// A reference of a file as a whole build makes it: its line, the item it
// names and the one whose lines hold it (or OUTSIDE_ITEMS), items counted
// from 0 in file and line order (that of FD without the pseudo
// definitions), and its FC.CALL.
struct file_reference {
  uint32_t line = 0;
  uint32_t item = 0;
  uint32_t enclosing = 0;
  char call = ' ';
};

// What a whole build of `scan` makes of some of its files (resolve_files).
struct files_resolved {
  uint32_t items = 0;      // of the whole tree
  uint32_t all_files = 0;  // of the whole tree
  struct file {
    uint32_t index = 0;       // in scan.files
    uint32_t first_item = 0;  // its items are first_item, first_item + 1, ...
    std::vector<fd_row> fd;   // of its items, without the pseudo definition
    std::vector<file_reference> refs;  // in text order
    ff_row ff;  // its FF record, MCNT the references capped
  };
  std::vector<file> files;
  // Per item, when its name is that of a macro whose bodies hold uses (so
  // that whether the macro is expanded, unexpanded.h, changes references):
  // 1 + that name, and whether the item is a member or the macro itself;
  // name 0 for the rest. A patch that changes which of these names the
  // files read again name may change another file's references.
  struct watched_item {
    uint32_t name = 0;
    bool member = false;
    bool macro = false;
  };
  std::vector<watched_item> watched;  // empty: none is
  // A file of `files` defines an item, not a macro, of such a name: its
  // site may expand the macro with no reference (a patch cannot tell).
  bool watch_unsure = false;
};

// The rows that the files `files` (indices into scan.files, ascending) get
// in a whole build of `scan`, with the notes on the definitions left out
// (out->left_out) that it makes; the uses of the other files are not
// looked at. False when the tree passes a limit (a whole build stops or
// cuts it, and says so) or a file has lines above the highest a table
// holds.
// With `uses`, the uses of every file, by which the macros that the tree
// expands are found (builder/model/unexpanded.h), when `scan` holds those
// of `files` alone.
bool resolve_files(
    const tree_scan& scan, const build_options& opt,
    const std::vector<uint32_t>& files, xref_tables* out,
    files_resolved* resolved,
    const std::vector<const std::vector<file_use>*>* uses = nullptr);

// How many files, from the first, the tables keep when keep_first is set:
// all of them unless a record link limit cuts the list. Only the uses that
// `scan` holds count, so when it holds those of the first `read` files
// alone, an answer below `read` is that of the whole tree.
uint32_t kept_files(const tree_scan& scan, const build_options& opt);

}  // namespace molkdb

#endif  // MOLK_BUILDER_MODEL_TABLES_H_
