// table/dbf_index.cc: the numeric field index (see dbf_index.h). Its
// memory comes from plain malloc: a table without an index is searched
// record by record, so running short here is no reason to stop the run.
#include "table/dbf_index.h"

#include <sys/stat.h>

#include <cstdlib>

#include "table/dbf_block.h"
#include "table/dbf_number.h"

namespace {

constexpr uint64_t FILE_LIMIT = uint64_t{1} << 32;  // 32-bit positions

// How many records the file holds whole, up to the record count; false
// when the file is too large for 32-bit positions or cannot be asked.
bool records_in_file(dbf_table* t, uint32_t* records) {
  struct stat st;
  uint64_t length = dbf_record_length(t);
  if (length == 0 || fstat(fileno(t->stream), &st) != 0 || st.st_size < 0 ||
      static_cast<uint64_t>(st.st_size) >= FILE_LIMIT) {
    return false;
  }
  uint64_t size = static_cast<uint64_t>(st.st_size);
  uint64_t header = dbf_header_length(t);
  uint64_t fit = size > header ? (size - header) / length : 0;
  *records = fit < dbf_record_count(t) ? static_cast<uint32_t>(fit)
                                       : dbf_record_count(t);
  return true;
}

// Reads the values of records 1 on, until one cannot be read whole or
// `limit` are read; returns how many were.
uint32_t read_values(dbf_table* t, const field_desc* f, size_t width,
                     int32_t* values, uint32_t limit) {
  size_t length = dbf_record_length(t);
  uint64_t pos = dbf_header_length(t);
  uint32_t n = 0;
  while (n < limit) {
    size_t avail = 0;
    const uint8_t* p = dbf_span(t, pos, length, DBF_READ_SCAN, &avail);
    if (avail < length) {
      break;
    }
    for (; avail >= length && n < limit; avail -= length, p += length) {
      values[++n] = f->length <= 8
                        ? dbf_number_word(p + f->offset, f->length, width)
                        : dbf_number_in_place(p + f->offset, f->length, width);
      pos += length;
    }
  }
  return n;
}

}  // namespace

// Links the records of each value, last to first, so that each chain runs
// in increasing record order.
bool dbf_index_link(dbf_index* x) {
  x->next_same = static_cast<uint32_t*>(
      malloc((size_t{x->records} + 1) * sizeof(uint32_t)));
  if (x->next_same == nullptr) {
    return false;
  }
  x->linked = true;
  if (x->records == 0) {
    return true;
  }
  int32_t low = x->values[1];
  int32_t high = low;
  for (uint32_t n = 2; n <= x->records; ++n) {
    low = x->values[n] < low ? x->values[n] : low;
    high = x->values[n] > high ? x->values[n] : high;
  }
  int64_t span = int64_t{high} - low + 1;
  if (span > DBF_INDEX_MAX_SPAN) {
    return false;
  }
  x->low = low;
  x->span = static_cast<uint32_t>(span);
  x->head = static_cast<uint32_t*>(calloc(x->span, sizeof(uint32_t)));
  if (x->head == nullptr) {
    return false;
  }
  for (uint32_t n = x->records; n >= 1; --n) {
    uint32_t slot = static_cast<uint32_t>(int64_t{x->values[n]} - low);
    x->next_same[n] = x->head[slot];
    x->head[slot] = n;
  }
  return true;
}

dbf_index* dbf_index_new(dbf_table* t, const field_desc* f) {
  uint32_t limit = 0;
  if (!records_in_file(t, &limit) || limit > DBF_INDEX_MAX_RECORDS ||
      t->cache == nullptr) {
    return nullptr;
  }
  dbf_index* x = static_cast<dbf_index*>(calloc(1, sizeof(dbf_index)));
  if (x == nullptr) {
    return nullptr;
  }
  x->field = f;
  x->capacity = limit;
  x->values =
      static_cast<int32_t*>(malloc((size_t{limit} + 1) * sizeof(int32_t)));
  if (x->values == nullptr) {
    dbf_index_free(x);
    return nullptr;
  }
  return x;
}

dbf_index* dbf_index_build(dbf_table* t, const field_desc* f, size_t width) {
  dbf_index* x = dbf_index_new(t, f);
  if (x == nullptr) {
    return nullptr;
  }
  x->records = read_values(t, f, width, x->values, x->capacity);
  x->complete = true;
  if (!dbf_index_link(x)) {
    dbf_index_free(x);
    return nullptr;
  }
  return x;
}

uint32_t dbf_index_find(const dbf_index* x, int32_t key, uint32_t first) {
  if (first == 0 || first > x->records) {
    return 0;
  }
  // Going on after a record of the same value, as a search for the next
  // match does, is one step.
  if (first >= 2 && x->values[first - 1] == key) {
    return x->next_same[first - 1];
  }
  int64_t slot = int64_t{key} - x->low;
  if (slot < 0 || slot >= x->span) {
    return 0;
  }
  uint32_t n = x->head[slot];
  while (n != 0 && n < first) {
    n = x->next_same[n];
  }
  return n;
}

void dbf_index_free(dbf_index* x) {
  if (x == nullptr) {
    return;
  }
  free(x->values);
  free(x->next_same);
  free(x->head);
  free(x);
}
