// table/dbf_testutil.cc: test tables: the writer's image with one change,
// files in a temp directory that goes away with its guard
// (platform/platform_testutil.h).
#include "table/dbf_testutil.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Header fields that a damage overwrites, all little-endian.
constexpr size_t OFF_RECORD_COUNT = 4;    // u32
constexpr size_t OFF_HEADER_LENGTH = 8;   // u16
constexpr size_t OFF_RECORD_LENGTH = 10;  // u16

// Bytes that would fall past the end of the image are dropped, so damage to a very short image
// does not write out of bounds. With width 2, a value of 129 becomes 0x81, 0x00.
void put_le(std::string& image, size_t at, uint32_t value, size_t width) {
  for (size_t i = 0; i < width && at + i < image.size(); ++i) {
    image[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  }
}

size_t column_index(const test_table& t, const std::string& name) {
  for (size_t i = 0; i < t.columns.size(); ++i) {
    if (t.columns[i].name == name) {
      return i;
    }
  }
  // ADD_FAILURE marks the test as failed but lets it run on, so the caller still needs an index
  // and gets that of the first column.
  ADD_FAILURE() << "no column " << name;
  return 0;
}

}  // namespace

test_table make_table(std::vector<dbf_column> columns,
                      std::vector<dbf_row> rows) {
  test_table t;
  t.columns = std::move(columns);
  t.rows = std::move(rows);
  return t;
}

dbf_column& table_column(test_table& t, const std::string& name) {
  return t.columns.at(column_index(t, name));
}

std::string& table_cell(test_table& t, size_t row, const std::string& name) {
  size_t i = column_index(t, name);
  std::vector<std::string>& values = t.rows.at(row).values;
  // A row may hold fewer texts than there are columns; the missing ones are added as empty
  // strings, so that the returned reference has a string to refer to.
  if (values.size() <= i) {
    values.resize(t.columns.size());
  }
  return values[i];
}

void move_column(test_table& t, size_t from, size_t to) {
  auto move = [from, to](auto& v) {
    // A copy, because the erase below shifts the elements. `to` counts positions after the
    // removal: {A, B, C} with from 0 and to 1 becomes {B, A, C}.
    auto item = v.at(from);
    v.erase(v.begin() + static_cast<std::ptrdiff_t>(from));
    v.insert(v.begin() + static_cast<std::ptrdiff_t>(to), item);
  };
  move(t.columns);
  for (dbf_row& r : t.rows) {
    r.values.resize(std::max(r.values.size(), t.columns.size()));
    move(r.values);
  }
}

void add_column(test_table& t, const dbf_column& column,
                const std::string& value) {
  size_t before = t.columns.size();
  t.columns.push_back(column);
  for (dbf_row& r : t.rows) {
    // Brings the row to the old column count first, filling a short one and cutting a long one, so
    // that the value lands under the new column.
    r.values.resize(before);
    r.values.push_back(value);
  }
}

std::string table_image(const test_table& t) {
  std::string image = dbf_build(t.columns, t.rows);
  if (t.record_count) {
    put_le(image, OFF_RECORD_COUNT, *t.record_count, 4);
  }
  if (t.header_length) {
    put_le(image, OFF_HEADER_LENGTH, *t.header_length, 2);
  }
  if (t.record_length) {
    put_le(image, OFF_RECORD_LENGTH, *t.record_length, 2);
  }
  for (const auto& [at, byte] : t.set_bytes) {
    if (at < image.size()) {
      image[at] = static_cast<char>(byte);
    } else {
      ADD_FAILURE() << "byte " << at << " lies past the image";
    }
  }
  // The cut comes last, so that set_bytes offsets count in the whole image. A cut_to at or beyond
  // the end changes nothing.
  if (t.cut_to && *t.cut_to < image.size()) {
    image.resize(*t.cut_to);
  }
  return image;
}

std::string write_table(const temp_dir& dir, const std::string& file_name,
                        const test_table& t) {
  std::string p = dir.at(file_name);
  if (!dbf_write_file(p, table_image(t))) {
    ADD_FAILURE() << "cannot write " << p;
  }
  return p;
}
