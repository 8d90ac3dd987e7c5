// xref/call_tables.h: the call marks table FC (xref/call_marks.h) and the
// roles of FN (xref/spellings.h) as molk reads them for the callers and
// callees lists: opened beside the four tables, under FS's lock
// (db_open_all), in every part of a set; a table that is missing or does
// not fit is left closed, quietly, and the lists read that part as one
// without it.
#ifndef MOLK_XREF_CALL_TABLES_H_
#define MOLK_XREF_CALL_TABLES_H_

#include <cstdint>

#include "table/dbf.h"

// Set before db_open: db_open_all opens FC too, of each part of a set.
extern bool db_open_call_marks;

// The FC table of the open database (of the current part of a set); null
// when not asked for, or when it cannot be opened, has no field CALL C(1)
// or has not as many records as FE.
extern dbf_table* tbl_fc;

// True when `t` may serve as the FC table beside an FE table of
// `fe_records` records.
bool call_marks_fit(const dbf_table* t, uint32_t fe_records);

// The mark of FE record `e` of the current part: CALL_MARK, CALL_THROUGH
// or a blank; a blank, too, when the part has no FC table or the record
// cannot be read.
char db_call_mark(uint32_t e);

// The ROLE of FS record `s` of the current part (a ROLE_* letter of
// xref/spellings.h): ROLE_UNKNOWN when the part has no FN table, the table
// no ROLE field, the record a blank KIND, or it cannot be read.
char db_role(uint32_t s);

// The KIND of FS record `s` of the current part into `dest` (`size`
// bytes); empty where db_role finds no role.
void db_kind(uint32_t s, char* dest, size_t size);

#endif  // MOLK_XREF_CALL_TABLES_H_
