// table/db_parts.h: a database held as a set of parts. A small text file,
// the set file (QAR.SET beside the parts), lists the parts in order; each
// part is a four-table database of its own (db_set.h), opened as one
// database with db_open_all, its lock and journal check included, the first
// time a query asks for it. While a set is open, tbl_fs .. tbl_ff are the
// tables of its current part.
//
// The set file, each line ended by LF (a CR before the LF is dropped):
//
//   MOLK SET 1          the format and its version; no other version is read
//   SORTED              optional: every part's FS table is in NAME order
//                       (byte order of the names), so a search of NAME for
//                       a whole name or a beginning halves its way there
//   NAMES QAR.SET.1/NAMES  optional: the names index, relative as a PART
//                       line: "MOLK NAMES 1", then per item name in byte
//                       order the name, a tab and the numbers of the parts
//                       that define it ("KMALLOC<TAB>3,7"), a line each
//   FILES QAR.SET.1/FILES  optional: the files index, as the names index
//                       with "MOLK FILES 1" and the FNAMEs of the parts'
//                       own files in capitals ("X86.C<TAB>2,9")
//   PART QAR.SET.1/1/   one line per part, in part order: the part's base,
//   PART QAR.SET.1/2/   as MOLKBASE takes one (a base ending in / or \ gets
//                       QAR), relative to the set file's folder unless it
//                       begins with / or \ or names a drive (X:)
//   END 2               the number of parts; nothing follows
//
// A set file is replaced only by renaming a complete one over it, so one
// open of it reads one set. It is read under a shared lock that stays until
// db_close_all, so that the program that replaced it can tell when no
// lookup uses the old parts any more.
#ifndef MOLK_TABLE_DB_PARTS_H_
#define MOLK_TABLE_DB_PARTS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "table/db_set.h"
#include "table/dbf_search.h"

constexpr const char* SET_EXTENSION = ".SET";
// The set file when no base names one: beside QARFS.DBF.
constexpr const char* SET_DEFAULT_NAME = "QAR.SET";
// Longest set file name: drive 2 + directory 255 + name 255 + extension
// 255, and the NUL.
constexpr size_t SET_PATH_SIZE = 2 + 255 + 255 + 255 + 1;
// Parts a set may hold, and characters of a part's base (joined with the
// set file's folder, QAR appended), as MOLKBASE may have.
constexpr size_t SET_PARTS_MAX = 9999;
constexpr size_t SET_BASE_MAX = 299;
// A set file longer than this is not read.
constexpr size_t SET_FILE_MAX = 64 + SET_PARTS_MAX * (SET_BASE_MAX + 8);
// The numbers of definition records in a set: record r of part n (from 1)
// is n * SET_PART_SPAN + r, above every record number of one table.
constexpr int32_t SET_PART_SPAN = 100000;

// Writes into `dest` (SET_PATH_SIZE bytes) the set file of `base`: the base
// itself when its extension is .SET in any letter case; else its drive,
// folder and whole name part followed by .SET; SET_DEFAULT_NAME when `base`
// is null or its name part is empty. Turns the backslashes of `base` into
// slashes (split_path).
void db_set_file_of(char* base, char* dest);

// The part lines of a set file's text (`size` bytes, NULs included), each
// as it stands after "PART ", and in `options` (when not null) the SORTED
// and NAMES lines. False when the text is not a set file of version 1:
// another first line, a line that is neither PART with a base nor the END
// line (but SORTED, NAMES and FILES, in that order, right after the
// first), no part,
// more than SET_PARTS_MAX, an END count that is not the number of parts, a last
// line without its LF, anything after END.
struct set_options {
  bool sorted = false;  // the SORTED line
  std::string names;    // the names index of the NAMES line, as written
  std::string files;    // the files index of the FILES line, as written
};
bool set_parse(const char* text, size_t size, std::vector<std::string>* lines,
               set_options* options = nullptr);

// The base of the part on `line` of the set file `set_path`: relative
// lines joined with the set file's folder, QAR appended to one that ends in
// a separator. False when that holds more than SET_BASE_MAX characters.
bool set_part_base(const char* set_path, const std::string& line,
                   std::string* base);

// Reads the set file `path` under a shared lock and opens its first part
// (db_open_all with `verify`). False after "error: cannot open database
// file %s\n" (the set file cannot be read), "error: internal structure
// database file %s incorrect\n" (it is not a set file), "error: database
// file %s is being replaced\n" (a replacement holds it for more than two
// seconds), or the first part's own messages.
bool db_open_parts(const char* path, bool verify);

// The parts (from 0) that define an item whose name matches `key` under
// `mode` (MATCH_EXACT or MATCH_PREFIX), by the names index: `parts` gets
// one entry per part, 1 for those. False when no set with an index that
// can be read is open or for another mode: then any part may.
bool db_parts_defining(const char* key, match_mode mode,
                       std::vector<char>* parts);

// The parts (from 0) that hold a file (not a copy) whose FNAME is `fname`
// in any letter case, by the files index, as db_parts_defining.
bool db_parts_holding(const char* fname, std::vector<char>* parts);

// True while a set is open.
bool db_parts_open();
// The parts of the open set; 1 when a single database is open.
size_t db_part_count();
// Makes part `i` (from 0) current: its tables become tbl_fs .. tbl_ff. A
// part not opened before is opened first (db_open_all). False after the
// messages of a part that cannot be opened, and at once for one that could
// not be opened before. With no set open, true for part 0 only.
bool db_use_part(size_t i);
// The current part, from 0.
size_t db_current_part();

// Closes the tables of every part and the set file; the handles become
// null. Nothing when no set is open. db_close_all calls it.
void db_parts_close();

#endif  // MOLK_TABLE_DB_PARTS_H_
