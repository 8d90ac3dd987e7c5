// query/reference_rows.h: the references to one item of the current part,
// in FE record order, for the lists of references (-R) and of callers
// (-C): read from the reference rows of the part's index where it has
// them (xref/side_index.h), which tell each reference's line, file and
// the first item of its definition without a record of FE or FD; else
// found by a walk over FE. Either way the list is the same.
#ifndef MOLK_QUERY_REFERENCE_ROWS_H_
#define MOLK_QUERY_REFERENCE_ROWS_H_

#include <cstdint>

#include "query/match_walk.h"
#include "table/dbf_search.h"
#include "xref/db_set.h"
#include "xref/side_index.h"

// One reference. From a row (`row` true) FE record `e` is not current,
// and `caller`, `ff` and `line` hold what the row says; otherwise FE
// record `e` is current and the rest is to be read from it.
struct reference_at {
  uint32_t e = 0;
  bool row = false;
  uint32_t caller = 0;  // the first FS record of its definition, 0: none
  uint32_t ff = 0;      // the FF record of its definition
  int32_t line = 0;
};

// Calls visit(r) for each reference r to FS record `s` of the current
// part, in FE record order: a row where the index has one for it, else
// with its FE record current (a record of another TYPE than 'E', a link
// that leads out of the tables, a part without rows). The visit may make
// other records and parts current when it makes this part current
// again. False when a visit returns false: the list ends there.
template <typename Visit>
bool for_each_reference_to(uint32_t s, Visit visit) {
  side_index* x = tbl_ix;
  uint32_t first = 0, end = 0;
  if (x == nullptr || !ix_references_to(x, s, &first, &end)) {
    return for_each_match(tbl_fe, "ID_S", key_number(static_cast<int32_t>(s)),
                          MATCH_EXACT, [&](uint32_t e) {
                            reference_at r;
                            r.e = e;
                            return visit(r);
                          });
  }
  uint32_t last = 0;
  for (uint32_t i = first; i < end; ++i) {
    ix_reference got = ix_reference_at(x, i);
    // The records of one item rise; a row that breaks that ends the walk,
    // as a search of the grouping ends there.
    if (got.fe <= last) {
      return true;
    }
    last = got.fe;
    reference_at r;
    r.e = got.fe;
    r.row = got.ff != 0;
    r.caller = got.caller;
    r.ff = got.ff;
    r.line = got.line;
    if (!r.row && !dbf_read_record(tbl_fe, r.e)) {
      return true;  // as a search that cannot read its record
    }
    if (!visit(r)) {
      return false;
    }
  }
  return true;
}

// What list_file_name finds of a file.
enum class list_file { LISTED, NO_FILE, UNREADABLE };

// The full file name of FF record `ff` of the current part as the lists
// write it (build_full_name, NORMALIZE_LOCATION), into `*name`, kept for
// the run (caches.list_files); NO_FILE for a source that is no file,
// UNREADABLE when the record cannot be read (the list ends).
list_file list_file_name(uint32_t ff, const char** name);

#endif  // MOLK_QUERY_REFERENCE_ROWS_H_
