// table/dbf_layout.cc: compares an open table with a built-in layout.
#include "table/dbf_layout.h"

#include <cstdlib>
#include <cstring>

#include "output/out_channel.h"

namespace {

constexpr size_t DESC_OFF_TYPE = 11;      // 1 byte
constexpr size_t DESC_OFF_LENGTH = 16;    // u8
constexpr size_t DESC_OFF_DECIMALS = 17;  // u8
// A header that matches its layout has the 32-byte file header, the
// descriptors, the terminator and one byte more.
constexpr uint32_t HEADER_EXTRA_BYTES = 34;
constexpr uint16_t HEADER_FIXED_BYTES = 33;  // as the reader counts fields

size_t layout_size(const schema_field* layout) {
  size_t k = 0;
  while (layout[k].name != nullptr) {
    ++k;
  }
  return k;
}

// The descriptors a table of `layout` has, as the file holds them.
uint8_t* expected_descriptors(const schema_field* layout, size_t k) {
  uint8_t* area = static_cast<uint8_t*>(xcalloc(k * DBF_DESCRIPTOR_SIZE));
  for (size_t i = 0; i < k; ++i) {
    uint8_t* d = area + i * DBF_DESCRIPTOR_SIZE;
    size_t n = strlen(layout[i].name);
    memcpy(d, layout[i].name,
           n < DBF_NAME_SIGNIFICANT ? n : DBF_NAME_SIGNIFICANT);
    d[DESC_OFF_TYPE] = static_cast<uint8_t>(layout[i].type);
    d[DESC_OFF_LENGTH] = layout[i].length;
    d[DESC_OFF_DECIMALS] = layout[i].decimals;
  }
  return area;
}

bool descriptors_match(const dbf_table* t, const uint8_t* expected, size_t k) {
  for (size_t i = 0; i < k; ++i) {
    const field_desc& f = t->fields[i];
    const uint8_t* d = expected + i * DBF_DESCRIPTOR_SIZE;
    if (memcmp(f.name, d, DBF_NAME_SIGNIFICANT) != 0 ||
        static_cast<uint8_t>(f.type) != d[DESC_OFF_TYPE] ||
        f.length != d[DESC_OFF_LENGTH] || f.decimals != d[DESC_OFF_DECIMALS]) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool dbf_check_schema(const dbf_table* t, const schema_field* layout) {
  size_t k = layout_size(layout);
  uint16_t fields = static_cast<uint16_t>(
      static_cast<uint16_t>(dbf_header_length(t) - HEADER_FIXED_BYTES) /
      DBF_DESCRIPTOR_SIZE);
  if (fields != k) {
    return false;
  }
  uint32_t record_length = 1;
  for (size_t i = 0; i < k; ++i) {
    record_length += layout[i].length;
  }
  uint8_t* expected = expected_descriptors(layout, k);
  bool ok =
      dbf_header_length(t) == DBF_DESCRIPTOR_SIZE * k + HEADER_EXTRA_BYTES &&
      dbf_record_length(t) == record_length &&
      descriptors_match(t, expected, k);
  free(expected);
  return ok;
}
