// table/dbf_writer.h: writes dBASE III tables in the layout that the reader
// expects: a 32-byte header (version, date, u32 LE record count, u16 LE
// header length, u16 LE record length), 32-byte field descriptors from
// offset 32, the terminator 0x0D and one more byte, then the records (a
// deletion flag and the fields without separators) and 0x1A. The tool never
// writes a table; the test support, the example build and the database
// builder do.
#ifndef MOLK_TABLE_DBF_WRITER_H_
#define MOLK_TABLE_DBF_WRITER_H_

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "table/dbf_layout.h"

struct dbf_column {
  std::string name;  // at most 11 bytes; NUL-filled to 11 bytes
  char type;         // 'C' or 'N'
  uint8_t length;
  uint8_t decimals;
};

// The columns of a built-in layout (FS_LAYOUT and its siblings), in field
// order.
std::vector<dbf_column> dbf_columns_of(const schema_field* layout);

// One record: the deletion flag (' ' live, '*' deleted) and one text per
// column. A "C" text is cut to the field length and filled with blanks on
// the right; an "N" text is aligned right with blanks on the left (a text
// longer than the field keeps its first `length` characters).
struct dbf_row {
  std::vector<std::string> values;
  char deletion_flag = ' ';
};

// The bytes of a whole table. The header length is 32 * columns + 34 and the
// record length 1 + the sum of the field lengths.
std::string dbf_build(const std::vector<dbf_column>& columns,
                      const std::vector<dbf_row>& rows);

// The same, appended record by record for large tables: dbf_begin writes the
// header with `record_count`, dbf_append_row adds one record, dbf_end the
// end-of-file byte.
void dbf_begin(std::string& out, const std::vector<dbf_column>& columns,
               uint32_t record_count);
void dbf_append_row(std::string& out, const std::vector<dbf_column>& columns,
                    const dbf_row& row);
void dbf_end(std::string& out);

// The bytes of a table of `columns` that holds `records` records, header
// and end-of-file byte included: what an image may reserve at once, as a
// table grown by doubling would take twice its size.
size_t dbf_image_size(const std::vector<dbf_column>& columns, size_t records);

// Appends one live record to an image after dbf_begin, field by field in
// column order, each padded as dbf_append_row pads it (numbers to the
// right, text to the left, both cut to the column), without a string per
// field: a builder writes millions.
class dbf_record_out {
 public:
  dbf_record_out(std::string& out, const std::vector<dbf_column>& columns)
      : out_(out), columns_(columns) {
    out_ += ' ';  // not deleted
  }
  dbf_record_out& text(std::string_view s) {
    const dbf_column& c = columns_[next_++];
    size_t n = s.size() < c.length ? s.size() : c.length;
    if (c.type == 'N') {
      out_.append(c.length - n, ' ');
    }
    out_.append(s.data(), n);
    if (c.type != 'N') {
      out_.append(c.length - n, ' ');
    }
    return *this;
  }
  dbf_record_out& num(int64_t v) {
    char digits[24];
    char* end = std::to_chars(digits, digits + sizeof digits, v).ptr;
    return text(std::string_view(digits, static_cast<size_t>(end - digits)));
  }

 private:
  std::string& out_;
  const std::vector<dbf_column>& columns_;
  size_t next_ = 0;
};

// One field's text as the record holds it (see dbf_row).
std::string dbf_field_text(const dbf_column& column, const std::string& value);

// The decimal text of a number, for "N" values.
std::string dbf_num(int64_t value);

// Writes `bytes` to `path`; false when the file cannot be written whole.
bool dbf_write_file(const std::string& path, const std::string& bytes);

#endif  // MOLK_TABLE_DBF_WRITER_H_
