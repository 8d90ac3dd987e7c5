// query/item_records.h: the FS records that bear one name, visited in
// record order by the lists that take every item of the name (-C, -c, and
// -R with -A), which search the FS table for other records on the way;
// and, in a set of parts, the foreign items that stand for one item in
// the parts that refer to it but do not define it.
#ifndef MOLK_QUERY_ITEM_RECORDS_H_
#define MOLK_QUERY_ITEM_RECORDS_H_

#include <cstddef>
#include <cstdint>

#include "query/location.h"
#include "query/match_walk.h"
#include "query/own_case.h"
#include "query/parts.h"
#include "run/run_state.h"
#include "table/dbf_search.h"
#include "xref/db_set.h"

// Calls visit(s) for each FS record s of the current part whose NAME
// equals `name` (its trailing blanks removed in place) and, with --case,
// whose spelling is that of the item given (run.item_spelled), in record order,
// with s the current record. The visit may make other FS records current,
// or other parts when it makes this one current again; the walk goes on
// after s. False when a visit returns false, or when s cannot be made
// current again: the list ends there.
template <typename Visit>
bool for_each_item_named(char* name, Visit visit) {
  return for_each_match(
      tbl_fs, "NAME", key_text(name), MATCH_EXACT, [&](uint32_t s) {
        return !case_fits(s, run.item_spelled, MATCH_EXACT) ||
               (visit(s) &&
                (tbl_fs->current_record == s || dbf_read_record(tbl_fs, s)));
      });
}

// True when an FS record before `s` bears `name` and has the definition
// `id_d` too: a list over every item of the name has taken that
// definition already. Makes other FS records current.
bool definition_taken_before(const char* name, uint32_t s, int32_t id_d);

// Where a definition lies: the full name of its file, as the lookup
// writes it, and its line. It ties the foreign copies of an item in the
// other parts of a set to the item.
struct definition_site {
  int32_t line = 0;
  char file[FULL_NAME_SIZE] = "";
};

// The site of FD record `id_d` of the current part. False when it or its
// FF record cannot be read.
bool read_site(int32_t id_d, definition_site& site);

// The definition in the current part of the first foreign item named
// `name` whose copy lies at `site`, its FS record current: the item's
// stand-in in this part. False when this part holds none.
bool find_copy(char* name, const definition_site& site, int32_t& id_d);

// Calls visit(s, id_d) in each part, in part order, that holds the item
// of FS record `s` of the current part (the part that defines it), whose
// definition is `id_d`: in that part with `s` and `id_d`, in any other
// with the FS record and definition of the foreign item that stands for
// it there; a part that holds none is passed over. The part visited is
// current during the visit, and the defining part again afterwards. So a
// list answers for the item as one database of every part would. False
// when a visit returns false or a part cannot be used.
template <typename Visit>
bool for_item_in_every_part(char* name, uint32_t s, int32_t id_d, Visit visit) {
  size_t home = current_part();
  definition_site site;
  bool site_known = part_count() > 1 && read_site(id_d, site);
  for (size_t i = 0; i < part_count(); ++i) {
    if (i != home && !part_may_hold(i, name)) {
      continue;  // it holds no item of the name, so no copy
    }
    if (!use_part(i)) {
      return false;
    }
    uint32_t here = s;
    int32_t d = id_d;
    if (i != home) {
      if (!site_known || !find_copy(name, site, d)) {
        continue;
      }
      here = tbl_fs->current_record;
    }
    if (!visit(here, d)) {
      return false;
    }
  }
  return use_part(home);
}

#endif  // MOLK_QUERY_ITEM_RECORDS_H_
