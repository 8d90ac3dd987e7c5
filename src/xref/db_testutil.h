// xref/db_testutil.h: test support that writes whole four-table databases
// (FS, FD, FE, FF) into a temp directory, good ones or damaged in one
// chosen way (table/dbf_testutil.h). Built only into the test binaries.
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
// Damage: see table/dbf_testutil.h.
#ifndef MOLK_XREF_DB_TESTUTIL_H_
#define MOLK_XREF_DB_TESTUTIL_H_

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform_testutil.h"
#include "table/dbf_testutil.h"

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
  std::string call = "";  // its FC.CALL, written with call_marks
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

// A record of the spellings table FN (xref/spellings.h), one per FS row.
struct fn_row {
  std::string name;
  std::string kind = "";
  std::string role = "";
};

// Any of the four may be left out: `{.fs = {...}, .ff = {...}}`. The
// spellings table FN is written when `fn` has rows, the call marks FC
// (xref/call_marks.h, one record per FE row from fe_row::call) with
// `call_marks`.
struct db_rows {
  std::vector<fs_row> fs = {};
  std::vector<fd_row> fd = {};
  std::vector<fe_row> fe = {};
  std::vector<ff_row> ff = {};
  std::vector<fn_row> fn = {};
  bool call_marks = false;
};

// A table that write_database passes over.
inline test_table omitted_table() {
  test_table t;
  t.omit = true;
  return t;
}

// The four tables with their layouts, ready to be damaged and written,
// and FN and FC beside them (omitted unless the rows give them).
struct test_database {
  test_table fs;
  test_table fd;
  test_table fe;
  test_table ff;
  test_table fn = omitted_table();
  test_table fc = omitted_table();
};

// The fields of the four layouts, as the analyser writes them.
std::vector<dbf_column> fs_columns();
std::vector<dbf_column> fd_columns();
std::vector<dbf_column> fe_columns();
std::vector<dbf_column> ff_columns();

test_database make_database(const db_rows& rows = {});

// Writes prefix + "FS.DBF", "FD.DBF", "FE.DBF", "FF.DBF", "FN.DBF" and
// "FC.DBF" (the tables not omitted) into dir; returns dir.path + "/" + prefix,
// the base of the database. A prefix may hold a subdirectory made with
// make_dir.
std::string write_database(const temp_dir& dir, const test_database& db,
                           const std::string& prefix = "QAR");

#endif  // MOLK_XREF_DB_TESTUTIL_H_
