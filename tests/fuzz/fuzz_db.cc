// tests/fuzz/fuzz_db.cc: the starting database of the fuzz targets and its
// damaged tables, from the table writer.
#include "fuzz_db.h"

#include <cstdint>

#include "table/dbf_block.h"

namespace {

constexpr size_t OFF_RECORD_COUNT = 4;    // u32 LE
constexpr size_t OFF_HEADER_LENGTH = 8;   // u16 LE
constexpr size_t OFF_RECORD_LENGTH = 10;  // u16 LE
constexpr size_t DESCRIPTORS_AT = 32;
constexpr size_t DESC_NAME_SIZE = 11;

using rows = std::vector<std::vector<std::string>>;

// FS: NAME, ID_D, STATUS, MCNT. Two definitions of FOO, a pseudo item, a
// name only for the lists, a link to a missing FD record.
const rows FS_ROWS = {
    {"FOO", "1", "1", "0"},
    {"BAR", "2", "1", "0"},
    {"FOOBAR", "3", "2", "0"},
    {"<possible error - check source>", "1", "1", "0"},
    {"FOO", "4", "3", "0"},
    {"BAZ", "9", "1", "0"},
    {"  FO O", "  3.5", "", "x"},
};
// FD: ID_SRC, LINE, STATUS.
const rows FD_ROWS = {
    {"1", "120", "0"}, {"1", "7", "0"}, {"2", "40000", "0"},
    {"3", "-33", "0"}, {"7", "1", "0"},
};
// FE: TYPE, ID_D, ID_S, LINE.
const rows FE_ROWS = {
    {"E", "2", "1", "33"}, {"E", "1", "2", "12"}, {"X", "1", "1", "5"},
    {"E", "4", "5", "77"}, {"E", "3", "1", "8"},  {"E", "9", "1", "2"},
};
// FF: FNAME, PATH, DRIVE, FTIME, SIZE, CBYTES, LINES, CNT, MCNT, FLAG.
const rows FF_ROWS = {
    {"MAIN.C", "\\SRC\\", "C", "0", "4", "0", "0", "0", "0", "0"},
    {"UTIL.C", "user defined name", "C", "0", "0", "0", "0", "0", "0", "0"},
    {"LIB.C", "/LIB//", "", "5", "9", "0", "0", "0", "0", "0"},
};

const rows* table_rows(size_t i) {
  static const rows* const all[FUZZ_TABLES] = {&FS_ROWS, &FD_ROWS, &FE_ROWS,
                                               &FF_ROWS};
  return all[i];
}

void put_u16le(std::string& image, size_t at, uint32_t v) {
  image[at] = static_cast<char>(v & 0xFF);
  image[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

void put_u32le(std::string& image, size_t at, uint32_t v) {
  put_u16le(image, at, v & 0xFFFF);
  put_u16le(image, at + 2, v >> 16);
}

uint16_t get_u16le(const std::string& image, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(image[at]) |
                               (static_cast<uint8_t>(image[at + 1]) << 8));
}

}  // namespace

const schema_field* fuzz_layout(size_t i) {
  static const schema_field* const all[FUZZ_TABLES] = {FS_LAYOUT, FD_LAYOUT,
                                                       FE_LAYOUT, FF_LAYOUT};
  return all[i];
}

const char* fuzz_suffix(size_t i) {
  static const char* const all[FUZZ_TABLES] = {FS_SUFFIX, FD_SUFFIX, FE_SUFFIX,
                                               FF_SUFFIX};
  return all[i];
}

std::string fuzz_valid_table(size_t i) {
  std::vector<dbf_row> records;
  for (const auto& values : *table_rows(i)) {
    records.push_back({values});
  }
  return dbf_build(dbf_columns_of(fuzz_layout(i)), records);
}

std::string fuzz_with_record_count(std::string image, uint32_t count) {
  if (image.size() >= OFF_RECORD_COUNT + 4) {
    put_u32le(image, OFF_RECORD_COUNT, count);
  }
  return image;
}

std::string fuzz_grow_table(std::string image, size_t extra) {
  if (image.empty()) {
    return image;
  }
  size_t header = image.size() >= OFF_HEADER_LENGTH + 2
                      ? get_u16le(image, OFF_HEADER_LENGTH)
                      : image.size();
  const std::string tail = header < image.size() ? image.substr(header) : image;
  const size_t target = DBF_SCAN_BLOCK + DBF_WINDOW + extra;
  while (image.size() < target) {
    image += tail;
  }
  image.resize(target);
  return image;
}

std::vector<std::string> fuzz_damaged_tables(size_t i) {
  const std::string good = fuzz_valid_table(i);
  const uint16_t header_length = get_u16le(good, OFF_HEADER_LENGTH);
  std::vector<std::string> damaged;

  std::string more_records = good;  // the file ends before the count
  put_u32le(more_records, OFF_RECORD_COUNT, 1000);
  damaged.push_back(more_records);

  damaged.push_back(good.substr(0, 40));                 // inside a field
  damaged.push_back(good.substr(0, header_length + 3));  // inside record 1

  std::string short_header = good;  // one byte short of the layout
  put_u16le(short_header, OFF_HEADER_LENGTH, header_length - 1u);
  damaged.push_back(short_header);

  std::string blank_name = good;  // blanks, not NULs, after the first name
  for (size_t at = DESCRIPTORS_AT; at < DESCRIPTORS_AT + DESC_NAME_SIZE; ++at) {
    if (blank_name[at] == '\0') {
      blank_name[at] = ' ';
    }
  }
  damaged.push_back(blank_name);

  std::vector<dbf_column> columns = dbf_columns_of(fuzz_layout(i));
  columns.push_back({"EXTRA", 'C', 200, 0});
  damaged.push_back(dbf_build(columns, {{{"x"}}}));

  std::string wrapped = good;  // a header length below 33: 2046 fields
  put_u16le(wrapped, OFF_HEADER_LENGTH, 1);
  damaged.push_back(wrapped);

  std::string no_length = good;  // records of 0 bytes, many of them
  put_u16le(no_length, OFF_RECORD_LENGTH, 0);
  put_u32le(no_length, OFF_RECORD_COUNT, 0xFFFFFFFF);
  damaged.push_back(no_length);

  // Fields whose lengths add up to 65535, so the offset of the last one
  // wraps around to 0, in records of length 0 (the sum wraps too).
  std::vector<dbf_column> wide(257, {"F", 'C', 255, 0});
  wide.push_back({"LAST", 'C', 0, 0});
  std::string wide_image = dbf_build(wide, {});
  put_u32le(wide_image, OFF_RECORD_COUNT, 0xFFFFFFFF);
  damaged.push_back(wide_image);

  std::string long_records = good;  // records longer than the fields
  put_u16le(long_records, OFF_RECORD_LENGTH, 0xFFFF);
  damaged.push_back(long_records);
  return damaged;
}
