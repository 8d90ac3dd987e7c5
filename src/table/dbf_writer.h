// table/dbf_writer.h: writes dBASE III tables in the layout that the reader
// expects: a 32-byte header (version, date, u32 LE record count, u16 LE
// header length, u16 LE record length), 32-byte field descriptors from
// offset 32, the terminator 0x0D and one more byte, then the records (a
// deletion flag and the fields without separators) and 0x1A. The tool never
// writes a table; the test support, the example build and the database
// builder do.
#ifndef MOLK_TABLE_DBF_WRITER_H_
#define MOLK_TABLE_DBF_WRITER_H_

#include <cstdint>
#include <string>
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

// One field's text as the record holds it (see dbf_row).
std::string dbf_field_text(const dbf_column& column, const std::string& value);

// The decimal text of a number, for "N" values.
std::string dbf_num(int64_t value);

// Writes `bytes` to `path`; false when the file cannot be written whole.
bool dbf_write_file(const std::string& path, const std::string& bytes);

#endif  // MOLK_TABLE_DBF_WRITER_H_
