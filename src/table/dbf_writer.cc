// table/dbf_writer.cc: builds dBASE III table images byte by byte, numbers
// little-endian whatever the host.
#include "table/dbf_writer.h"

#include <cstdint>
#include <cstdio>

namespace {

constexpr char DBF_VERSION = 0x03;  // dBASE III without memo
constexpr char DBF_HEADER_TERMINATOR = 0x0D;
constexpr char DBF_END_OF_FILE = 0x1A;

// Overwrites two bytes that must already exist in `out`; bits above the low 16 are dropped.
void put_u16le(std::string& out, size_t at, uint32_t v) {
  out[at] = static_cast<char>(v & 0xFF);
  out[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

void put_u32le(std::string& out, size_t at, uint32_t v) {
  put_u16le(out, at, v & 0xFFFF);
  put_u16le(out, at + 2, v >> 16);
}

}  // namespace

std::string dbf_num(int64_t value) { return std::to_string(value); }

std::string dbf_field_text(const dbf_column& column, const std::string& value) {
  // Cutting first keeps the subtraction below from wrapping. With length 4, "AB" becomes "AB" and
  // two blanks in a "C" field, two blanks and "AB" in an "N" field.
  std::string v = value.substr(0, column.length);
  std::string pad(column.length - v.size(), ' ');
  return column.type == 'N' ? pad + v : v + pad;
}

void dbf_begin(std::string& out, const std::vector<dbf_column>& columns,
               uint32_t record_count) {
  // The 2 covers the terminator and the byte after it: two columns give 32 + 64 + 2 = 98.
  size_t header_length =
      DBF_HEADER_SIZE + DBF_DESCRIPTOR_SIZE * columns.size() + 2;
  // Starts at 1 for the deletion flag in front of the fields.
  uint32_t record_length = 1;
  for (const auto& c : columns) {
    record_length += c.length;
  }
  // Offsets count from here, so the table may follow bytes that `out` already holds.
  size_t base = out.size();
  // The zero fill supplies the NULs after short names and the descriptor bytes that are not set
  // below.
  out.append(header_length, '\0');
  out[base + 0] = DBF_VERSION;
  out[base + 1] = 126;  // last update 2026-12-22, as the format counts years
  out[base + 2] = 12;
  out[base + 3] = 22;
  put_u32le(out, base + 4, record_count);                          // u32 LE
  put_u16le(out, base + 8, static_cast<uint32_t>(header_length));  // u16 LE
  put_u16le(out, base + 10, record_length);                        // u16 LE
  for (size_t i = 0; i < columns.size(); ++i) {
    size_t d = base + DBF_HEADER_SIZE + DBF_DESCRIPTOR_SIZE * i;
    const dbf_column& c = columns[i];
    size_t n = c.name.size() < 11 ? c.name.size() : 11;  // 11 name bytes
    // Replaces n bytes by n bytes, so the later descriptors stay in place.
    out.replace(d, n, c.name, 0, n);
    out[d + 11] = c.type;
    out[d + 16] = static_cast<char>(c.length);
    out[d + 17] = static_cast<char>(c.decimals);
  }
  out[base + header_length - 2] = DBF_HEADER_TERMINATOR;
}

void dbf_append_row(std::string& out, const std::vector<dbf_column>& columns,
                    const dbf_row& row) {
  out += row.deletion_flag;
  for (size_t i = 0; i < columns.size(); ++i) {
    // dbf_field_text's bytes, appended in place: a builder writes millions.
    const dbf_column& c = columns[i];
    size_t n = i < row.values.size() ? row.values[i].size() : 0;
    n = n < c.length ? n : c.length;
    if (c.type == 'N') {
      out.append(c.length - n, ' ');
    }
    // n is also 0 when the row has no text for this column, so values[i] is not touched then and
    // the field is all blanks.
    if (n > 0) {
      out.append(row.values[i], 0, n);
    }
    if (c.type != 'N') {
      out.append(c.length - n, ' ');
    }
  }
}

void dbf_end(std::string& out) { out += DBF_END_OF_FILE; }

size_t dbf_image_size(const std::vector<dbf_column>& columns, size_t records) {
  size_t record = 1;
  for (const dbf_column& c : columns) {
    record += c.length;
  }
  // Must agree with dbf_begin, dbf_append_row and dbf_end. Two columns of 10 and 5 with 3 records
  // take 98 + 16 * 3 + 1 = 147 bytes.
  return DBF_HEADER_SIZE + DBF_DESCRIPTOR_SIZE * columns.size() + 2 +
         record * records + 1;
}

std::string dbf_build(const std::vector<dbf_column>& columns,
                      const std::vector<dbf_row>& rows) {
  std::string out;
  dbf_begin(out, columns, static_cast<uint32_t>(rows.size()));
  for (const auto& r : rows) {
    dbf_append_row(out, columns, r);
  }
  dbf_end(out);
  return out;
}

bool dbf_write_file(const std::string& path, const std::string& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) {
    return false;
  }
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose writes out what is still buffered, so its result counts too; it comes first in the test
  // so that the file is closed even after a short write.
  return fclose(f) == 0 && ok;
}

std::vector<dbf_column> dbf_columns_of(const schema_field* layout) {
  std::vector<dbf_column> columns;
  // The layout array ends with an entry whose name is null.
  for (const schema_field* f = layout; f->name != nullptr; ++f) {
    columns.push_back({f->name, f->type, f->length, f->decimals});
  }
  return columns;
}
