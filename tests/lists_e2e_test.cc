// tests/lists_e2e_test.cc: the three lists run as a whole: the source file
// list (-F), the cross-reference list (-R) and the contents list (-D), each
// with what it skips, where it stops, and when it raises the status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_db.h"

namespace {

// NAME of an FS record that the contents list leaves out. contents() leaves its STATUS at 1, so
// bit 0 is set and the name alone can keep it off the list.
const std::string PSEUDO = "<possible error - check source>";
// A PATH of exactly this text, letter case included, marks a user defined name. -F and -R skip
// such a record, while -D still compares it, with no drive in front.
const std::string USER_DEFINED = "user defined name";

// One run of the program on one database. The tables below fill the fields by position, so a field
// added in the middle shifts every initialiser.
struct list_case {
  const char* name;
  // A built database and not mere rows, so that SourceFiles can falsify a header count or set a
  // deletion flag after the build.
  test_database db;
  std::vector<std::string> args;
  std::string out;
  // In these tables 101 goes with at least one printed line and 100 with none, whatever the cause:
  // an empty table, an unknown item or a broken link ahead of the first line.
  int status;
};

// Checks output, error text and status of each case with EXPECT, so a wrong case does not hide the
// results of the later ones.
void run_cases(const std::vector<list_case>& cases) {
  for (const list_case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a directory of its own, so no table left by one run can be read by the next.
    temp_dir dir;
    run_result r = run_on_database(dir, c.db, c.args);
    EXPECT_EQ(r.out, c.out);
    // A broken link or a short table is not reported here either: the list just ends.
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, c.status);
  }
}

test_database db_of(const db_rows& rows) { return make_database(rows); }

// Source files of every kind that the list treats apart.
db_rows source_files() {
  // Nine records, of which -F prints eight: only MACRO has the exact marker in PATH. B.C differs
  // from the marker in case and so counts as a path. MAIN.C stands twice and is printed twice.
  return {.ff = {
              {"MAIN.C", "\\SRC\\", "C"},
              {"MACRO", USER_DEFINED, "C"},
              {"UTIL.C", "/SRC//LIB/", "D"},
              {"", "\\EMPTY\\", "C"},
              {"\\SEAM.C", "\\SRC\\", "C"},
              {"SUB/X.C", "\\SRC\\", "C"},
              {"A.C", "\\SRC\\", ""},
              {"B.C", "User Defined Name", "C"},
              {"MAIN.C", "\\SRC\\", "C"},
          }};
}

// The cross-reference database. FS 1 FOO and FS 3 ALIAS share the
// definition FD 1; FS 2 BAR has FD 2. FD 1 lies in C:\SRC\MAIN.C, FD 2 in
// D:\LIB\UTIL.C, FD 3 in a user defined name.
db_rows xrefs(std::vector<fe_row> fe) {
  // No FS record links to FD 3, so only an FE.ID_D can lead to the user defined name.
  return {.fs = {{"FOO", 1}, {"BAR", 2}, {"ALIAS", 1}},
          .fd = {{1, 10}, {2, 20}, {3, 30}},
          .fe = std::move(fe),
          .ff = {{"MAIN.C", "\\SRC\\", "C"},
                 {"UTIL.C", "\\LIB\\", "D"},
                 {"MACROS", USER_DEFINED, "C"}}};
}

// Each row holds TYPE, the FD record that gives the file, the FS record referred to, and the line.
// For -RFOO the output order is 33, 66, 55 and not 33, 55, 66, because both references of FS 1
// come before the one of FS 3.
const std::vector<fe_row> SOME_REFS = {
    {"E", 2, 1, 33},  // FOO in UTIL.C
    {"E", 1, 2, 44},  // BAR in MAIN.C
    {"E", 1, 3, 55},  // ALIAS in MAIN.C
    {"E", 1, 1, 66},  // FOO in MAIN.C
};

}  // namespace

TEST(ListsE2e, SourceFiles) {
  // In record order; FNAME as stored, the seam and its slash included.
  const std::string all_files =
      "C:\\SRC\\MAIN.C\n"
      "D:\\SRC\\LIB\\UTIL.C\n"
      "C:\\EMPTY\\\n"
      "C:\\SRC\\\\SEAM.C\n"
      "C:\\SRC\\SUB/X.C\n"
      ":\\SRC\\A.C\n"
      "C:User Defined NameB.C\n"
      "C:\\SRC\\MAIN.C\n";
  // The rows end at record 9, so reading the tenth fails; the lines already printed stand and the
  // status stays 101.
  test_database short_table = db_of(source_files());
  short_table.ff.record_count = 12;  // three records more than the file holds
  test_database counted = db_of(source_files());
  // The limit counts records, not lines: the second record is a user defined name, so three
  // records give two lines.
  counted.ff.record_count = 3;
  test_database deleted = db_of({.ff = {{"A.C"}, {"B.C"}}});
  deleted.ff.rows[0].deletion_flag = '*';
  // clang-format off
  run_cases({
      {"every kind of record", db_of(source_files()), {"-F"}, all_files, 101},
      {"a pattern beside -F is not used", db_of(source_files()), {"-F", "NOTHING"},
       all_files, 101},
      {"a record that cannot be read ends the list silently", short_table, {"-F"},
       all_files, 101},
      {"the record count of the header bounds the list", counted, {"-F"},
       "C:\\SRC\\MAIN.C\nD:\\SRC\\LIB\\UTIL.C\n", 101},
      {"a record marked deleted is listed like any other", deleted, {"-F"},
       "C:\\A.C\nC:\\B.C\n", 101},
      {"an empty FF table", db_of({}), {"-F"}, "", 100},
      {"only user defined names",
       db_of({.ff = {{"A", USER_DEFINED, "C"}, {"B", USER_DEFINED, ""}}}), {"-F"}, "", 100},
      {"-F comes before -R and -D", db_of(source_files()), {"-RFOO", "-Dx", "-F"},
       all_files, 101},
  });
  // clang-format on
}

TEST(ListsE2e, CrossReferences) {
  // clang-format off
  run_cases({
      {"references of all FS records that share the definition, by FS record",
       db_of(xrefs(SOME_REFS)), {"-RFOO"},
       "D:\\LIB\\UTIL.C\t33\nC:\\SRC\\MAIN.C\t66\nC:\\SRC\\MAIN.C\t55\n", 101},
      {"the search by ID_D starts again at record 1", db_of(xrefs(SOME_REFS)),
       {"-RALIAS"},
       "D:\\LIB\\UTIL.C\t33\nC:\\SRC\\MAIN.C\t66\nC:\\SRC\\MAIN.C\t55\n", 101},
      {"the item is upper-cased", db_of(xrefs(SOME_REFS)), {"-Rbar"},
       "C:\\SRC\\MAIN.C\t44\n", 101},
      {"quotes around the item", db_of(xrefs(SOME_REFS)), {"-R\"bar\""},
       "C:\\SRC\\MAIN.C\t44\n", 101},
      {"an item that no FS record bears", db_of(xrefs(SOME_REFS)), {"-RNONE"}, "", 100},
      {"an item without references", db_of(xrefs({{"E", 1, 2, 44}})), {"-RFOO"}, "", 100},
      {"only TYPE 'E' is listed",
       db_of(xrefs({{"e", 1, 1, 1}, {"", 1, 1, 2}, {"X", 1, 1, 3}, {"E", 1, 1, 4}})),
       {"-RFOO"}, "C:\\SRC\\MAIN.C\t4\n", 101},
      {"a reference in a user defined name is skipped",
       db_of(xrefs({{"E", 3, 1, 1}, {"E", 1, 1, 2}})), {"-RFOO"},
       "C:\\SRC\\MAIN.C\t2\n", 101},
      {"an FE.ID_D that cannot be followed ends the whole list",
       db_of(xrefs({{"E", 1, 1, 1}, {"E", 9, 1, 2}, {"E", 2, 1, 3}, {"E", 1, 3, 4}})),
       {"-RFOO"}, "C:\\SRC\\MAIN.C\t1\n", 101},
      {"an unreadable link before any line leaves 100",
       db_of(xrefs({{"E", 0, 1, 1}, {"E", 1, 1, 2}})), {"-RFOO"}, "", 100},
      {"an FD.ID_SRC that cannot be followed ends the whole list",
       db_of({.fs = {{"FOO", 1}},
              .fd = {{1, 10}, {7, 20}},
              .fe = {{"E", 1, 1, 1}, {"E", 2, 1, 2}, {"E", 1, 1, 3}},
              .ff = {{"MAIN.C", "\\SRC\\", "C"}}}),
       {"-RFOO"}, "C:\\SRC\\MAIN.C\t1\n", 101},
      {"an empty -R looks for an empty NAME",
       db_of({.fs = {{"FOO", 1}, {"", 1}},
              .fd = {{1, 10}},
              .fe = {{"E", 1, 1, 5}, {"E", 1, 2, 6}},
              .ff = {{"MAIN.C", "\\SRC\\", "C"}}}),
       {"-R"}, "C:\\SRC\\MAIN.C\t5\nC:\\SRC\\MAIN.C\t6\n", 101},
      {"an empty -R without an empty NAME", db_of(xrefs(SOME_REFS)), {"-R"}, "", 100},
      {"the location is normalised, FNAME is not, the line is FE.LINE in full",
       db_of({.fs = {{"FOO", 1}},
              .fd = {{1, 10}},
              .fe = {{"E", 1, 1, 65636}},
              .ff = {{"SUB//X.C", "/SRC//", "c"}}}),
       {"-RFOO"}, "c:\\SRC\\SUB//X.C\t65636\n", 101},
      {"-R comes before -D", db_of(xrefs(SOME_REFS)), {"-Rbar", "-DC:\\SRC\\MAIN.C"},
       "", 100},
  });
  // clang-format on
}

// Definitions in three files: FF 1 C:\SRC\MAIN.C, FF 2 the same name again,
// FF 3 C:\SRC\LIB\UTIL.C (stored with slashes), FF 4 a user defined name.
db_rows contents() {
  // The third column is STATUS, and -D asks for bit 0: ALIAS with 3 passes, HIDDEN with 2 does
  // not. DUP is defined in the second MAIN.C record; its absence from the expected list shows that
  // only the first FF record with the wanted name is followed.
  return {.fs = {{"FOO", 1, 1},
                 {"ALIAS", 1, 3},
                 {"HIDDEN", 2, 2},
                 {PSEUDO, 2, 1},
                 {"BAR", 2, 1},
                 {"DUP", 3, 1},
                 {"UTIL", 4, 1},
                 {"MAC", 5, 1},
                 {"HIGH", 6, 1}},
          .fd = {{1, 10}, {1, 20}, {2, 30}, {3, 40}, {4, 50}, {1, 65546}},
          .ff = {{"MAIN.C", "\\SRC\\", "C"},
                 {"MAIN.C", "\\SRC\\", "C"},
                 {"UTIL.C", "/SRC//LIB/", "C"},
                 {"MACROS", USER_DEFINED, "C"}}};
}

// The name given with -D is folded in case but not normalised, so C:/SRC/MAIN.C finds nothing. On
// the stored side PATH is normalised and FNAME is not, so a slash in the argument matches only
// where FNAME holds one.
TEST(ListsE2e, Contents) {
  // FD 1 gives FOO and ALIAS, FD 2 only BAR, and FD 6 gives HIGH. 65546 is 65536 + 10, so a line
  // cut to 16 bits would show up as another 10.
  const std::string main_c = "FOO\t10\nALIAS\t10\nBAR\t20\nHIGH\t65546\n";
  // clang-format off
  run_cases({
      {"items in FD order, then FS order; bit 0 and the pseudo item",
       db_of(contents()), {"-DC:\\SRC\\MAIN.C"}, main_c, 101},
      {"the name is matched without regard to case", db_of(contents()),
       {"-Dc:\\src\\main.c"}, main_c, 101},
      {"a name with slashes does not match", db_of(contents()), {"-DC:/SRC/MAIN.C"},
       "", 100},
      {"the stored side is normalised", db_of(contents()), {"-Dc:\\src\\lib\\util.c"},
       "UTIL\t40\n", 101},
      {"a user defined name is compared like a file", db_of(contents()),
       {"-DUSER DEFINED NAMEmacros"}, "MAC\t50\n", 101},
      {"an unknown file", db_of(contents()), {"-DC:\\SRC\\NONE.C"}, "", 100},
      {"an empty -D", db_of(contents()), {"-D"}, "", 100},
      {"a file whose items all have bit 0 clear",
       db_of({.fs = {{"A", 1, 2}, {"B", 1, 0}}, .fd = {{1, 1}}, .ff = {{"X.C"}}}),
       {"-DC:\\X.C"}, "", 100},
      {"a file without definitions",
       db_of({.fs = {{"A", 1}}, .fd = {{2, 1}}, .ff = {{"X.C"}, {"Y.C"}}}),
       {"-DC:\\X.C"}, "", 100},
      {"a definition that no FS record names",
       db_of({.fs = {{"A", 2}}, .fd = {{1, 1}, {1, 2}}, .ff = {{"X.C"}}}),
       {"-DC:\\X.C"}, "A\t2\n", 101},
      {"FNAME is compared as stored, its slash kept",
       db_of({.fs = {{"A", 1}}, .fd = {{1, 7}}, .ff = {{"SUB/A.C", "\\SRC\\", "C"}}}),
       {"-Dc:\\src\\sub/a.c"}, "A\t7\n", 101},
      {"an empty FNAME: the location alone is the name",
       db_of({.fs = {{"A", 1}}, .fd = {{1, 7}}, .ff = {{"", "\\SRC\\", "C"}}}),
       {"-DC:\\SRC\\"}, "A\t7\n", 101},
      {"a name shorter than the stored FNAME",
       db_of({.fs = {{"A", 1}}, .fd = {{1, 7}}, .ff = {{"LONGNAME.C"}}}),
       {"-DE.C"}, "", 100},
  });
  // clang-format on
}
