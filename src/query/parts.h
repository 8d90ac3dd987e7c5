// query/parts.h: the queries over a set of parts (xref/db_parts.h). Each
// query makes the parts current in turn, in part order, and answers as one
// database holding them all would; a single database is a set of one part
// to it, read exactly as before. What marks a foreign item in a part (an
// item that another part defines, kept for the references to it) is read
// only in a set.
#ifndef MOLK_QUERY_PARTS_H_
#define MOLK_QUERY_PARTS_H_

#include <cstddef>
#include <cstdint>
#include <vector>

// The parts of the database: 1 for a single database.
size_t part_count();

// The current part, from 0.
size_t current_part();

// Makes part `i` current, opening it first when no query has used it
// before. False when it cannot be opened: its table's message and "error
// opening database\n" are out, and the status is 100; the query ends.
bool use_part(size_t i);

// Opens every part (or those that `which` marks, one entry per part) before
// a query that reads them all writes anything, so a part that cannot be
// opened ends it before its first line. False as use_part.
bool use_every_part(const std::vector<char>* which = nullptr);

// In a set with a names index, the parts that define an item whose name
// is the lookup's pattern (exact) or begins with it (prefix), one entry
// per part, 1 for those; false when any part may (a single database, a
// set without an index, a substring pattern).
bool parts_defining(const char* pattern, std::vector<char>* which);

// In a set with the index of the parts that hold each name, the parts
// whose FS holds an item named `name` (defined or foreign), one entry per
// part, 1 for those; false when any part may.
bool parts_holding_name(const char* name, std::vector<char>* which);

// False when part `i` holds no item named `name` by that index: a list
// over the items of the name passes it over, as it would find none there.
bool part_may_hold(size_t i, const char* name);

// In a set with a files index, the parts that hold a file (not a copy)
// whose FNAME is the last component of `name` (after its last \, / or :)
// in any letter case; false when any part may.
bool parts_holding_file(const char* name, std::vector<char>* which);

// The number that -B writes for definition record `id_d` of the current
// part and that -r selects: `id_d` in a single database, the part's number
// (from 1) times 100,000 plus `id_d` in a set.
int64_t record_key(int32_t id_d);

// True in a set when the current FF record is a copy of a file that
// another part holds (its FLAG is negative); false in a single database,
// where nothing is read.
bool foreign_file();

// True in a set when FD record `id_d` of the current part is a definition
// in a foreign file: the item is foreign. Makes that FD record and its FF
// record current. False in a single database (nothing read) and when
// either record cannot be read.
bool foreign_definition(int32_t id_d);

#endif  // MOLK_QUERY_PARTS_H_
