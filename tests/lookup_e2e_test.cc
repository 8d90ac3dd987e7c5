// tests/lookup_e2e_test.cc: the item lookup run as a whole: the plain
// report, the name lists, batch lines with their record filter and forms,
// the status 102 of a changed source, and editor mode with piped answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_db.h"

namespace {

// Each test builds small tables in memory, runs the lookup on them with a list of arguments, and
// compares the standard output, the standard error and the exit status with what is expected. Rows
// link by numbers counted from 1: an FS row leads to an FD row, which holds the line and leads to
// the FF row with the file's name. Tests that need only tables and arguments pass their cases to
// run_cases. The freshness and editor tests also work with files under a temp directory, which can
// stand for drive C, and the editor tests pipe in the answers.
const std::string PSEUDO = "<possible error - check source>";
// The question ends in a blank without a newline, so the echoed answer follows on the same line:
// an accepted edit reads as ASK_FOO + "Y\n" in the expected output.
const std::string ASK_FOO = "'FOO' found - edit? (Y[es] N[o] Q[uit]) ";

// FOO defined at line 120 of C:\SRC\MAIN.C.
db_rows one_foo() {
  // The links run FS "FOO" -> FD row 1 -> FF row 1. The report joins drive "C", a colon, "\SRC\"
  // and "MAIN.C", then puts the 120 of the FD row in parentheses.
  return {
      .fs = {{"FOO", 1}}, .fd = {{1, 120}}, .ff = {{"MAIN.C", "\\SRC\\", "C"}}};
}

// Two FS records named FOO: the first defined at MAIN.C(120), the second at
// UTIL.C(340).
db_rows two_foos() {
  // The two names are equal, so only the file and line in the output, or the record number with
  // -B, tell which record was reported.
  return {.fs = {{"FOO", 1}, {"FOO", 2}},
          .fd = {{1, 120}, {2, 340}},
          .ff = {{"MAIN.C", "\\SRC\\", "C"}, {"UTIL.C", "\\SRC\\", "C"}}};
}

// Gives the first status.size() FS rows the listed STATUS values and leaves later rows at their
// default. The list must not be longer than rows.fs. The rows are taken by value, so the caller's
// tables stay as they were.
db_rows with_status(db_rows rows, std::vector<int64_t> status) {
  for (size_t i = 0; i < status.size(); ++i) {
    rows.fs[i].status = status[i];
  }
  return rows;
}

// One run and its complete expected result. The output is compared as a whole, so an extra line
// fails a case just as a missing one does.
struct lookup_case {
  const char* name;
  db_rows rows;
  std::vector<std::string> args;
  std::string out;
  // 101 when the pattern matched an item, even if nothing was written for it, and 100 when it
  // matched none.
  int status;
};

// Runs each case on tables of its own and expects nothing on standard error, so a case that should
// write there can't use this helper. The checks are EXPECT ones: a failed case doesn't keep the
// later ones from running.
void run_cases(const std::vector<lookup_case>& cases) {
  for (const lookup_case& c : cases) {
    // Adds the case's name to the failure messages, which would otherwise all point at the same
    // three checks.
    SCOPED_TRACE(c.name);
    run_result r = run_on_rows(c.rows, c.args);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, c.status);
  }
}

}  // namespace

// The large line numbers catch a cut to 16 bits: 65656 is 65536 + 120 and would come out as 120,
// and 40000 would turn negative as a signed value. The substring case "*oo" also shows that the
// search passes over BAR between two matches and goes on.
TEST(LookupE2e, PlainReport) {
  // clang-format off
  run_cases({
      {"the worked example", one_foo(), {"FOO"}, "FOO: C:\\SRC\\MAIN.C(120)\n", 101},
      {"the pattern is upper-cased", one_foo(), {"foo"}, "FOO: C:\\SRC\\MAIN.C(120)\n", 101},
      {"an exact pattern reports only the first of two",
       two_foos(), {"FOO"}, "FOO: C:\\SRC\\MAIN.C(120)\n", 101},
      {"a prefix pattern reports both in record order",
       two_foos(), {"FO*"},
       "FOO: C:\\SRC\\MAIN.C(120)\nFOO: C:\\SRC\\UTIL.C(340)\n", 101},
      {"a substring pattern",
       {.fs = {{"XFOOY", 1}, {"BAR", 1}, {"FOO", 1}}, .fd = {{1, 7}}, .ff = {{"A.C"}}},
       {"*oo"}, "XFOOY: C:\\A.C(7)\nFOO: C:\\A.C(7)\n", 101},
      {"an exact pattern is not a prefix",
       {.fs = {{"FOOBAR", 1}}, .fd = {{1, 7}}, .ff = {{"A.C"}}},
       {"FOO"}, "'FOO' not found", 100},
      {"the -r number without -b is ignored", two_foos(), {"-r2", "FOO"},
       "FOO: C:\\SRC\\MAIN.C(120)\n", 101},
      {"options after the pattern are not read", two_foos(), {"FOO", "-a"},
       "FOO: C:\\SRC\\MAIN.C(120)\n", 101},
      {"LINE is written in full",
       {.fs = {{"FOO", 1}}, .fd = {{1, 65656}}, .ff = {{"MAIN.C", "\\SRC\\", "C"}}},
       {"FOO"}, "FOO: C:\\SRC\\MAIN.C(65656)\n", 101},
      {"LINE above 32767",
       {.fs = {{"FOO", 1}}, .fd = {{1, 40000}}, .ff = {{"MAIN.C", "\\SRC\\", "C"}}},
       {"FOO"}, "FOO: C:\\SRC\\MAIN.C(40000)\n", 101},
  });
  // clang-format on
}

// The name is put together from DRIVE, PATH and FNAME without adding a separator, as "user defined
// nameMACRO" shows. Runs of slashes and backslashes become one backslash, including one that
// arises where PATH meets FNAME: "\SRC\" and "\MAIN.C" give "\SRC\MAIN.C".
TEST(LookupE2e, FullFileName) {
  auto at = [](ff_row file) {
    return db_rows{.fs = {{"FOO", 1}}, .fd = {{1, 120}}, .ff = {file}};
  };
  // clang-format off
  run_cases({
      {"the doubled separator at the seam is removed",
       at({"\\MAIN.C", "\\SRC\\", "C"}),
       {"FOO"}, "FOO: C:\\SRC\\MAIN.C(120)\n", 101},
      {"slashes and runs of separators in PATH and FNAME",
       at({"SUB//X.C", "/SRC//LIB/", "D"}), {"FOO"},
       "FOO: D:\\SRC\\LIB\\SUB\\X.C(120)\n", 101},
      {"a user defined name has no drive",
       at({"MACRO", "user defined name", "C"}), {"FOO"},
       "FOO: user defined nameMACRO(120)\n", 101},
      {"a PATH that differs from the marker in case is a path",
       at({"MACRO", "User Defined Name", "C"}), {"FOO"},
       "FOO: C:User Defined NameMACRO(120)\n", 101},
      {"an empty DRIVE keeps its colon", at({"A.C", "\\SRC\\", ""}), {"FOO"},
       "FOO: :\\SRC\\A.C(120)\n", 101},
      {"letter case is kept", at({"main.c", "\\src\\", "c"}), {"FOO"},
       "FOO: c:\\src\\main.c(120)\n", 101},
  });
  // clang-format on
}

// Separates two outcomes. A pseudo item or an empty FNAME is skipped and the search goes on, while
// a link that can't be followed ends the whole lookup. In the FOO* case FOO2 leads to FD row 2,
// whose FF link 9 has no row, so FOO3 is not reported although its own links are good. Both
// outcomes keep status 101, because the pattern did match.
TEST(LookupE2e, PassedOverAndEnded) {
  // The first FOO leads to the file without a name, so an exact search that stopped at its first
  // match would print nothing. The expected UTIL.C line proves that a skipped item doesn't count
  // as the first.
  db_rows empty_fname_first = two_foos();
  empty_fname_first.ff[0].fname = "";
  db_rows pseudo_first = two_foos();
  // The links are stored numbers into FD, so inserting a row at the front of FS doesn't disturb
  // those of the two FOO rows. The pseudo item gets a valid link to row 1: its name alone can be
  // the reason for passing it over.
  pseudo_first.fs.insert(pseudo_first.fs.begin(), {PSEUDO, 1});
  // clang-format off
  run_cases({
      {"only the pseudo item matches: nothing, and no message",
       {.fs = {{PSEUDO, 1}}, .fd = {{1, 5}}, .ff = {{"A.C"}}}, {"<*"}, "", 101},
      {"the pseudo item is passed over in a listing of all",
       pseudo_first, {"*"},
       "FOO: C:\\SRC\\MAIN.C(120)\nFOO: C:\\SRC\\UTIL.C(340)\n", 101},
      {"the pseudo item never reaches the name lists", pseudo_first, {"-a", "*"},
       "FOO\nFOO\n", 101},
      {"an empty FNAME is passed over; an exact search goes on",
       empty_fname_first, {"FOO"}, "FOO: C:\\SRC\\UTIL.C(340)\n", 101},
      {"an FD link past the end ends the lookup silently",
       {.fs = {{"FOO", 5}, {"FOO", 1}}, .fd = {{1, 120}}, .ff = {{"MAIN.C"}}},
       {"FOO"}, "", 101},
      {"an FD link of 0 ends the lookup silently",
       {.fs = {{"FOO", 0}, {"FOO", 1}}, .fd = {{1, 120}}, .ff = {{"MAIN.C"}}},
       {"FOO"}, "", 101},
      {"an FF link that cannot be read ends even a prefix listing",
       {.fs = {{"FOO1", 1}, {"FOO2", 2}, {"FOO3", 3}},
        .fd = {{1, 10}, {9, 20}, {1, 30}},
        .ff = {{"A.C"}}},
       {"FOO*"}, "FOO1: C:\\A.C(10)\n", 101},
      {"an unreadable link in batch mode keeps 101",
       {.fs = {{"FOO", 1}}, .fd = {{0, 120}}, .ff = {{"MAIN.C"}}},
       {"-b", "FOO"}, "", 101},
  });
  // clang-format on
}

// The lists work from FS alone: -B prints the stored link even where it is 0 or points past the
// end. Unlike the plain report, an exact pattern lists every record of the name. A record is
// written only if STATUS has bit 0 or bit 1 set, so 2 passes while 0, 4 and 8 don't. A match held
// back this way still gives 101 and no message. The link 65543 is 65536 + 7 and would show as 7 if
// cut to 16 bits.
TEST(LookupE2e, NameLists) {
  // clang-format off
  run_cases({
      {"-a lists both records of one name", two_foos(), {"-a", "FOO"}, "FOO\nFOO\n", 101},
      {"-B adds the definition record", two_foos(), {"-B", "FOO"}, "FOO\t1\nFOO\t2\n", 101},
      {"-a wins over -B", two_foos(), {"-B", "-a", "FOO"}, "FOO\nFOO\n", 101},
      {"STATUS bits 0 and 1 clear: nothing written, no message",
       with_status(two_foos(), {0, 4}), {"-a", "FOO"}, "", 101},
      {"-B with STATUS bits clear", with_status(two_foos(), {0, 8}), {"-B", "FOO"}, "", 101},
      {"STATUS 2 is enough", with_status(two_foos(), {2, 0}), {"-a", "FOO"}, "FOO\n", 101},
      {"STATUS 2 in -B", with_status(two_foos(), {0, 2}), {"-B", "FOO"}, "FOO\t2\n", 101},
      {"the lists read no other table",
       {.fs = {{"FOO", 9}, {"FOO", 0}}}, {"-B", "FOO"}, "FOO\t9\nFOO\t0\n", 101},
      {"-B writes ID_D in full",
       {.fs = {{"FOO", 65543}}}, {"-B", "FOO"}, "FOO\t65543\n", 101},
      {"-a with no match", two_foos(), {"-a", "BAR"}, "'BAR' not found", 100},
  });
  // clang-format on
}

// Two FS records named FOO around one named FOOD.
db_rows every_foo() {
  return {.fs = {{"FOO", 1}, {"FOOD", 3}, {"FOO", 2}},
          .fd = {{1, 120}, {2, 340}, {1, 500}},
          .ff = {{"MAIN.C", "\\SRC\\", "C"}, {"UTIL.C", "\\SRC\\", "C"}}};
}

// With -A an exact pattern no longer stops at its first match. The cases with a prefix pattern and
// with -B expect the same output with -A as without it, since those already go through all
// matches.
TEST(LookupE2e, EveryItemOfAnExactName) {
  // The exact name in FS order: FOOD is left out.
  const std::string both =
      "FOO: C:\\SRC\\MAIN.C(120)\nFOO: C:\\SRC\\UTIL.C(340)\n";
  // The prefix FO* takes in FOOD as well, and its line stands between the two others because the
  // output follows the FS order, not the name or the file.
  const std::string prefix =
      "FOO: C:\\SRC\\MAIN.C(120)\nFOOD: C:\\SRC\\MAIN.C(500)\n"
      "FOO: C:\\SRC\\UTIL.C(340)\n";
  // clang-format off
  run_cases({
      {"without -A an exact pattern stops at the first", every_foo(), {"FOO"},
       "FOO: C:\\SRC\\MAIN.C(120)\n", 101},
      {"-A: every item of the name, in FS order", every_foo(), {"-A", "foo"}, both, 101},
      {"a prefix pattern without -A", every_foo(), {"FO*"}, prefix, 101},
      {"-A leaves a prefix pattern as it is", every_foo(), {"-A", "FO*"}, prefix, 101},
      {"-A in batch mode", every_foo(), {"-b", "-A", "FOO"},
       "C:\\SRC\\MAIN.C 120\nC:\\SRC\\UTIL.C 340\n", 101},
      {"-A with the -r filter", every_foo(), {"-A", "-b", "-r2", "FOO"},
       "C:\\SRC\\UTIL.C 340\n", 101},
      {"-A leaves the name lists as they are", every_foo(), {"-A", "-B", "FOO"},
       "FOO\t1\nFOO\t2\n", 101},
      {"-A: an unreadable link still ends the lookup",
       {.fs = {{"FOO", 1}, {"FOO", 9}, {"FOO", 1}}, .fd = {{1, 120}},
        .ff = {{"MAIN.C", "\\SRC\\", "C"}}},
       {"-A", "FOO"}, "FOO: C:\\SRC\\MAIN.C(120)\n", 101},
      {"-A with no match", every_foo(), {"-A", "BAR"}, "'BAR' not found", 100},
  });
  // clang-format on
}

// A record that -r filters out doesn't count as the first match: -r2 with the exact pattern FOO
// goes past record 1 and prints UTIL.C. If the filter drops everything the status stays 101, since
// the pattern matched; only a pattern without a match gives 100. A form with %s or %d is filled in
// as it stands, with %% read as one percent sign. A form with neither is kept literally, and a
// blank and the file name are added.
TEST(LookupE2e, BatchLines) {
  // clang-format off
  run_cases({
      {"the default form", one_foo(), {"-b", "FOO"}, "C:\\SRC\\MAIN.C 120\n", 101},
      {"an exact pattern gives the first only", two_foos(), {"-b", "FOO"},
       "C:\\SRC\\MAIN.C 120\n", 101},
      {"-r with the second ID_D gives the second only", two_foos(), {"-b", "-r2", "FOO"},
       "C:\\SRC\\UTIL.C 340\n", 101},
      {"-r7 filters all: nothing, and 101", two_foos(), {"-b", "-r7", "FOO"}, "", 101},
      {"-r0 filters nothing", two_foos(), {"-b", "-r0", "FO*"},
       "C:\\SRC\\MAIN.C 120\nC:\\SRC\\UTIL.C 340\n", 101},
      {"-r before -b acts as well", two_foos(), {"-r1", "-b", "FO*"},
       "C:\\SRC\\MAIN.C 120\n", 101},
      {"no match: no message at all, and 100", two_foos(), {"-b", "BAR"}, "", 100},
      {"the line number first", one_foo(), {"-b%d %s", "FOO"}, "120 C:\\SRC\\MAIN.C\n", 101},
      {"a form of our own", one_foo(), {"-b%s(%d)", "FOO"}, "C:\\SRC\\MAIN.C(120)\n", 101},
      {"only the line", one_foo(), {"-bgoto %d", "FOO"}, "goto 120\n", 101},
      {"a form without directives keeps its percent signs", one_foo(),
       {"-bedit 100%%", "FOO"}, "edit 100%% C:\\SRC\\MAIN.C\n", 101},
      {"a form with directives reads %% as one percent sign", one_foo(),
       {"-b%s at 100%% %d", "FOO"}, "C:\\SRC\\MAIN.C at 100% 120\n", 101},
      {"the line in full",
       {.fs = {{"FOO", 1}}, .fd = {{1, 40000}}, .ff = {{"MAIN.C", "\\SRC\\", "C"}}},
       {"-b", "FOO"}, "C:\\SRC\\MAIN.C 40000\n", 101},
      {"the last -b form counts", one_foo(), {"-b%d", "-b", "-b%s", "FOO"},
       "C:\\SRC\\MAIN.C\n", 101},
  });
  // clang-format on
}

// The message shows the key after tidying, not the pattern as typed: upper-cased, outer blanks
// removed and inner runs of blanks made one. A star after the first character cuts the pattern, so
// "fox*oo" looks for FOX. A leading star asks for a substring, and a later star then belongs to
// the key, as in OO*.
TEST(LookupE2e, NotFoundMessage) {
  // clang-format off
  run_cases({
      {"exact", one_foo(), {"bar"}, "'BAR' not found", 100},
      {"a prefix pattern shows its key without the star", one_foo(), {"fox*oo"},
       "'FOX' not found", 100},
      {"foo* that matches nothing", {.fs = {{"BAR", 1}}}, {"foo*"}, "'FOO' not found", 100},
      {"blanks are tidied", one_foo(), {"  no \t such  "}, "'NO SUCH' not found", 100},
      {"the blank before a cutting star is dropped by the search", one_foo(),
       {"nope *"}, "'NOPE' not found", 100},
      {"a second star stays in a substring key", one_foo(), {"*oo*"},
       "'OO*' not found", 100},
      {"an empty FS table", {}, {"FOO"}, "'FOO' not found", 100},
  });
  // clang-format on
}

// Source files under a temp directory that MOLKDRIVES maps to drive C.
struct source_tree {
  // Owns the directory, so a source_tree must stay alive for as long as runs use the files in it.
  temp_dir dir;
  // 15 June 1995 13:45:30 Greenwich time.
  static constexpr long long MTIME = 803223930;
  // The environment entry that makes C:\SRC\MAIN.C stand for SRC/MAIN.C under the temp directory.
  // A run without it has no mapped drive.
  std::vector<std::pair<std::string, std::string>> drives() const {
    return {{"MOLKDRIVES", "C=" + dir.path}};
  }
};

// Each case looks up FOO* in batch mode, so both files are checked in one run. A difference in
// size or time changes only the status: the lines are printed either way, and one changed file is
// enough for 102.
TEST(LookupE2e, FreshnessInBatchMode) {
  source_tree tree;
  write_source(tree.dir, "SRC/MAIN.C", "int main;\n", source_tree::MTIME);
  write_source(tree.dir, "SRC/UTIL.C", "int util;\n", source_tree::MTIME);
  // FTIME is not the file's Unix time itself: 803223930 becomes 802705530 here. The expected
  // values therefore have to go through ftime_of.
  const long long ftime = ftime_of(source_tree::MTIME);
  // ASSERT rather than EXPECT, because the case table is built from this value and would mean
  // nothing if the conversion were off.
  ASSERT_EQ(ftime, 802705530);  // the count of 15 June 1995 13:45:30
  // 1 January 2040 00:00:00: its count wraps around to a negative FTIME.
  const long long mtime_2040 = 2208988800;
  write_source(tree.dir, "SRC/LATER.C", "int later;\n", mtime_2040);
  const long long ftime_2040 = ftime_of(mtime_2040);
  // 2208988800 doesn't fit in a signed 32-bit number; less 4294967296 it is -2085978496.
  ASSERT_EQ(ftime_2040, -2085978496);

  // Matches MAIN.C on disk in both time and size: "int main;\n" is 10 bytes long. UTIL.C has the
  // same length, and LATER.C has 11 bytes.
  const ff_row same = {"MAIN.C", "\\SRC\\", "C", ftime, 10};
  // Copies the matching row and replaces name, time and size, so a case shows just what it
  // changes. PATH and DRIVE stay the same.
  auto file = [&](const std::string& fname, long long ft, long long size) {
    ff_row f = same;
    f.fname = fname;
    f.ftime = ft;
    f.size = size;
    return f;
  };
  // FOO1 and FOO2 defined in the two files as given.
  auto db = [](ff_row first, ff_row second) {
    return db_rows{.fs = {{"FOO1", 1}, {"FOO2", 2}},
                   .fd = {{1, 120}, {2, 340}},
                   .ff = {first, second}};
  };
  // The expected output whenever the rows name MAIN.C and UTIL.C in capitals, whether or not the
  // files changed.
  const std::string both = "C:\\SRC\\MAIN.C 120\nC:\\SRC\\UTIL.C 340\n";
  const auto mapped = tree.drives();
  // Adds one variable to a copy of the mapping, so the other cases don't see it.
  auto mapped_with = [&](const std::string& name, const std::string& value) {
    auto env = mapped;
    env.push_back({name, value});
    return env;
  };
  // clang-format off
  const struct {
    // Times an hour apart still match, with a few seconds to spare (3600 and 3605), but 6 seconds
    // alone count as a change. Where a file can't be found, its row holds values that would not
    // match, so 101 shows that no comparison took place. The lower-case names work the other way
    // round: main.c has the wrong size 11, and only a file that was really found can give 102.
    // EST5EDT would shift a June time by four hours, more than the hour allowed.
    const char* name;
    db_rows rows;
    std::vector<std::pair<std::string, std::string>> env;
    std::string out;
    int status;
  } cases[] = {
      {"both unchanged", db(same, file("UTIL.C", ftime, 10)), mapped, both, 101},
      {"one hour off still matches",
       db(file("MAIN.C", ftime + 3600, 10), file("UTIL.C", ftime - 3605, 10)), mapped,
       both, 101},
      {"the first changed in size: 102 stays after an unchanged one",
       db(file("MAIN.C", ftime, 11), file("UTIL.C", ftime, 10)), mapped, both, 102},
      {"the second changed in time", db(same, file("UTIL.C", ftime + 6, 10)), mapped,
       both, 102},
      {"a missing file counts as unchanged",
       db(file("GONE.C", ftime + 100, 1), file("UTIL.C", ftime, 10)), mapped,
       "C:\\SRC\\GONE.C 120\nC:\\SRC\\UTIL.C 340\n", 101},
      {"an unmapped drive counts as unchanged",
       db(file("MAIN.C", ftime, 11), file("UTIL.C", ftime, 10)), {}, both, 101},
      {"the file's name is found without regard to case",
       db(file("main.c", ftime, 11), file("util.c", ftime, 10)), mapped,
       "C:\\SRC\\main.c 120\nC:\\SRC\\util.c 340\n", 102},
      {"an inherited TZ does not shift the file's time",
       db(same, file("UTIL.C", ftime, 10)), mapped_with("TZ", "EST5EDT"), both, 101},
      {"a stamp past 2038 matches its wrapped-around FTIME",
       db(file("LATER.C", ftime_2040, 11), file("LATER.C", ftime_2040 + 6, 11)), mapped,
       "C:\\SRC\\LATER.C 120\nC:\\SRC\\LATER.C 340\n", 102},
      {"a stamp past 2038, unchanged", db(file("LATER.C", ftime_2040, 11), same), mapped,
       "C:\\SRC\\LATER.C 120\nC:\\SRC\\MAIN.C 340\n", 101},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new database directory for each case, while the source files are shared and not changed by
    // the runs.
    temp_dir dbdir;
    run_result r = run_on_database(dbdir, make_database(c.rows), {"-b", "FOO*"},
                                   {.env = c.env});
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, c.status);
  }
}

// Editor mode: answers piped into standard input, a recording editor given
// with -E (or MOLKEDIT) that prints its arguments in brackets.
TEST(LookupE2e, EditorAnswers) {
  // Both source files exist and the drive is mapped, so the questions depend only on the rows and
  // the answers, and the message about a missing file doesn't appear.
  source_tree tree;
  write_source(tree.dir, "SRC/MAIN.C", "int main;\n", source_tree::MTIME);
  write_source(tree.dir, "SRC/UTIL.C", "int util;\n", source_tree::MTIME);
  const long long ftime = ftime_of(source_tree::MTIME);
  const std::string editor = write_recording_editor(tree.dir);
  // The recording editor prints each argument in brackets, so the expected line shows where one
  // argument ends and the next begins. With a mapped drive the argument is the host's file name,
  // not the DOS one.
  const std::string main_c =
      "[" + mapped_host_name(tree.dir.path, "SRC/MAIN.C") + "][120]\n";
  const std::string util_c =
      "[" + mapped_host_name(tree.dir.path, "SRC/UTIL.C") + "][340]\n";

  db_rows fresh = two_foos();
  // Time and size are set to those of the files on disk; otherwise the question about a changed
  // file would come up in every case that edits.
  for (ff_row& f : fresh.ff) {
    f.ftime = ftime;
    f.size = 10;
  }
  db_rows main_changed = fresh;
  // The file has 10 bytes, so 99 brings up the change question for MAIN.C alone, and UTIL.C can
  // still be edited without it.
  main_changed.ff[0].size = 99;
  const std::string CHANGED =
      "file 'C:\\SRC\\MAIN.C' has changed, database may be not up-to-date - "
      "continue? (Y[es] N[o] Q[uit]) ";
  const std::string REPORT_MAIN = "FOO: C:\\SRC\\MAIN.C(120)\n";
  const std::string REPORT_UTIL = "FOO: C:\\SRC\\UTIL.C(340)\n";

  // clang-format off
  const struct {
    // The input is often longer than needed, to show where reading stops: with "yy" an exact
    // pattern edits MAIN.C and asks nothing more. In "yny" the first y accepts the edit, n
    // declines the changed file, and the last y answers the question for the second FOO. In "x\r\n
    // 7\x1b\xf9yz" everything before the y is dropped without an echo.
    const char* name;
    db_rows rows;
    std::vector<std::string> args;
    std::string input;
    std::string out;
  } cases[] = {
      {"Y edits the first", fresh, {"-e", "FOO"}, "y", ASK_FOO + "Y\n" + main_c},
      {"N to the first offers the second", fresh, {"-e", "FOO"}, "ny",
       ASK_FOO + "N\n" + ASK_FOO + "Y\n" + util_c},
      {"N to both", fresh, {"-e", "FOO"}, "NN", ASK_FOO + "N\n" + ASK_FOO + "N\n"},
      {"Q ends the lookup", fresh, {"-e", "FOO"}, "qy", ASK_FOO + "Q\n"},
      {"other keys are dropped without output", fresh, {"-e", "FOO"},
       "x\r\n 7\x1b\xf9yz", ASK_FOO + "Y\n" + main_c},
      {"the end of input counts as Q", fresh, {"-e", "FOO"}, "", ASK_FOO + "Q\n"},
      {"N, then the end of input", fresh, {"-e", "FOO"}, "n",
       ASK_FOO + "N\n" + ASK_FOO + "Q\n"},
      {"an exact pattern stops after an edit", fresh, {"-e", "FOO"}, "yy",
       ASK_FOO + "Y\n" + main_c},
      {"a prefix pattern offers every match", fresh, {"-e", "FO*"}, "yy",
       ASK_FOO + "Y\n" + main_c + ASK_FOO + "Y\n" + util_c},
      {"a changed file is asked about; Y edits it", main_changed, {"-e", "FOO"}, "yy",
       ASK_FOO + "Y\n" + CHANGED + "Y\n" + main_c},
      {"N to the change question goes on with the next match", main_changed,
       {"-e", "FOO"}, "yny", ASK_FOO + "Y\n" + CHANGED + "N\n" + ASK_FOO + "Y\n" + util_c},
      {"Q to the change question ends", main_changed, {"-e", "FOO"}, "yqy",
       ASK_FOO + "Y\n" + CHANGED + "Q\n"},
      {"-e with -b: batch mode wins", fresh, {"-e", "-b", "FOO"}, "y",
       "C:\\SRC\\MAIN.C 120\n"},
      {"-A: each question after the report line; an edit goes on", fresh,
       {"-A", "-e", "FOO"}, "yy",
       REPORT_MAIN + ASK_FOO + "Y\n" + main_c + REPORT_UTIL + ASK_FOO + "Y\n" + util_c},
      {"-A: N passes one over, Q ends", fresh, {"-e", "-A", "FOO"}, "nq",
       REPORT_MAIN + ASK_FOO + "N\n" + REPORT_UTIL + ASK_FOO + "Q\n"},
      {"-A leaves the questions of a prefix pattern as they are", fresh,
       {"-A", "-e", "FO*"}, "yy", ASK_FOO + "Y\n" + main_c + ASK_FOO + "Y\n" + util_c},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    temp_dir dbdir;
    // The editor option goes first, because options after the pattern are not read.
    std::vector<std::string> args = {"-E" + editor + " %s %d"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    run_result r = run_on_database(dbdir, make_database(c.rows), args,
                                   {.env = tree.drives(), .input = c.input});
    // The editor's own output is part of r.out, so this also checks the order: the echoed answer
    // has to be written out before the editor starts.
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    // Editor mode never sets 102.
    EXPECT_EQ(r.status, 101);
  }
}

// A missing file brings a message but doesn't stop the edit: the editor is started all the same,
// and no change question is asked. An empty -E leaves the editor of MOLKEDIT in force, while an
// empty MOLKEDIT means that no command runs.
TEST(LookupE2e, EditorWithMissingFile) {
  // Only the editor script is written into this tree, so C:\SRC\MAIN.C is missing even where the
  // drive is mapped.
  source_tree tree;
  const std::string editor = write_recording_editor(tree.dir);
  const std::string missing = "error, file 'C:\\SRC\\MAIN.C' not found\n";
  // clang-format off
  const struct {
    // In the last case the shell's echo takes the editor's place, so a command ran although
    // recorded is false. The variable is written as %TZ% for cmd.exe and as $TZ for a Unix shell.
    const char* name;
    std::vector<std::pair<std::string, std::string>> env;
    std::vector<std::string> args;
    std::string out;
    bool recorded;  // the recording editor ran
  } cases[] = {
      {"mapped drive: the editor gets the host name",
       tree.drives(), {"-E" + editor + " %s %d", "-e", "FOO"},
       ASK_FOO + "Y\n" + missing + "[" + mapped_host_name(tree.dir.path, "SRC/MAIN.C") +
           "][120]\n", true},
      {"unmapped drive: the editor gets the DOS name as one argument",
       {}, {"-E" + editor + " %s %d", "-e", "FOO"},
       ASK_FOO + "Y\n" + missing + "[C:\\SRC\\MAIN.C][120]\n", true},
      {"the editor from MOLKEDIT, line first",
       {{"MOLKEDIT", editor + " -l%d %s"}}, {"-e", "FOO"},
       ASK_FOO + "Y\n" + missing + "[-l120][C:\\SRC\\MAIN.C]\n", true},
      {"a form without directives gets the name alone",
       {{"MOLKEDIT", editor}}, {"-e", "FOO"},
       ASK_FOO + "Y\n" + missing + "[C:\\SRC\\MAIN.C]\n", true},
      {"an empty -E keeps the editor of MOLKEDIT",
       {{"MOLKEDIT", editor}}, {"-E", "-e", "FOO"},
       ASK_FOO + "Y\n" + missing + "[C:\\SRC\\MAIN.C]\n", true},
      {"-E wins over MOLKEDIT",
       {{"MOLKEDIT", "echo never"}}, {"-E" + editor + " %d", "-e", "FOO"},
       ASK_FOO + "Y\n" + missing + "[120]\n", true},
      {"an empty MOLKEDIT runs nothing", {{"MOLKEDIT", ""}}, {"-e", "FOO"},
       ASK_FOO + "Y\n" + missing, false},
      {"the command inherits TZ=GMT0", {{"TZ", "EST5EDT"}},
       {windows_target() ? "-Eecho TZ=%TZ% %s" : "-Eecho TZ=$TZ %s", "-e", "FOO"},
       ASK_FOO + "Y\n" + missing + "TZ=GMT0 C:\\SRC\\MAIN.C\n", false},
  };
  // clang-format on
  std::string recorded;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    run_result r = run_on_rows(one_foo(), c.args, {.env = c.env, .input = "y"});
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 101);
    // The output ends in a newline, so the search for the one before it starts at size - 2; the
    // text after that is the last line. From "...not found\n[120]\n" this takes "[120]\n".
    if (c.recorded) {
      // The editor's arguments are the last line of the output.
      recorded += c.out.substr(c.out.rfind('\n', c.out.size() - 2) + 1);
    }
  }
  // Every run that named the editor started it exactly once, with these
  // arguments.
  EXPECT_EQ(output_file_content(editor + ".log"), recorded);
}

// Without MOLKEDIT and -E the form is "VISUAL +%d %s", else "EDITOR +%d
// %s", else the built-in one; two recording editors tell which one ran.
TEST(LookupE2e, EditorFromTheUsersVariables) {
  source_tree tree;
  write_source(tree.dir, "SRC/MAIN.C", "int main;\n", source_tree::MTIME);
  const std::string visual = write_recording_editor(tree.dir, "visual.sh");
  const std::string editor = write_recording_editor(tree.dir, "editor.sh");
  const std::string main_c = mapped_host_name(tree.dir.path, "SRC/MAIN.C");
  // Time and size match the file on disk, so the single "y" of each run answers the edit question
  // and nothing else is asked.
  db_rows rows = one_foo();
  rows.ff[0].ftime = ftime_of(source_tree::MTIME);
  rows.ff[0].size = 10;
  using env_list = std::vector<std::pair<std::string, std::string>>;
  // clang-format off
  const struct {
    const char* name;
    env_list env;
    std::vector<std::string> args;
    std::string ran;  // the arguments the editor got, or "" for neither
    // Names the log that must exist after the run; the other one must be missing.
    std::string which;
  } cases[] = {
      {"VISUAL over EDITOR", {{"VISUAL", visual}, {"EDITOR", editor}}, {},
       "[+120][" + main_c + "]", "visual"},
      {"VISUAL with options, as written", {{"VISUAL", visual + " -t"}}, {},
       "[-t][+120][" + main_c + "]", "visual"},
      {"EDITOR when VISUAL is empty", {{"VISUAL", ""}, {"EDITOR", editor}}, {},
       "[+120][" + main_c + "]", "editor"},
      {"neither: the built-in form", {{"EDITOR", ""}}, {}, "", ""},
      {"MOLKEDIT first", {{"MOLKEDIT", editor + " %d"}, {"VISUAL", visual}}, {},
       "[120]", "editor"},
      {"-E first", {{"VISUAL", visual}}, {"-E" + editor + " -l%d"}, "[-l120]",
       "editor"},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The logs are removed before each case, so one that exists afterwards was written by this
    // run.
    for (const std::string& log : {visual + ".log", editor + ".log"}) {
      remove(log.c_str());
    }
    // With the drive mapped in every case, the editor gets the host's file name.
    env_list env = tree.drives();
    env.insert(env.end(), c.env.begin(), c.env.end());
    std::vector<std::string> args = c.args;
    // "-e" and the pattern come last, so that a case's own -E still stands before the pattern and
    // is read.
    args.insert(args.end(), {"-e", "FOO"});
    run_result r = run_on_rows(rows, args, {.env = env, .input = "y"});
    EXPECT_EQ(r.out, ASK_FOO + "Y\n" + (c.ran.empty() ? "" : c.ran + "\n"));
    // The status stays 101 even where the editor could not be started.
    EXPECT_EQ(r.status, 101);
    EXPECT_EQ(output_file_content(visual + ".log"),
              c.which == "visual" ? c.ran + "\n" : "<missing>");
    EXPECT_EQ(output_file_content(editor + ".log"),
              c.which == "editor" ? c.ran + "\n" : "<missing>");
    // An empty EDITOR counts as unset, so this case falls through to the built-in form. Only part
    // of the shell's message is looked for, since its wording depends on the host.
    if (c.ran.empty()) {
      // The built-in editor is no program of this host; cmd.exe names the
      // command in quotes.
      EXPECT_NE(r.err.find(windows_target() ? "'b" : "b: not found"),
                std::string::npos)
          << r.err;
    } else {
      EXPECT_EQ(r.err, "");
    }
  }
}

// With -o the program's own text goes to the file, and standard output carries only what the
// editor prints. The x is dropped, n passes over MAIN.C and y edits UTIL.C. No drive is mapped, so
// the file counts as missing and the editor gets the DOS name.
TEST(LookupE2e, EditorQuestionsGoToTheOutputFile) {
  source_tree tree;
  const std::string editor = write_recording_editor(tree.dir);
  std::string out_file = tree.dir.at("molk.out");
  run_result r = run_on_rows(
      two_foos(), {"-o" + out_file, "-E" + editor + " %s %d", "-e", "FOO"},
      {.input = "xny"});
  // The editor writes to the standard output that it inherited; the
  // questions, the echoes and the message go into the file.
  EXPECT_EQ(r.out, "[C:\\SRC\\UTIL.C][340]\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 101);
  EXPECT_EQ(output_file_content(out_file),
            ASK_FOO + "N\n" + ASK_FOO +
                "Y\nerror, file 'C:\\SRC\\UTIL.C' not found\n");
}
