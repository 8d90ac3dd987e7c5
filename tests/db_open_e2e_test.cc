// tests/db_open_e2e_test.cc: opening the database as a whole: the four file
// names that MOLKBASE and -f give, the first table that is missing, each
// kind of damaged layout, and a database that may only be read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e_db.h"

namespace {

// The second line of every failing open here. Both helpers below append it to their own message,
// so one exact comparison checks both lines, their order and that nothing follows them.
const std::string OPEN_FAILED = "error opening database\n";

std::string cannot_open(const std::string& file) {
  return "error: cannot open database file " + file + "\n" + OPEN_FAILED;
}

// Expected when a table can be read but its header or field descriptors differ from the fixed
// layout. cannot_open() is for a table that is absent, is no regular file or ends before its
// header does.
std::string incorrect(const std::string& file) {
  return "error: internal structure database file " + file + " incorrect\n" +
         OPEN_FAILED;
}

// The smallest database that gives a hit. The drive C, the directory \SRC\, the name MAIN.C and
// the 120 of these rows come back as C:\SRC\MAIN.C(120) in FOO_LINE, so a run that prints FOO_LINE
// has read the fs, fd and ff rows.
db_rows one_foo() {
  return {
      .fs = {{"FOO", 1}}, .fd = {{1, 120}}, .ff = {{"MAIN.C", "\\SRC\\", "C"}}};
}
const std::string FOO_LINE = "FOO: C:\\SRC\\MAIN.C(120)\n";

}  // namespace

TEST(DbOpenE2e, FileNamesFromTheBase) {
  temp_dir empty;  // the working directory: no table in it
  using env_list = std::vector<std::pair<std::string, std::string>>;
  // clang-format off
  const struct {
    const char* name;
    // The child gets only the variables listed here beside a fixed few, so an empty list really
    // means a run without MOLKBASE, whatever the shell of the tester has set.
    env_list env;
    std::vector<std::string> args;
    // The FS table as molk spells it in its message, with backslashes turned into slashes.
    // C:\DB\PROJECT.X loses .X, PROJECT is cut to PROJEC, and FS.DBF is appended:
    // C:/DB/PROJECFS.DBF.
    std::string fs_file;
  } cases[] = {
      {"no base", {}, {"FOO"}, "QARFS.DBF"},
      {"a directory and QAR", {{"MOLKBASE", "C:\\DB\\QAR"}}, {"FOO"}, "C:/DB/QARFS.DBF"},
      {"the name cut to 6, the extension dropped", {{"MOLKBASE", "C:\\DB\\PROJECT.X"}},
       {"FOO"}, "C:/DB/PROJECFS.DBF"},
      {"a drive without a directory", {{"MOLKBASE", "C:PROJ"}}, {"FOO"}, "C:PROJFS.DBF"},
      {"a dot in the directory", {{"MOLKBASE", "C:\\A.B\\PROJ"}}, {"FOO"},
       "C:/A.B/PROJFS.DBF"},
      {"a drive only", {{"MOLKBASE", "C:"}}, {"FOO"}, "QARFS.DBF"},
      {"an empty name part", {{"MOLKBASE", "C:/DB/.X"}}, {"FOO"}, "QARFS.DBF"},
      {"an empty MOLKBASE", {{"MOLKBASE", ""}}, {"FOO"}, "QARFS.DBF"},
      {"a name of exactly 6", {{"MOLKBASE", "ABCDEF"}}, {"FOO"}, "ABCDEFFS.DBF"},
      {"a name of 7", {{"MOLKBASE", "ABCDEFG"}}, {"FOO"}, "ABCDEFFS.DBF"},
      {"a trailing backslash gets QAR", {{"MOLKBASE", "C:\\DB\\"}}, {"FOO"},
       "C:/DB/QARFS.DBF"},
      {"a trailing slash gets QAR", {{"MOLKBASE", "db/"}}, {"FOO"}, "db/QARFS.DBF"},
      {"-f in place of MOLKBASE", {{"MOLKBASE", "ENV"}}, {"-fOPT", "FOO"}, "OPTFS.DBF"},
      {"an empty -f keeps MOLKBASE", {{"MOLKBASE", "ENV"}}, {"-f", "FOO"}, "ENVFS.DBF"},
      {"the last -f wins", {}, {"-fFIRST", "-fLAST\\", "FOO"}, "LAST/QARFS.DBF"},
      {"-F needs the database too", {{"MOLKBASE", "X:\\Y\\Z"}}, {"-F"}, "X:/Y/ZFS.DBF"},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // None of these bases has tables, so each run stops at FS and the name in the message shows
    // how the base was resolved. The empty working directory matters for relative names: a
    // QARFS.DBF lying where the tests were started would otherwise be found.
    run_result r = run_molk(c.args, {.env = c.env, .cwd = empty.path});
    EXPECT_EQ(r.out, cannot_open(c.fs_file));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 100);
  }
}

TEST(DbOpenE2e, TablesFoundThroughTheBase) {
  temp_dir dir;
  // The tables are stored under the shortened name PROJEC, while the cases below ask for PROJECT.
  // They are found only if molk cuts the name to six characters. The QAR set serves the cases that
  // give no name.
  write_database(dir, make_database(one_foo()), "PROJEC");
  write_database(dir, make_database(one_foo()), "QAR");
  std::string dos_dir = dir.path;
  // Gives the host's path in DOS spelling. The case built from it succeeds only if molk turns the
  // backslashes back into separators before it opens the files.
  for (char& ch : dos_dir) {
    ch = ch == '/' ? '\\' : ch;
  }
  const struct {
    const char* name;
    std::string base;
  } cases[] = {
      {"a long name with an extension", dir.at("PROJECT.DBF")},
      {"backslashes in the directory", dos_dir + "\\PROJECT"},
      {"a directory with a separator at its end", dir.path + "/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The value follows -f in the same argument. For PROJECT.DBF the extension goes first and then
    // the seventh letter, which leaves PROJEC; for the directory with a slash at its end, QAR is
    // added.
    run_result r = run_molk({"-f" + c.base, "FOO"});
    EXPECT_EQ(r.out, FOO_LINE);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 101);
  }
  // With no base the tables of the working directory.
  run_result r = run_molk({"FOO"}, {.cwd = dir.path});
  EXPECT_EQ(r.out, FOO_LINE);
  EXPECT_EQ(r.status, 101);
}

TEST(DbOpenE2e, OnlyTheFirstMissingTableIsReported) {
  // clang-format off
  const struct {
    const char* name;
    // Pointers to members let a case list the tables to leave out as plain data; the loop below
    // applies each one to a fresh database.
    std::vector<test_table test_database::*> omitted;
    const char* suffix;
  } cases[] = {
      {"FS", {&test_database::fs, &test_database::fd, &test_database::fe,
              &test_database::ff}, "FS.DBF"},
      {"FD", {&test_database::fd}, "FD.DBF"},
      {"FE and FF", {&test_database::fe, &test_database::ff}, "FE.DBF"},
      {"FF", {&test_database::ff}, "FF.DBF"},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test_database db = make_database(one_foo());
    for (auto table : c.omitted) {
      (db.*table).omit = true;
    }
    temp_dir dir;
    run_result r = run_on_database(dir, db, {"FOO"});
    // The exact match on one message shows that opening stops at the first failure. The order is
    // FS, FD, FE, FF: with FE and FF both absent only FE is named. QAR is the base under which
    // run_on_database() stores the tables here.
    EXPECT_EQ(r.out, cannot_open(dir.at("QAR") + c.suffix));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 100);
  }
}

TEST(DbOpenE2e, DamagedLayouts) {
  using damage = void (*)(test_database&);
  // clang-format off
  const struct {
    const char* name;
    // Changes a fresh, valid database before it is written, so the table reported can only be the
    // one damaged here. The lambdas must stay without captures, or they no longer convert to this
    // function pointer.
    damage apply;
    // In the last case the byte changed is at 32 + 10 = 42: the descriptors start after the
    // 32-byte file header, and offset 10 in the first one is the 11th byte of its name.
    const char* suffix;  // the table reported; none: the database opens
    // True when the whole header can be read but does not match: FS with 32 * 4 + 33 = 161 bytes
    // is one short of 162. False when the file is cut within it: 40 bytes end 8 bytes into the
    // first descriptor, and 10 bytes end inside the file header. It has no effect when suffix is
    // null.
    bool layout;         // the layout message, else the cannot-open one
  } cases[] = {
      {"a header one byte short of the layout",
       [](test_database& db) { db.fs.header_length = 32 * 4 + 33; }, "FS.DBF", true},
      {"a header one byte longer",
       [](test_database& db) { db.fd.header_length = 32 * 3 + 35; }, "FD.DBF", true},
      {"another record length",
       [](test_database& db) { db.fe.record_length = 18; }, "FE.DBF", true},
      {"a field name filled with blanks",
       [](test_database& db) { table_column(db.fe, "TYPE").name = "TYPE      "; },
       "FE.DBF", true},
      {"fields in another order", [](test_database& db) { move_column(db.ff, 0, 1); },
       "FF.DBF", true},
      {"one field more",
       [](test_database& db) { add_column(db.fd, {"EXTRA", 'N', 5, 0}); }, "FD.DBF", true},
      {"one field less",
       [](test_database& db) {
         // The column and its value in each row go together, so rows and columns still agree and
         // the number of fields is what differs from the layout.
         db.fs.columns.pop_back();
         for (dbf_row& row : db.fs.rows) {
           row.values.pop_back();
         }
       },
       "FS.DBF", true},
      {"a field of another length",
       [](test_database& db) { table_column(db.ff, "SIZE").length = 8; }, "FF.DBF", true},
      {"a field of another type",
       [](test_database& db) { table_column(db.fe, "LINE").type = 'C'; }, "FE.DBF", true},
      {"a field with decimals",
       [](test_database& db) { table_column(db.fs, "NAME").decimals = 1; }, "FS.DBF", true},
      {"a field read by nobody must still match",
       [](test_database& db) { table_column(db.ff, "FLAG").name = "FLAGS"; }, "FF.DBF", true},
      {"the file ends inside a descriptor",
       [](test_database& db) { db.fd.cut_to = 40; }, "FD.DBF", false},
      {"the file ends inside the header",
       [](test_database& db) { db.ff.cut_to = 10; }, "FF.DBF", false},
      {"an empty file", [](test_database& db) { db.fe.cut_to = 0; }, "FE.DBF", false},
      {"the 11th byte of a field name is not compared",
       [](test_database& db) { db.fs.set_bytes.push_back({32 + 10, 'X'}); }, nullptr, false},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test_database db = make_database(one_foo());
    c.apply(db);
    temp_dir dir;
    run_result r = run_on_database(dir, db, {"FOO"});
    if (c.suffix == nullptr) {
      // The full answer, not just a successful open, shows that the changed byte does not disturb
      // the reading of the rows either.
      EXPECT_EQ(r.out, FOO_LINE);
      EXPECT_EQ(r.status, 101);
    } else {
      std::string file = dir.at("QAR") + c.suffix;
      EXPECT_EQ(r.out, c.layout ? incorrect(file) : cannot_open(file));
      EXPECT_EQ(r.status, 100);
    }
    EXPECT_EQ(r.err, "");
  }
}

// Run as nobody, so that the modes hold even when the tests run as root:
// the lock that keeps a replacing molkdb out and the check for a
// replacement left halfway need neither write permission nor a file.
TEST(DbOpenE2e, ReadOnlyDatabaseOpens) {
  if (windows_target() && geteuid() == 0) {
    GTEST_SKIP() << "wine runs only as the owner of its prefix, so not as "
                    "nobody, and as root it writes to read-only files";
  }
  temp_dir dir;
  std::string base = write_database(dir, make_database(one_foo()));
  for (const char* suffix : {"FS.DBF", "FD.DBF", "FE.DBF", "FF.DBF"}) {
    // Mode 0444 still lets nobody read the tables, so a failure below would mean that molk asked
    // for more than reading.
    ASSERT_EQ(chmod((base + suffix).c_str(), 0444), 0);
  }
  // Without write permission on the directory no file can be created beside the tables, so a run
  // that needed a lock file there would fail. Mode 0555 keeps the search permission that nobody
  // needs to reach the tables.
  ASSERT_EQ(chmod(dir.path.c_str(), 0555), 0);
  const struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {{{"FOO"}, FOO_LINE},
               {{"-b", "FOO"}, "C:\\SRC\\MAIN.C 120\n"},
               {{"-F"}, "C:\\SRC\\MAIN.C\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    // The switch to nobody happens only when the tests run as root, whom file modes do not stop.
    // For an ordinary user the modes above already bind the owner.
    run_result r =
        run_molk(c.args, {.env = {{"MOLKBASE", base}}, .unprivileged = true});
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 101);
  }
  // Nor does it for a database that is being replaced.
  ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
  // The journal beside the FS table is what marks a replacement left halfway. Creating it needs a
  // writable directory, hence the mode change before it; the change after it makes the refusal
  // happen under the same read-only conditions as the runs above.
  ASSERT_TRUE(write_file(base + "FS.DBF.journal", ".tmp1\n"));
  ASSERT_EQ(chmod(dir.path.c_str(), 0555), 0);
  run_result r =
      run_molk({"FOO"}, {.env = {{"MOLKBASE", base}}, .unprivileged = true});
  EXPECT_EQ(r.out, "error: database file " + base +
                       "FS.DBF is being replaced\n" + OPEN_FAILED);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 100);
  // Entries can be removed from a directory only while it is writable, so the mode is restored
  // before dir goes out of scope.
  chmod(dir.path.c_str(), 0755);
}

// A FIFO, a device or a folder in a table's place is no table: it cannot be
// opened, as a missing table cannot, and the refusal does not wait for a
// FIFO's writer (the run is killed, and fails, after REFUSAL_MS; a Windows
// program is given the time that wine takes to start it too).
TEST(DbOpenE2e, NonRegularTableIsRefusedAtOnce) {
  const int REFUSAL_MS = windows_target() ? 10000 : 1000;
  const struct {
    const char* name;
    // Returns 0 on success, as the system calls do. Opening a FIFO for reading normally blocks
    // until a writer comes, and /dev/zero opens at once and never ends, so neither a plain open
    // nor a wait for the end of the file would do.
    int (*make)(const char* path);
  } kinds[] = {
      {"a FIFO", [](const char* p) { return mkfifo(p, 0644); }},
      {"a link to /dev/zero",
       [](const char* p) { return symlink("/dev/zero", p); }},
      {"a folder", [](const char* p) { return mkdir(p, 0755); }},
  };
  for (const auto& k : kinds) {
    for (const char* suffix : {"FS.DBF", "FD.DBF", "FE.DBF", "FF.DBF"}) {
      SCOPED_TRACE(std::string(k.name) + " as " + suffix);
      // A new directory for each pair of kind and suffix keeps the other three tables valid, so
      // the message can only name the replaced one.
      temp_dir dir;
      std::string base = write_database(dir, make_database(one_foo()));
      std::string table = base + suffix;
      // The real table has to go first: mkfifo, symlink and mkdir all fail on a path that exists.
      ASSERT_EQ(unlink(table.c_str()), 0);
      ASSERT_EQ(k.make(table.c_str()), 0);
      // A search and the file list of -F must both refuse, whichever of the four tables is
      // replaced.
      for (const std::vector<std::string>& args :
           {std::vector<std::string>{"FOO"}, {"-F"}}) {
        // A run that is still waiting at the limit gets SIGKILL and is reported as 128 + 9 = 137,
        // so the check for status 100 fails instead of the test hanging.
        run_result r = run_molk(
            args, {.env = {{"MOLKBASE", base}}, .timeout_ms = REFUSAL_MS});
        EXPECT_EQ(r.out, cannot_open(table));
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 100);
      }
    }
  }
}
