// xref/db_parts.h: a database held as a set of parts. A small text file,
// the set file (QAR.SET beside the parts), lists the parts in order; each
// part is a four-table database of its own (db_set.h), opened as one
// database with db_open_all, its lock and journal check included, the first
// time a query asks for it. While a set is open, tbl_fs .. tbl_ff are the
// tables of its current part. The set file itself is xref/set_file.h, what
// a part holds besides its own files xref/part_layout.h.
#ifndef MOLK_XREF_DB_PARTS_H_
#define MOLK_XREF_DB_PARTS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "table/dbf_search.h"
#include "xref/db_set.h"
#include "xref/part_layout.h"
#include "xref/set_file.h"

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

// The parts (from 0) whose FS holds an item named `key` (defined there or
// foreign), by the index beside the names index, as db_parts_defining.
bool db_parts_holding_name(const char* key, std::vector<char>* parts);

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

#endif  // MOLK_XREF_DB_PARTS_H_
