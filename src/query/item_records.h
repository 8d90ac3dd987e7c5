// query/item_records.h: the FS records that bear one name, visited in
// record order by the lists that take every item of the name (-C, -c, and
// -R with -A), which search the FS table for other records on the way.
#ifndef MOLK_QUERY_ITEM_RECORDS_H_
#define MOLK_QUERY_ITEM_RECORDS_H_

#include <cstdint>

#include "table/db_set.h"
#include "table/dbf_search.h"

// Calls visit(s) for each FS record s whose NAME equals `name` (its
// trailing blanks removed in place), in record order, with s the current
// record. The visit may make other FS records current; the walk goes on
// after s. It ends when a visit returns false, or when s cannot be made
// current again.
template <typename Visit>
void for_each_item_named(char* name, Visit visit) {
  if (!dbf_find_first(tbl_fs, "NAME", key_text(name), MATCH_EXACT)) {
    return;
  }
  do {
    uint32_t s = tbl_fs->current_record;
    if (!visit(s)) {
      return;
    }
    if (tbl_fs->current_record != s && !dbf_read_record(tbl_fs, s)) {
      return;
    }
  } while (dbf_find_next(tbl_fs, "NAME", key_text(name), MATCH_EXACT));
}

// True when an FS record before `s` bears `name` and has the definition
// `id_d` too: a list over every item of the name has taken that
// definition already. Makes other FS records current.
bool definition_taken_before(const char* name, uint32_t s, int32_t id_d);

#endif  // MOLK_QUERY_ITEM_RECORDS_H_
