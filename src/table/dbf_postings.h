// table/dbf_postings.h: the records of a table grouped by the value of one
// numeric field, as a file beside the table holds them (its owner maps the
// file, checks that it belongs to the table and hands the table this view
// of it): per value from `low` on, where its records begin in a list of
// record numbers; the records of one value rise. A table whose field rises
// from record to record needs no list: the positions are record numbers
// less one. Little-endian u32 throughout, read where they lie.
#ifndef MOLK_TABLE_DBF_POSTINGS_H_
#define MOLK_TABLE_DBF_POSTINGS_H_

#include <cstddef>
#include <cstdint>

#include "table/dbf_file.h"

struct dbf_postings {
  const field_desc* field = nullptr;  // of the table it is handed to
  int32_t low = 0;                    // the smallest value listed
  uint32_t span = 0;                  // values low to low + span - 1
  uint32_t records = 0;               // the table's record count
  const uint8_t* starts = nullptr;    // span + 1 positions, u32 LE
  const uint8_t* list = nullptr;  // `records` record numbers; null: in order
};

// The first record from `first` on whose value is `key`; 0 when there is
// none. A list that breaks its own rules (positions that fall, numbers out
// of the table) gives 0 where it does.
uint32_t dbf_postings_find(const dbf_postings* p, int32_t key, uint32_t first);

#endif  // MOLK_TABLE_DBF_POSTINGS_H_
