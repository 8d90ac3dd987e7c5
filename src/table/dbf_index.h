// table/dbf_index.h: an index of one numeric field of a table, built in one
// pass over the records that can be read and used by later searches of the
// same field: for each value, the records that hold it in increasing
// order. It reads values through table/dbf_number.h, exactly as
// dbf_get_field does with size 4.
#ifndef MOLK_TABLE_DBF_INDEX_H_
#define MOLK_TABLE_DBF_INDEX_H_

#include <cstddef>
#include <cstdint>

#include "table/dbf_file.h"

// Tables or value ranges larger than these get no index.
constexpr uint32_t DBF_INDEX_MAX_RECORDS = 4 * 1024 * 1024;
constexpr uint32_t DBF_INDEX_MAX_SPAN = 2 * 1024 * 1024;

// Built in one pass, or filled by the walks of searches that read the
// table from record 1 on in order (recording), then linked once complete.
struct dbf_index {
  const field_desc* field;
  uint32_t capacity;    // records the file holds whole, up to the count
  bool complete;        // values holds every record that can be read
  bool linked;          // next_same and head are there: ready for searches
  uint32_t records;     // records 1 to this one were read whole
  int32_t low;          // the smallest value
  uint32_t span;        // values low to low + span - 1
  int32_t* values;      // per record, [0] unused
  uint32_t* next_same;  // per record: the next one with its value, or 0
  uint32_t* head;       // per value: the first record with it, or 0
  // values, next_same and a head of up to capacity + 1 values share one
  // block, of which the host backs only the pages that are used; a wider
  // head has a block of its own.
  bool head_apart;
};

// An empty index of field `f` (type "N", its bytes inside the record,
// width = the smaller of its length and 4, which is 1, 2 or 4) over the
// records at their places header length + (n - 1) * record length, to be
// filled by recording. Null when the table is too large or memory is short.
dbf_index* dbf_index_new(dbf_table* t, const field_desc* f);
// Links a complete index; false when the range of values is too large or
// memory is short.
bool dbf_index_link(dbf_index* x);
// A new index filled in one pass and linked, or null.
dbf_index* dbf_index_build(dbf_table* t, const field_desc* f, size_t width);
// Fills an unfinished recording with the values of the records after it,
// in one pass, and links it; false when linking fails.
bool dbf_index_finish(dbf_table* t, dbf_index* x, size_t width);

// The first record from `first` on, up to x->records, whose value is
// `key`; 0 when there is none.
uint32_t dbf_index_find(const dbf_index* x, int32_t key, uint32_t first);

void dbf_index_free(dbf_index* x);

#endif  // MOLK_TABLE_DBF_INDEX_H_
