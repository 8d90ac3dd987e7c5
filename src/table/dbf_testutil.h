// table/dbf_testutil.h: test support that writes dBASE tables into a temp
// directory, good ones or damaged in one chosen way (xref/db_testutil.h
// builds whole databases from them). Built only into the test binaries.
//
//   test_table t = make_table({{"A", 'C', 10, 0}, ...}, {{{"x"}}, ...});
//   temp_dir dir;   // platform/platform_testutil.h; removed when it ends
//   write_table(dir, "T.DBF", t);
//
// Damage, each a change to one table before it is written (here tables
// of a test_database):
//   db.fs.header_length = 32 * 4 + 33;      // one byte short of the layout
//   db.fd.record_count = 5;                 // more than the records present
//   db.ff.cut_to = 40;                      // file ends inside a descriptor
//   table_column(db.fs, "NAME").name = "NAME      ";  // blanks, not NULs
//   move_column(db.fe, 0, 1);               // fields in another order
//   add_column(db.fd, {"EXTRA", 'N', 5, 0});  // one field more
//   table_column(db.ff, "SIZE").length = 8; // or .type, .decimals
//   table_cell(db.fd, 0, "LINE") = "  3.5"; // raw field text ("" is blanks)
//   db.fs.rows[1].deletion_flag = '*';      // a record marked deleted
//   db.fs.set_bytes.push_back({32 + 11, 'X'});  // any byte: field 1's type
//   db.fe.omit = true;                      // the file is not written
//
#ifndef MOLK_TABLE_DBF_TESTUTIL_H_
#define MOLK_TABLE_DBF_TESTUTIL_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform_testutil.h"
#include "table/dbf_writer.h"

// One table before it is written: its fields, its rows as the texts the
// records hold, and the damage to apply to the good image.
struct test_table {
  std::vector<dbf_column> columns;
  std::vector<dbf_row> rows;
  std::optional<uint32_t> record_count;   // header bytes 4-7
  std::optional<uint16_t> header_length;  // header bytes 8-9
  std::optional<uint16_t> record_length;  // header bytes 10-11
  std::optional<size_t> cut_to;           // keep only this many bytes
  std::vector<std::pair<size_t, uint8_t>> set_bytes;  // offset, new byte
  bool omit = false;                                  // write_database skips it
};

test_table make_table(std::vector<dbf_column> columns,
                      std::vector<dbf_row> rows = {});
// The column named `name`; fails the test (and returns the first) if none.
dbf_column& table_column(test_table& t, const std::string& name);
// The text of one field of row `row`, which then is written as it stands
// (a "C" text padded right, an "N" text right-aligned, both with blanks).
std::string& table_cell(test_table& t, size_t row, const std::string& name);
// Moves column `from` to position `to`, its values in every row with it.
void move_column(test_table& t, size_t from, size_t to);
// Appends a column; every row gets `value` for it.
void add_column(test_table& t, const dbf_column& column,
                const std::string& value = "");
// The bytes of the file: the writer's image with the damage applied.
std::string table_image(const test_table& t);
// Writes the image to dir/file_name; returns that path. Fails the test when
// the file cannot be written.
std::string write_table(const temp_dir& dir, const std::string& file_name,
                        const test_table& t);

#endif  // MOLK_TABLE_DBF_TESTUTIL_H_
