// query/match_walk.h: the walk over the records of one table whose field
// matches one key, in record order: the one loop of every query over
// matches. The visitor gets each match as the current record and says
// whether the walk goes on, so a caller can push results to a sink or stop
// at the first that fits.
#ifndef MOLK_QUERY_MATCH_WALK_H_
#define MOLK_QUERY_MATCH_WALK_H_

#include <cstdint>

#include "table/dbf.h"
#include "table/dbf_search.h"

// Calls visit(n) for each record n of `t` whose field `field` matches `key`
// under `mode` (dbf_find_first, then dbf_find_next), with n the current
// record. The walk goes on from the current record of `t` after the visit:
// a visit that makes another record of `t` current makes n current again
// itself when the walk is to go on after n. False when a visit returns
// false (the walk stops there), true when the matches ran out.
template <typename Visit>
bool for_each_match(dbf_table* t, const char* field, field_key key,
                    match_mode mode, Visit visit) {
  if (!dbf_find_first(t, field, key, mode)) {
    return true;
  }
  do {
    if (!visit(t->current_record)) {
      return false;
    }
  } while (dbf_find_next(t, field, key, mode));
  return true;
}

#endif  // MOLK_QUERY_MATCH_WALK_H_
