// xref/db_set_test.cc: the database set: splitting the base path, the
// table file names built from it, the layout check against each kind of
// damage, and opening and closing the four tables with their messages.
#include "xref/db_set.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "output/out_channel_testutil.h"
#include "table/dbf.h"
#include "xref/database.h"
#include "xref/db_testutil.h"

namespace {

// A base path in a writable buffer, as the driver hands it over (the
// path splitting edits it in place); null for none.
struct base_text {
  char buf[300] = "";
  char* p = nullptr;
  explicit base_text(const char* base) {
    if (base != nullptr) {
      // A base of 300 or more characters would be cut here without notice.
      snprintf(buf, sizeof buf, "%s", base);
      p = buf;
    }
  }
  // A copy would keep `p` pointing into the buffer of the object it was copied from.
  base_text(const base_text&) = delete;
  base_text& operator=(const base_text&) = delete;
};

// The cases fix which separator counts. A dot in the directory starts no extension, so
// "C:\A.B\PROJ" has none; of several dots in the name the last one does, so "a.tar.gz" gives
// ".gz"; and a colon is a drive mark only as the second character, so "Y:Z" stays a name.
TEST(SplitPath, PartsAndSlashes) {
  const struct {
    const char* path;
    const char* drive;
    const char* dir;
    const char* name;
    const char* ext;
    const char* after;  // the path once split
  } cases[] = {
      {"C:\\DB\\PROJECT.X", "C:", "/DB/", "PROJECT", ".X", "C:/DB/PROJECT.X"},
      {"C:PROJ", "C:", "", "PROJ", "", "C:PROJ"},
      {"C:\\A.B\\PROJ", "C:", "/A.B/", "PROJ", "", "C:/A.B/PROJ"},
      {"C:", "C:", "", "", "", "C:"},
      {"C:/DB/.X", "C:", "/DB/", "", ".X", "C:/DB/.X"},
      {"", "", "", "", "", ""},
      {"A", "", "", "A", "", "A"},
      {"a.tar.gz", "", "", "a.tar", ".gz", "a.tar.gz"},
      {"\\\\SRV\\X\\", "", "//SRV/X/", "", "", "//SRV/X/"},
      {"DIR\\", "", "DIR/", "", "", "DIR/"},
      {"D:\\X\\Y:Z", "D:", "/X/", "Y:Z", "", "D:/X/Y:Z"},
      {"X.", "", "", "X", ".", "X."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("path \"") + c.path + "\"");
    // split_path writes into its argument, so each case works on a copy, which is then compared
    // with `after`.
    std::string path = c.path;
    char drive[SPLIT_DRIVE_SIZE], dir[SPLIT_PART_SIZE], name[SPLIT_PART_SIZE],
        ext[SPLIT_PART_SIZE];
    split_path(path.data(), drive, dir, name, ext);
    EXPECT_STREQ(drive, c.drive);
    EXPECT_STREQ(dir, c.dir);
    EXPECT_STREQ(name, c.name);
    EXPECT_STREQ(ext, c.ext);
    EXPECT_EQ(path, c.after);
  }
}

// Each part is longer than the 255 characters its buffer holds. The directory has 1 + 298 + 1 =
// 300, so its closing slash is lost in the cut; the extension counts its dot, which leaves room
// for 254 letters.
TEST(SplitPath, LongPartsAreCutTo255) {
  std::string dir_part = "/" + std::string(298, 'd') + "/";
  std::string path =
      "C:" + dir_part + std::string(300, 'n') + "." + std::string(300, 'e');
  char drive[SPLIT_DRIVE_SIZE], dir[SPLIT_PART_SIZE], name[SPLIT_PART_SIZE],
      ext[SPLIT_PART_SIZE];
  split_path(path.data(), drive, dir, name, ext);
  EXPECT_EQ(std::string(dir), dir_part.substr(0, 255));
  EXPECT_EQ(std::string(name), std::string(255, 'n'));
  EXPECT_EQ(std::string(ext), "." + std::string(254, 'e'));
}

// An empty name part drops the drive and directory as well: "C:/DB/.X" gives plain "QARFS.DBF". A
// name is cut to six characters before the suffix is added, so "PROJECT" becomes "PROJEC", and the
// extension does not reach the file name.
TEST(DbTablePath, NamesFromTheBase) {
  const struct {
    const char* base;  // null: not set
    const char* want;
  } cases[] = {
      {nullptr, "QARFS.DBF"},
      {"C:\\DB\\QAR", "C:/DB/QARFS.DBF"},
      {"C:\\DB\\PROJECT.X", "C:/DB/PROJECFS.DBF"},
      {"C:PROJ", "C:PROJFS.DBF"},
      {"C:\\A.B\\PROJ", "C:/A.B/PROJFS.DBF"},
      {"C:", "QARFS.DBF"},
      {"C:/DB/.X", "QARFS.DBF"},
      {"", "QARFS.DBF"},
      {"SIXSIX", "SIXSIXFS.DBF"},
      {"SEVENSE", "SEVENSFS.DBF"},
      {"D:\\X\\", "QARFS.DBF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("base ") + (c.base ? c.base : "not set"));
    base_text base(c.base);
    char dest[DB_PATH_SIZE];
    db_table_path_of(base.p, dest, FS_DEFAULT_NAME, FS_SUFFIX);
    EXPECT_STREQ(dest, c.want);
  }
}

// db_open_all passes one base buffer for table after table, so the second call sees the text as
// the first one left it and must still find the same directory.
TEST(DbTablePath, BaseKeepsItsSlashesForTheNextTable) {
  base_text base("C:\\DB\\QAR");
  char dest[DB_PATH_SIZE];
  db_table_path_of(base.p, dest, FS_DEFAULT_NAME, FS_SUFFIX);
  EXPECT_STREQ(base.p, "C:/DB/QAR");
  db_table_path_of(base.p, dest, FF_DEFAULT_NAME, FF_SUFFIX);
  EXPECT_STREQ(dest, "C:/DB/QARFF.DBF");
}

TEST(DbTablePath, LongestNameFits) {
  // The directory part is a slash, 253 letters and a slash, which is the full 255. With drive 2,
  // name 6 and suffix 6 the result has 269 characters, one less than DB_PATH_SIZE, whose last byte
  // is the NUL.
  std::string long_base =
      "C:\\" + std::string(253, 'd') + "\\" + "NAMENAMENAME";
  // Makes sure that base_text holds the whole base; a cut one would test a shorter name.
  ASSERT_LT(long_base.size(), sizeof base_text::buf);
  base_text base(long_base.c_str());
  char dest[DB_PATH_SIZE];
  db_table_path_of(base.p, dest, FF_DEFAULT_NAME, FF_SUFFIX);
  std::string want = "C:/" + std::string(253, 'd') + "/NAMENAFF.DBF";
  EXPECT_EQ(std::string(dest), want);
  EXPECT_EQ(want.size(), DB_PATH_SIZE - 1);
}

// The table is a pointer to a member, so one list serves any test_database: `db.*l.table` picks
// the table from the database at hand.
struct layout_case {
  const char* name;
  test_table test_database::*table;
  const schema_field* layout;
};

// The order is that in which db_open_all opens the tables; MissingTableStopsTheOpening relies on
// it to leave out a table and those after it.
const layout_case LAYOUTS[] = {
    {"FS", &test_database::fs, FS_LAYOUT},
    {"FD", &test_database::fd, FD_LAYOUT},
    {"FE", &test_database::fe, FE_LAYOUT},
    {"FF", &test_database::ff, FF_LAYOUT},
};

// The layouts as the analyser writes its tables. The builder and the test
// writer take their columns from the layouts, so this table is what keeps a
// changed layout from passing unnoticed.
TEST(DbLayouts, FieldsAsTheAnalyserWritesThem) {
  const struct {
    const schema_field* layout;
    const char* want;
  } cases[] = {
      {FS_LAYOUT, "NAME C80.0 ID_D N5.0 STATUS N5.0 MCNT N5.0"},
      {FD_LAYOUT, "ID_SRC N5.0 LINE N5.0 STATUS N5.0"},
      {FE_LAYOUT, "TYPE C1.0 ID_D N5.0 ID_S N5.0 LINE N5.0"},
      {FF_LAYOUT,
       "FNAME C255.0 PATH C255.0 DRIVE C1.0 FTIME N11.0 SIZE N7.0 "
       "CBYTES N7.0 LINES N5.0 CNT N5.0 MCNT N5.0 FLAG N5.0"},
  };
  for (const auto& c : cases) {
    std::string got;
    // A layout ends with an entry whose name is null; it carries no count.
    for (const schema_field* f = c.layout; f->name != nullptr; ++f) {
      got += std::string(got.empty() ? "" : " ") + f->name + " " + f->type +
             std::to_string(f->length) + "." + std::to_string(f->decimals);
    }
    EXPECT_EQ(got, c.want);
  }
}

// Writes the table as T.DBF, over that of an earlier call in the same directory, and runs the
// layout check on it.
bool schema_ok(const temp_dir& dir, const test_table& table,
               const schema_field* layout) {
  dbf_table* t = dbf_open(write_table(dir, "T.DBF", table).c_str());
  // A table that does not open fails the test here. Without this, callers that expect false would
  // take the failed opening for a refusal by the check.
  EXPECT_NE(t, nullptr);
  if (t == nullptr) {
    return false;
  }
  bool ok = dbf_check_schema(t, layout);
  dbf_close(t);
  return ok;
}

// Pairs each of the four tables with each of the four layouts: the four matching pairs must pass
// and the other twelve must be refused.
TEST(DbfCheckSchema, GoodTablesOfEveryLayoutPass) {
  temp_dir dir;
  test_database db = make_database({.fs = {{"FOO", 1}},
                                    .fd = {{1, 10}},
                                    .fe = {{"E", 1, 1, 5}},
                                    .ff = {{"A.C"}}});
  for (const auto& l : LAYOUTS) {
    SCOPED_TRACE(l.name);
    EXPECT_TRUE(schema_ok(dir, db.*l.table, l.layout));
    // Any other layout is refused.
    for (const auto& other : LAYOUTS) {
      if (other.layout != l.layout) {
        EXPECT_FALSE(schema_ok(dir, db.*l.table, other.layout)) << other.name;
      }
    }
  }
}

TEST(DbfCheckSchema, DamagedHeaderRefusedInEveryLayout) {
  temp_dir dir;
  // No rows are needed, as the damage lies in the header alone.
  test_database db = make_database();
  for (const auto& l : LAYOUTS) {
    SCOPED_TRACE(l.name);
    const test_table& good = db.*l.table;
    // The right length is 32 * k + 34. FS with its four columns has 162, so the two damaged
    // headers say 161 and 163.
    const uint16_t k = static_cast<uint16_t>(good.columns.size());
    // Descriptors all match; only the header length is one byte short or
    // long.
    test_table t = good;
    t.header_length = static_cast<uint16_t>(32 * k + 33);
    EXPECT_FALSE(schema_ok(dir, t, l.layout));
    t.header_length = static_cast<uint16_t>(32 * k + 35);
    EXPECT_FALSE(schema_ok(dir, t, l.layout));
  }
}

// Each case changes one property of a good FS table, and where a change would also upset another
// property, the case puts that one right again, so that a refusal can be traced to the property
// named.
TEST(DbfCheckSchema, EachKindOfDamagedFsRefused) {
  using damage = void (*)(test_table&);
  // clang-format off
  const struct {
    const char* name;
    damage apply;
    bool ok;
  } cases[] = {
      {"good", [](test_table&) {}, true},
      {"11th name byte is not compared",
       [](test_table& t) {
         // The file header takes 32 bytes and the first field descriptor follows it, so offset 42
         // is the eleventh byte of that descriptor's name. "NAME" ends well before it, and the
         // table must still pass.
         t.set_bytes.push_back({32 + 10, 'X'});
       },
       true},
      {"name filled with blanks",
       [](test_table& t) { table_column(t, "NAME").name = "NAME      "; },
       false},
      {"one blank after the name",
       [](test_table& t) { table_column(t, "MCNT").name = "MCNT "; }, false},
      {"name in lower case",
       [](test_table& t) { table_column(t, "NAME").name = "name"; }, false},
      {"fields of one kind swapped",
       [](test_table& t) { move_column(t, 1, 2); }, false},
      {"one field more",
       [](test_table& t) {
         add_column(t, {"EXTRA", 'N', 5, 0});
       },
       false},
      {"one field fewer",
       [](test_table& t) {
         t.columns.pop_back();
         // Without MCNT the fields add up to 1 + 80 + 5 + 5 = 91 bytes. Stating the layout's 96
         // keeps the record length right, which leaves the missing field as the difference to
         // find.
         t.record_length = 96;  // as the layout has it
       },
       false},
      {"another type",
       [](test_table& t) { table_column(t, "ID_D").type = 'C'; }, false},
      {"another decimal count",
       [](test_table& t) { table_column(t, "STATUS").decimals = 2; }, false},
      {"lengths moved between fields",  // the record length still agrees
       [](test_table& t) {
         // 79 + 6 is the same as 80 + 5, so a check of the record length alone would let this
         // table through.
         table_column(t, "NAME").length = 79;
         table_column(t, "ID_D").length = 6;
       },
       false},
      {"record length one more", [](test_table& t) { t.record_length = 97; },
       false},
      {"record length one less", [](test_table& t) { t.record_length = 95; },
       false},
  };
  // clang-format on
  temp_dir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case, so that no damage carries over to the next one.
    test_table t = make_database({.fs = {{"FOO", 1}}}).fs;
    c.apply(t);
    EXPECT_EQ(schema_ok(dir, t, FS_LAYOUT), c.ok);
  }
}

// The open tables are globals that outlive a test. TearDown closes them even when an ASSERT has
// left the test early, and it runs before the members are destroyed, so the tables are closed
// before the directory goes.
struct db_set_fixture : ::testing::Test {
  temp_dir dir;
  test_database db = make_database({.fs = {{"FOO", 1}},
                                    .fd = {{1, 10}},
                                    .fe = {{"E", 1, 1, 5}},
                                    .ff = {{"A.C"}}});
  void TearDown() override { db_close_all(); }
};

using DbOpenAll = db_set_fixture;

TEST_F(DbOpenAll, OpensTheFourTables) {
  base_text base(write_database(dir, db).c_str());
  channel_capture out;
  // `verify` is true, so the four tables pass their layout checks as well as open.
  ASSERT_TRUE(db_open_all(base.p, true));
  EXPECT_EQ(out.text(), "");
  const std::pair<dbf_table*, const char*> opened[] = {{tbl_fs, "QARFS.DBF"},
                                                       {tbl_fd, "QARFD.DBF"},
                                                       {tbl_fe, "QARFE.DBF"},
                                                       {tbl_ff, "QARFF.DBF"}};
  for (const auto& [t, file] : opened) {
    // Has to stop the test on null, since the next line reads through the pointer.
    ASSERT_NE(t, nullptr) << file;
    EXPECT_EQ(std::string(t->file_name), dir.at(file));
  }
  ASSERT_TRUE(dbf_read_record(tbl_fe, 1));
  db_close_all();
  EXPECT_EQ(tbl_fs, nullptr);
  EXPECT_EQ(tbl_ff, nullptr);
}

TEST_F(DbOpenAll, MissingTableStopsTheOpening) {
  const struct {
    const char* missing;
    test_table test_database::*table;
    // db_open_all leaves the tables before the failing one open, so this is also the failing
    // table's place in the opening order, from 0.
    int opened;  // tables left open before it
  } cases[] = {{"QARFS.DBF", &test_database::fs, 0},
               {"QARFD.DBF", &test_database::fd, 1},
               {"QARFE.DBF", &test_database::fe, 2},
               {"QARFF.DBF", &test_database::ff, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.missing);
    temp_dir here;
    test_database d = db;
    // Every table after the missing one is missing too: only the first
    // gives a message.
    bool after = false;
    // `after` turns true at the missing table and stays true. For QARFE.DBF, FS and FD are written
    // and FE and FF left out, so two tables open and the message names FE.
    for (const auto& l : LAYOUTS) {
      after = after || l.table == c.table;
      (d.*l.table).omit = after;
    }
    base_text base(write_database(here, d).c_str());
    channel_capture out;
    EXPECT_FALSE(db_open_all(base.p, true));
    EXPECT_EQ(out.text(),
              "error: cannot open database file " + here.at(c.missing) + "\n");
    // Copies of the globals, so they must be taken after the opening. db_open_all sets the globals
    // to null before it starts, which is why the tables it did not reach compare as null.
    dbf_table* handles[] = {tbl_fs, tbl_fd, tbl_fe, tbl_ff};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(handles[i] != nullptr, i < c.opened) << "table " << i;
    }
    // The next round's db_open_all overwrites the handles without closing them, so the tables
    // still open must be closed here.
    db_close_all();
  }
}

TEST_F(DbOpenAll, DamagedTableIsReportedAndClosed) {
  const struct {
    const char* file;
    test_table test_database::*table;
    int opened;
  } cases[] = {{"QARFS.DBF", &test_database::fs, 0},
               {"QARFD.DBF", &test_database::fd, 1},
               {"QARFE.DBF", &test_database::fe, 2},
               {"QARFF.DBF", &test_database::ff, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    temp_dir here;
    test_database d = db;
    test_table& t = d.*c.table;
    // One byte short of the right header length, with the field descriptors left as they were.
    t.header_length = static_cast<uint16_t>(32 * t.columns.size() + 33);
    base_text base(write_database(here, d).c_str());
    {
      // The inner block ends this capture before the second one starts, so the message expected
      // here cannot show up in the later check for no output.
      channel_capture out;
      EXPECT_FALSE(db_open_all(base.p, true));
      EXPECT_EQ(out.text(), "error: internal structure database file " +
                                here.at(c.file) + " incorrect\n");
      dbf_table* handles[] = {tbl_fs, tbl_fd, tbl_fe, tbl_ff};
      for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(handles[i] != nullptr, i < c.opened) << "table " << i;
      }
      db_close_all();
    }
    // Without the check the damaged table opens.
    channel_capture out;
    // The same files are opened again with `verify` false. This shows that the refusal above comes
    // from the layout check and not from dbf_open.
    EXPECT_TRUE(db_open_all(base.p, false));
    EXPECT_EQ(out.text(), "");
    db_close_all();
  }
}

// With the files at 0444 and the directory at 0555, opening must do without write access to the
// tables and without creating a file beside them.
TEST_F(DbOpenAll, ReadOnlyDatabaseOpens) {
  std::string base_path = write_database(dir, db);
  for (const char* suffix : {"FS.DBF", "FD.DBF", "FE.DBF", "FF.DBF"}) {
    ASSERT_EQ(chmod((base_path + suffix).c_str(), 0444), 0);
  }
  ASSERT_EQ(chmod(dir.path.c_str(), 0555), 0);
  base_text base(base_path.c_str());
  channel_capture out;
  // An EXPECT, so that a failure still goes on to the chmod below.
  EXPECT_TRUE(db_open_all(base.p, true));
  EXPECT_EQ(out.text(), "");
  chmod(dir.path.c_str(), 0755);  // so that the guard can remove it
}

// The example at the top of the builder's header gives a database that
// opens, with the values it was given.
TEST_F(DbOpenAll, BuilderHeaderExampleOpens) {
  test_database example = make_database({
      .fs = {{"FOO", 1}, {"BAR", 2, 0}},
      .fd = {{1, 120}, {1, 7}},
      .fe = {{"E", 2, 1, 33}},
      .ff = {{"MAIN.C", "\\SRC\\", "C"}},
  });
  base_text base(write_database(dir, example).c_str());
  channel_capture out;
  ASSERT_TRUE(db_open_all(base.p, true));
  // Has room for the widest field read here, the 255 characters of PATH and a NUL.
  char text[300];
  int32_t n = 0;
  // Record numbers start at 1, so 2 is the second row of `.fs`, BAR, the one whose STATUS is given
  // as 0.
  ASSERT_TRUE(dbf_read_record(tbl_fs, 2));
  ASSERT_TRUE(dbf_get_field(tbl_fs, "NAME", text, sizeof text));
  EXPECT_STREQ(text, "BAR");
  ASSERT_TRUE(dbf_get_field(tbl_fs, "STATUS", &n, sizeof n));
  EXPECT_EQ(n, 0);
  ASSERT_TRUE(dbf_read_record(tbl_fd, 1));
  ASSERT_TRUE(dbf_get_field(tbl_fd, "LINE", &n, sizeof n));
  EXPECT_EQ(n, 120);
  ASSERT_TRUE(dbf_read_record(tbl_fe, 1));
  ASSERT_TRUE(dbf_get_field(tbl_fe, "TYPE", text, sizeof text));
  EXPECT_STREQ(text, "E");
  ASSERT_TRUE(dbf_read_record(tbl_ff, 1));
  ASSERT_TRUE(dbf_get_field(tbl_ff, "PATH", text, sizeof text));
  // The backslashes come back as stored; only base paths have theirs turned into slashes.
  EXPECT_STREQ(text, "\\SRC\\");
  ASSERT_TRUE(dbf_get_field(tbl_ff, "DRIVE", text, sizeof text));
  EXPECT_STREQ(text, "C");
  EXPECT_EQ(out.text(), "");
}

TEST(DbCloseAll, NothingOpenIsHarmless) {
  // Starts from null handles whatever ran before, so the first call has nothing to close. The
  // second call shows that closing leaves a state that can be closed again.
  tbl_fs = tbl_fd = tbl_fe = tbl_ff = nullptr;
  db_close_all();
  db_close_all();
  EXPECT_EQ(tbl_fs, nullptr);
}

// For FS and FF the size is that of the widest field and a NUL: NAME gives 80 + 1 and FNAME 255 +
// 1. The widest field of FD and FE has only 5 characters, yet 50 is expected for both.
TEST(DbfOpen, ValueSizeOfTheFourLayouts) {
  temp_dir dir;
  test_database db = make_database();
  const struct {
    test_table* table;
    uint16_t want;
  } cases[] = {{&db.fs, 81}, {&db.fd, 50}, {&db.fe, 50}, {&db.ff, 256}};
  for (const auto& c : cases) {
    SCOPED_TRACE("value size " + std::to_string(c.want));
    dbf_table* o = dbf_open(write_table(dir, "T.DBF", *c.table).c_str());
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->value_size, c.want);
    dbf_close(o);
  }
}

// Differs from db_table_path_of where the base ends in a slash or backslash: "QAR" is added first,
// so "/tmp/db/" keeps its directory, while "D:\X\" in the test of that function falls back to the
// default name. An empty base gets no "QAR" and gives the default name here too.
TEST(TableFileName, FollowsTheLookupToolsRule) {
  const struct {
    const char* base;
    const char* want;
  } cases[] = {
      {"", "QARFS.DBF"},
      {"C:\\DB\\QAR", "C:/DB/QARFS.DBF"},
      {"C:\\DB\\PROJECT.X", "C:/DB/PROJECFS.DBF"},
      {"C:PROJ", "C:PROJFS.DBF"},
      {"C:\\A.B\\PROJ", "C:/A.B/PROJFS.DBF"},
      {"C:", "QARFS.DBF"},
      {"C:/DB/.X", "QARFS.DBF"},
      {"/tmp/db/", "/tmp/db/QARFS.DBF"},
      {"/tmp/db\\", "/tmp/db/QARFS.DBF"},
      {"/tmp/db/abcdef", "/tmp/db/abcdefFS.DBF"},
      {"db/abcdefg", "db/abcdefFS.DBF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.base);
    EXPECT_EQ(table_file_name(c.base, "QARFS.DBF", "FS.DBF"), c.want);
  }
}

}  // namespace
