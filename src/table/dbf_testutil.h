// table/dbf_testutil.h: test support that writes dBASE tables and whole
// four-table databases (FS, FD, FE, FF) into a temp directory, good ones or
// damaged in one chosen way. Built only into the test binaries.
//
// A database from a few rows (fields not given take the defaults below):
//
//   test_database db = make_database({
//       .fs = {{"FOO", 1}, {"BAR", 2, 0}},        // NAME, ID_D, STATUS
//       .fd = {{1, 120}, {1, 7}},                 // ID_SRC, LINE
//       .fe = {{"E", 2, 1, 33}},                  // TYPE, ID_D, ID_S, LINE
//       .ff = {{"MAIN.C", "\\SRC\\", "C"}},       // FNAME, PATH, DRIVE
//   });
//   temp_dir dir;   // platform/platform_testutil.h; removed when it ends
//   std::string base = write_database(dir, db);   // dir.path + "/QAR"
//   // run molk with MOLKBASE=base, or with -f, or in dir.path
//
// Damage, each a change to one table before it is written:
//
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
// Any other table: make_table({{"A", 'C', 10, 0}, ...}, {{{"x"}}, ...}) and
// write_table(dir, "T.DBF", table).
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

// Rows of the four tables, the fields in layout order. Defaults: an item is
// defined (STATUS 1), a reference is an 'E' reference, a source file lies
// on drive C in the root directory.
struct fs_row {
  std::string name;
  int64_t id_d = 0;
  int64_t status = 1;
  int64_t mcnt = 0;
};
struct fd_row {
  int64_t id_src = 0;
  int64_t line = 0;
  int64_t status = 0;
};
struct fe_row {
  std::string type = "E";
  int64_t id_d = 0;
  int64_t id_s = 0;
  int64_t line = 0;
};
struct ff_row {
  std::string fname;
  std::string path = "\\";
  std::string drive = "C";
  int64_t ftime = 0;
  int64_t size = 0;
  int64_t cbytes = 0;
  int64_t lines = 0;
  int64_t cnt = 0;
  int64_t mcnt = 0;
  int64_t flag = 0;
};

// Any of the four may be left out: `{.fs = {...}, .ff = {...}}`.
struct db_rows {
  std::vector<fs_row> fs = {};
  std::vector<fd_row> fd = {};
  std::vector<fe_row> fe = {};
  std::vector<ff_row> ff = {};
};

// The four tables with their layouts, ready to be damaged and written.
struct test_database {
  test_table fs;
  test_table fd;
  test_table fe;
  test_table ff;
};

// The fields of the four layouts, as the analyser writes them.
std::vector<dbf_column> fs_columns();
std::vector<dbf_column> fd_columns();
std::vector<dbf_column> fe_columns();
std::vector<dbf_column> ff_columns();

test_database make_database(const db_rows& rows = {});

// Writes prefix + "FS.DBF", "FD.DBF", "FE.DBF" and "FF.DBF" (the tables not
// omitted) into dir; returns dir.path + "/" + prefix, the base of the
// database. A prefix may hold a subdirectory made with make_dir.
std::string write_database(const temp_dir& dir, const test_database& db,
                           const std::string& prefix = "QAR");

#endif  // MOLK_TABLE_DBF_TESTUTIL_H_
