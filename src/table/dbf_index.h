// table/dbf_index.h: an index of one numeric field of a table, built in one
// pass over the records that can be read and used by later searches of the
// same field: for each value, the records that hold it in increasing
// order. It reads values exactly as dbf_get_field does with size 4.
#ifndef MOLK_TABLE_DBF_INDEX_H_
#define MOLK_TABLE_DBF_INDEX_H_

#include <cstddef>
#include <cstdint>

#include "table/dbf.h"

// Tables or value ranges larger than these get no index.
constexpr uint32_t DBF_INDEX_MAX_RECORDS = 4 * 1024 * 1024;
constexpr uint32_t DBF_INDEX_MAX_SPAN = 2 * 1024 * 1024;

struct dbf_index {
  const field_desc* field;
  uint32_t records;     // records 1 to this one were read whole
  int32_t low;          // the smallest value
  uint32_t span;        // values low to low + span - 1
  int32_t* values;      // per record, [0] unused
  uint32_t* next_same;  // per record: the next one with its value, or 0
  uint32_t* head;       // per value: the first record with it, or 0
};

// The value of an "N" field of `length` bytes as dbf_get_field stores it
// into a 4-byte integer zeroed before, whose width is `width` (1, 2 or 4):
// blanks and tabs, a sign, digits up to the first other byte (a NUL too),
// wrapping in 32 bits, the low 8 or 16 bits for the narrow widths.
inline int32_t dbf_number_in_place(const uint8_t* b, size_t length,
                                   size_t width) {
  const uint8_t* end = b + length;
  while (b < end && (*b == ' ' || *b == '\t')) {
    ++b;
  }
  bool negative = b < end && *b == '-';
  if (b < end && (*b == '-' || *b == '+')) {
    ++b;
  }
  uint32_t v = 0;
  for (; b < end && static_cast<uint8_t>(*b - '0') < 10; ++b) {
    v = v * 10u + static_cast<uint32_t>(*b - '0');
  }
  if (negative) {
    v = 0u - v;
  }
  if (width == 1) {
    v &= 0xFFu;
  } else if (width == 2) {
    v &= 0xFFFFu;
  }
  return static_cast<int32_t>(v);
}

// Builds the index of field `f` (type "N", its bytes inside the record,
// width = the smaller of its length and 4, which is 1, 2 or 4) over the
// records at their places header length + (n - 1) * record length. Null
// when the table or the range of values is too large or memory is short.
dbf_index* dbf_index_build(dbf_table* t, const field_desc* f, size_t width);

// The first record from `first` on, up to x->records, whose value is
// `key`; 0 when there is none.
uint32_t dbf_index_find(const dbf_index* x, int32_t key, uint32_t first);

void dbf_index_free(dbf_index* x);

#endif  // MOLK_TABLE_DBF_INDEX_H_
