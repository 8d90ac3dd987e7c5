// table/dbf.h: one dBASE III table (its layout in dbf_file.h), opened
// read-only and read record by record.
#ifndef MOLK_TABLE_DBF_H_
#define MOLK_TABLE_DBF_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "table/dbf_file.h"

// Opens `file_name` for reading only and reads its header and descriptors.
// Nothing is checked for plausibility (see dbf_check_schema). Null when the
// file cannot be opened, the header or a descriptor is short, or a
// positioning fails; prints nothing. Exhausted memory stops the run.
dbf_table* dbf_open(const char* file_name);

// Closes the stream and frees the table; null is accepted. Always true.
bool dbf_close(dbf_table* t);

// Makes record `n` current. False for 0, past the record count, in a table
// whose record length is 0, on a failed positioning or a short read;
// current_record and record_valid then keep their old values (record_buf
// may hold part of the failed record).
bool dbf_read_record(dbf_table* t, uint32_t n);

// The first field whose name begins with the first (at most 10) bytes of
// `name`, case sensitive, in file order; an empty name gives the first
// field. Null when none does.
const field_desc* dbf_find_field(const dbf_table* t, const char* name);

// A field of the current record (zero bytes before the first read).
// "C": `dest` is a text buffer of `size` bytes (at least 1); gets up to
// size - 1 bytes of the field, trailing blanks removed.
// "N": `dest` is an integer of `size` bytes (1, 2 or 4; a field shorter
// than `size` gives its length as the width); blank text gives 0, the
// number ends at the first non-digit, and wraps around in 32 bits.
// False, `dest` untouched, for an unknown name, another type, another
// width, a "C" size of 0, or a field whose bytes do not lie wholly inside
// the record (a damaged layout that dbf_check_schema would refuse).
bool dbf_get_field(dbf_table* t, const char* name, void* dest, size_t size);

// The number of a decimal text: blanks and tabs skipped, an optional sign,
// digits up to the first other character, accumulated modulo 2^32; no
// digits give 0.
int32_t dbf_parse_number(const char* text);

// Removes trailing blanks (not tabs) in place; null gives null.
char* trim_right(char* text);

#endif  // MOLK_TABLE_DBF_H_
