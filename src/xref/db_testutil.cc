// xref/db_testutil.cc: the test databases: rows into table texts in the
// four layouts, written as one database.
#include "xref/db_testutil.h"

#include <gtest/gtest.h>

#include "xref/call_marks.h"
#include "xref/db_set.h"
#include "xref/spellings.h"

namespace {

// Turns a test's rows into in-memory tables whose cells are all text, then writes those tables as
// files. make_database gives each table its columns from a layout and pushes one list of cells per
// row, with numbers passing through num. A test can alter the result before write_database, which
// goes by each table's omit flag.
std::string num(int64_t v) { return dbf_num(v); }

}  // namespace

std::vector<dbf_column> fs_columns() { return dbf_columns_of(FS_LAYOUT); }
std::vector<dbf_column> fd_columns() { return dbf_columns_of(FD_LAYOUT); }
std::vector<dbf_column> fe_columns() { return dbf_columns_of(FE_LAYOUT); }
std::vector<dbf_column> ff_columns() { return dbf_columns_of(FF_LAYOUT); }

test_database make_database(const db_rows& rows) {
  test_database db;
  db.fs = make_table(fs_columns());
  for (const fs_row& r : rows.fs) {
    // Cells are matched to columns by position, so their order here has to follow the layout's.
    db.fs.rows.push_back({{r.name, num(r.id_d), num(r.status), num(r.mcnt)}});
  }
  db.fd = make_table(fd_columns());
  for (const fd_row& r : rows.fd) {
    db.fd.rows.push_back({{num(r.id_src), num(r.line), num(r.status)}});
  }
  db.fe = make_table(fe_columns());
  for (const fe_row& r : rows.fe) {
    db.fe.rows.push_back({{r.type, num(r.id_d), num(r.id_s), num(r.line)}});
  }
  db.ff = make_table(ff_columns());
  for (const ff_row& r : rows.ff) {
    db.ff.rows.push_back(
        {{r.fname, r.path, r.drive, num(r.ftime), num(r.size), num(r.cbytes),
          num(r.lines), num(r.cnt), num(r.mcnt), num(r.flag)}});
  }
  db.fn = make_table(dbf_columns_of(FN_LAYOUT));
  for (const fn_row& r : rows.fn) {
    db.fn.rows.push_back({{r.name, r.kind, r.role}});
  }
  // Replaces the flag that omitted_table set: a single FN row is enough to have the table written.
  db.fn.omit = rows.fn.empty();
  db.fc = make_table(dbf_columns_of(FC_LAYOUT));
  // Walks the FE rows, so record n of FC belongs to record n of FE. The rows are filled even
  // without call_marks; only omit differs.
  for (const fe_row& r : rows.fe) {
    db.fc.rows.push_back({{r.call}});
  }
  db.fc.omit = !rows.call_marks;
  return db;
}

std::string write_database(const temp_dir& dir, const test_database& db,
                           const std::string& prefix) {
  const std::pair<const test_table*, const char*> tables[] = {
      {&db.fs, "FS.DBF"}, {&db.fd, "FD.DBF"}, {&db.fe, "FE.DBF"},
      {&db.ff, "FF.DBF"}, {&db.fn, "FN.DBF"}, {&db.fc, "FC.DBF"}};
  for (const auto& [table, suffix] : tables) {
    if (!table->omit) {
      // The prefix "QAR" gives "QARFS.DBF" for the first table.
      write_table(dir, prefix + suffix, *table);
    }
  }
  return dir.at(prefix);
}
