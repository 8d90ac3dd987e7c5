// table/dbf_search.h: sequential search of one field of a table, from the
// first record or from the record after the current one. No index: every
// search reads the records in increasing order.
#ifndef MOLK_TABLE_DBF_SEARCH_H_
#define MOLK_TABLE_DBF_SEARCH_H_

#include <cstdint>

#include "table/dbf.h"
#include "table/dbf_key.h"

// Scans from record 1 for the first record whose field `field_name`
// matches `key` under `mode` (MATCH_EXACT, MATCH_PREFIX, MATCH_SUBSTRING;
// any other mode matches no "C" value). True with the match the current
// record. False when no field has that name or a "C" search has no key
// text (nothing read, current record unchanged), when no record matches
// (the last record compared is current), on a failed read (the last record
// read is current) or for a field of another type (the first record of the
// scan is current). Trailing blanks are removed from `field_name` and, for
// a "C" field, from key.text, in place.
bool dbf_find_first(dbf_table* t, char* field_name, field_key key,
                    match_mode mode);
// The same, starting at the record after the current one (record 1 on a
// table from which nothing has been read).
bool dbf_find_next(dbf_table* t, char* field_name, field_key key,
                   match_mode mode);

// The same for a constant field name: it is looked up as if its trailing
// blanks were removed, and is not changed.
bool dbf_find_first(dbf_table* t, const char* field_name, field_key key,
                    match_mode mode);
bool dbf_find_next(dbf_table* t, const char* field_name, field_key key,
                   match_mode mode);

#endif  // MOLK_TABLE_DBF_SEARCH_H_
