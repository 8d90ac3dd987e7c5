// tests/builder/molkdb_e2e_test.cc: molkdb builds a database from a small
// tree written here; molk's lookups, lists and freshness check must then
// tell the truth about that tree, and an independent dBASE reader must read
// the same values.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <regex>

#include "e2e_support.h"
#include "platform/platform_testutil.h"
#include "xref/ftime.h"

namespace {

// The tree: two functions calling each other (with uses in a comment and a
// string that do not count), a static function of one name in two files,
// and a file with a blank in its name.
void write_tree(const temp_dir& d) {
  // A failed ASSERT records the failure and returns from this helper alone, not from its caller.
  // It also needs a function that returns void, which is why the tree writers here return nothing.
  ASSERT_TRUE(make_dir(d.at("src")));
  ASSERT_TRUE(write_file(
      d.at("src/calls.c"),
      "/* ping and pong call each other; ping(0) in this comment is no use */\n"
      "int pong(int n);\n"
      "int ping(int n)\n"
      "{\n"
      "  return n ? pong(n - 1) : 0;\n"
      "}\n"
      "int pong(int n)\n"
      "{\n"
      "  const char *s = \"ping(1)\";\n"
      "  return n ? ping(n - 1) + (s[0] == 'p') : 1;\n"
      "}\n"
      "int (*first)(int) = ping;\n"));
  ASSERT_TRUE(write_file(d.at("src/a.c"),
                         "static int step(int x) { return x + 1; }\n"
                         "int run_a(void) { return step(1); }\n"));
  ASSERT_TRUE(write_file(d.at("src/b.c"),
                         "static int step(int x)\n"
                         "{\n"
                         "  return x + 2;\n"
                         "}\n"
                         "int run_b(void) { return step(2) + spaced(); }\n"));
  ASSERT_TRUE(write_file(d.at("src/with space.c"),
                         "int spaced(void) { return ping(3); }\n"));
  ASSERT_TRUE(write_file(d.at("src/notes.txt"),
                         "ping pong\n"));  // no C source: not read
}

// Puts the binary's path in front of args and runs it with the options in o, such as the working
// directory or environment. The caller judges the result, since some tests want a failing status.
run_result molkdb(const std::vector<std::string>& args,
                  const run_options& o = {}) {
  std::vector<std::string> argv = {MOLKDB_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_program(argv, o);
}

// molkdb does not make the database folder.
void make_db_folder(const temp_dir& d) { ASSERT_TRUE(make_dir(d.at("db"))); }

// molk run with `args` (its environment only PATH and HOME and `options.env`).
run_result molk_run(const std::vector<std::string>& args,
                    const run_options& options) {
  std::vector<std::string> argv = {molk_path()};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_program(argv, options);
}

// One call of molk with the whole output and exit status it must give; expect_queries runs a list
// of them.
struct query_case {
  const char* what;
  std::vector<std::string> args;
  // A borrowed pointer: the text must live until expect_queries has returned. Literals do; a text
  // built at run time needs a string that outlives the call.
  const char* out;
  // molk's exit status: 101 when the query found something, 100 when it found nothing, and 102
  // when -b finds the definition but the source file no longer has the time or size stored in the
  // database.
  int status;
};

// The checks are EXPECTs, so a wrong case does not hide the ones after it, and the trace names the
// case that failed. Output is compared whole, so order, tabs and the final newline count too.
void expect_queries(const run_options& env,
                    const std::vector<query_case>& cases) {
  for (const query_case& c : cases) {
    SCOPED_TRACE(c.what);
    run_result r = run_molk(c.args, env);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "") << "every table passes molk's layout check";
    EXPECT_EQ(r.status, c.status);
  }
}

// Gives a test its own copy of the small tree and a database already built from it with the
// default kinds. Tests may change the files or build again, since the fixture is set up anew for
// the next test.
class MolkdbTree : public ::testing::Test {
 protected:
  void SetUp() override {
    write_tree(dir);
    make_db_folder(dir);
    // The drive option maps the temporary folder to C:, so dir/src/calls.c is stored as
    // C:\SRC\CALLS.C. The expected texts can then be fixed, although the folder's real name
    // differs from run to run.
    run_result r = molkdb(
        {"-q", "-f", dir.at("db/"), "--drive", "C=" + dir.path, dir.at("src")});
    // A fatal failure in SetUp makes googletest skip the test body, so no query runs against a
    // database that was not built.
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // molk gets the same base and the same drive mapping as the build. The mapping leads from a
    // stored path such as C:\SRC\CALLS.C back to the host file, whose time and size the -b queries
    // check.
    env.env = {{"MOLKBASE", dir.at("db/")}, {"MOLKDRIVES", "C=" + dir.path}};
  }
  temp_dir dir;
  run_options env;
};

// The record numbers in these cases follow the files in path order and the definitions in line
// order: a.c has step as 1 and run_a as 2, b.c has step as 3 and run_b as 4. Hence -r3 picks the
// step of b.c. The two statics are two items, so the name list shows STEP twice, while -R without
// a record takes the first of them.
TEST_F(MolkdbTree, LookupsAndLists) {
  expect_queries(
      env,
      {
          {"plain lookup", {"ping"}, "PING: C:\\SRC\\CALLS.C(3)\n", 101},
          {"prefix",
           {"run*"},
           "RUN_A: C:\\SRC\\A.C(2)\nRUN_B: C:\\SRC\\B.C(5)\n",
           101},
          {"file with a blank",
           {"spaced"},
           "SPACED: C:\\SRC\\WITH SPACE.C(1)\n",
           101},
          {"unknown name", {"nothing"}, "'NOTHING' not found", 100},
          {"names in order",
           {"-a", "*"},
           "PING\nPONG\nRUN_A\nRUN_B\nSPACED\nSTEP\nSTEP\n",
           101},
          {"both statics with their records",
           {"-B", "step"},
           "STEP\t1\nSTEP\t3\n",
           101},
          {"batch: the first static", {"-b", "step"}, "C:\\SRC\\A.C 1\n", 101},
          {"batch: the second static by record",
           {"-b", "-r3", "step"},
           "C:\\SRC\\B.C 1\n",
           101},
          // Comment (line 1) and string (line 9) uses are no references.
          {"references to ping, inside and outside functions",
           {"-Rping"},
           "C:\\SRC\\CALLS.C\t10\nC:\\SRC\\CALLS.C\t12\nC:\\SRC\\WITH "
           "SPACE.C\t1\n",
           101},
          {"a prototype is no reference",
           {"-Rpong"},
           "C:\\SRC\\CALLS.C\t5\n",
           101},
          {"the static of a.c is used in a.c only",
           {"-Rstep"},
           "C:\\SRC\\A.C\t2\n",
           101},
          {"a use in another file", {"-Rspaced"}, "C:\\SRC\\B.C\t5\n", 101},
          {"an item without uses", {"-Rrun_a"}, "", 100},
          {"contents of a file",
           {"-DC:\\SRC\\CALLS.C"},
           "PING\t3\nPONG\t7\n",
           101},
          {"contents, other case, blank in the name",
           {"-Dc:\\src\\with space.c"},
           "SPACED\t1\n",
           101},
          {"contents of b.c", {"-DC:\\SRC\\B.C"}, "STEP\t1\nRUN_B\t5\n", 101},
          {"source files",
           {"-F"},
           "C:\\SRC\\A.C\nC:\\SRC\\B.C\nC:\\SRC\\CALLS.C\nC:\\SRC\\WITH "
           "SPACE.C\n",
           101},
      });
}

// A call graph: main -> top -> mid -> leaf, fact calling itself, a use of
// top outside any function, calls in the bodies of two macros (TWICE
// defined outside functions, CALL_MID inside outer), and a static helper
// in each of two files, each with its own callers.
void write_call_tree(const temp_dir& d) {
  // The folder must exist before the files are written into it. The numbers at the line ends below
  // are the ones that the caller and callee queries expect.
  ASSERT_TRUE(make_dir(d.at("src")));
  ASSERT_TRUE(write_file(d.at("src/chain.c"),
                         "int leaf(int x)\n"                         // 1
                         "{\n"                                       // 2
                         "  return x + 1;\n"                         // 3
                         "}\n"                                       // 4
                         "int mid(int x)\n"                          // 5
                         "{\n"                                       // 6
                         "  return leaf(x) * 2;\n"                   // 7
                         "}\n"                                       // 8
                         "int top(int x)\n"                          // 9
                         "{\n"                                       // 10
                         "  return mid(x) + mid(x + 1);\n"           // 11
                         "}\n"                                       // 12
                         "int fact(int n)\n"                         // 13
                         "{\n"                                       // 14
                         "  return n <= 1 ? 1 : n * fact(n - 1);\n"  // 15
                         "}\n"                                       // 16
                         "#define TWICE(x) leaf(leaf(x))\n"          // 17
                         "int (*hook)(int) = top;\n"                 // 18
                         "int main(void)\n"                          // 19
                         "{\n"                                       // 20
                         "  return top(1) + TWICE(2) + fact(3);\n"   // 21
                         "}\n"                                       // 22
                         "int outer(void)\n"                         // 23
                         "{\n"                                       // 24
                         "#define CALL_MID() mid(0)\n"               // 25
                         "  return CALL_MID();\n"                    // 26
                         "}\n"));                                    // 27
  ASSERT_TRUE(write_file(d.at("src/a.c"),
                         "static int helper(int x) { return x; }\n"
                         "int from_a(void) { return helper(1); }\n"));
  ASSERT_TRUE(
      write_file(d.at("src/b.c"),
                 "static int helper(int x)\n"
                 "{\n"
                 "  return x * 2;\n"
                 "}\n"
                 "int from_b(void) { return helper(2) + helper(3); }\n"));
}

// The call tree's database, built with `kinds` (molkdb's --kinds, or
// empty for its default), in dir/db/.
void build_call_db(const temp_dir& dir, const std::string& kinds) {
  // Stops here when the tree could not be written; a plain call would go on after a fatal failure
  // inside the helper. Callers of this function wrap it in the same way.
  ASSERT_NO_FATAL_FAILURE(write_call_tree(dir));
  make_db_folder(dir);
  std::vector<std::string> args = {"-q", "-f", dir.at("db/"), "--drive",
                                   "C=" + dir.path};
  // With empty kinds the option is left out altogether, which tests molkdb's own default of
  // functions, macros and types. An empty --kinds= would be a different command line.
  if (!kinds.empty()) {
    args.push_back("--kinds=" + kinds);
  }
  args.push_back(dir.at("src"));
  run_result r = molkdb(args);
  ASSERT_EQ(r.status, 0) << r.err;
}

TEST(MolkdbE2e, CallersAndCallees) {
  temp_dir dir;
  ASSERT_NO_FATAL_FAILURE(build_call_db(dir, ""));
  run_options env;
  env.env = {{"MOLKBASE", dir.at("db/")}};
  // Macros are items by default: a call in a macro's body is a call of each
  // function that uses the macro, at the line of that use; a macro is no
  // caller itself. Two calls at one line are one call site.
  expect_queries(
      env,
      {
          {"leaf: called by mid, and by main through the macro TWICE",
           {"-Cleaf"},
           "MID\tC:\\SRC\\CHAIN.C\t7\nMAIN\tC:\\SRC\\CHAIN.C\t21\n",
           101},
          {"-R lists the same uses",
           {"-Rleaf"},
           "C:\\SRC\\CHAIN.C\t7\nC:\\SRC\\CHAIN.C\t17\nC:\\SRC\\CHAIN.C\t17\n",
           101},
          {"what the macro TWICE calls",
           {"-cTWICE"},
           "LEAF\tC:\\SRC\\CHAIN.C\t17\n",
           101},
          {"leaf calls nothing", {"-cleaf"}, "", 100},
          {"mid: by top, and by outer through the macro defined inside it",
           {"-Cmid"},
           "TOP\tC:\\SRC\\CHAIN.C\t11\nOUTER\tC:\\SRC\\CHAIN.C\t26\n",
           101},
          {"outer calls its macro, and mid through it",
           {"-couter"},
           "CALL_MID\tC:\\SRC\\CHAIN.C\t26\nMID\tC:\\SRC\\CHAIN.C\t26\n",
           101},
          {"the macro's caller",
           {"-Ccall_mid"},
           "OUTER\tC:\\SRC\\CHAIN.C\t26\n",
           101},
          {"top: called by main; the use at file scope is no call",
           {"-Ctop"},
           "MAIN\tC:\\SRC\\CHAIN.C\t21\n",
           101},
          {"-R lists the use at file scope",
           {"-Rtop"},
           "C:\\SRC\\CHAIN.C\t18\nC:\\SRC\\CHAIN.C\t21\n",
           101},
          {"what top calls", {"-ctop"}, "MID\tC:\\SRC\\CHAIN.C\t11\n", 101},
          {"what main calls, the macro TWICE and leaf through it among them",
           {"-cmain"},
           "TOP\tC:\\SRC\\CHAIN.C\t21\nTWICE\tC:\\SRC\\CHAIN.C\t21\n"
           "LEAF\tC:\\SRC\\CHAIN.C\t21\nFACT\tC:\\SRC\\CHAIN.C\t21\n",
           101},
          {"fact calls itself",
           {"-Cfact"},
           "FACT\tC:\\SRC\\CHAIN.C\t15\nMAIN\tC:\\SRC\\CHAIN.C\t21\n",
           101},
          {"both static helpers, each with its own callers",
           {"-Chelper"},
           "FROM_A\tC:\\SRC\\A.C\t2\nFROM_B\tC:\\SRC\\B.C\t5\n",
           101},
          {"from_b calls the helper of b.c",
           {"-cfrom_b"},
           "HELPER\tC:\\SRC\\B.C\t5\n",
           101},
          {"from_a calls the helper of a.c",
           {"-cfrom_a"},
           "HELPER\tC:\\SRC\\A.C\t2\n",
           101},
          {"an exact lookup gives the first helper",
           {"helper"},
           "HELPER: C:\\SRC\\A.C(1)\n",
           101},
          {"-A gives both",
           {"-A", "helper"},
           "HELPER: C:\\SRC\\A.C(1)\nHELPER: C:\\SRC\\B.C(1)\n",
           101},
          {"-R lists the first helper's references",
           {"-Rhelper"},
           "C:\\SRC\\A.C\t2\n",
           101},
          {"-A -R lists both",
           {"-A", "-Rhelper"},
           "C:\\SRC\\A.C\t2\nC:\\SRC\\B.C\t5\nC:\\SRC\\B.C\t5\n",
           101},
      });
}

TEST(MolkdbE2e, CallersWhenMacrosAreNoItems) {
  // With functions alone as items, the body of a macro defined outside
  // functions lies in its file's pseudo definition: no call, though -R
  // lists it; one defined inside a function's lines calls from it.
  temp_dir dir;
  ASSERT_NO_FATAL_FAILURE(build_call_db(dir, "functions"));
  run_options env;
  env.env = {{"MOLKBASE", dir.at("db/")}};
  expect_queries(
      env,
      {
          {"leaf: called by mid; the uses in TWICE are outside functions",
           {"-Cleaf"},
           "MID\tC:\\SRC\\CHAIN.C\t7\n",
           101},
          {"-R still lists the uses in the macro body",
           {"-Rleaf"},
           "C:\\SRC\\CHAIN.C\t7\nC:\\SRC\\CHAIN.C\t17\nC:\\SRC\\CHAIN.C\t17\n",
           101},
          {"mid: by top, and from the macro inside outer",
           {"-Cmid"},
           "TOP\tC:\\SRC\\CHAIN.C\t11\nOUTER\tC:\\SRC\\CHAIN.C\t25\n",
           101},
          {"outer calls mid in its macro",
           {"-couter"},
           "MID\tC:\\SRC\\CHAIN.C\t25\n",
           101},
          {"what main calls; TWICE is no item",
           {"-cmain"},
           "TOP\tC:\\SRC\\CHAIN.C\t21\nFACT\tC:\\SRC\\CHAIN.C\t21\n",
           101},
      });
}

// Moves a file's modification time by a number of seconds, which may be negative, and leaves
// content and size alone. A test can so separate a change of time from a change of size without
// waiting.
void shift_mtime(const std::string& path, time_t by) {
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // utimensat sets both times, so the access time is passed back as it was read. The nanoseconds
  // of the modification time are kept as well; a shift by 60 and then by -60 restores the stamp
  // exactly.
  timespec times[2] = {st.st_atim, st.st_mtim};
  times[1].tv_sec += by;
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// The test goes through four states of the tree against one database that is not rebuilt:
// untouched, one stamp moved, the stamp moved back, and one file with another size. The steps
// depend on their order, because each starts from the files that the one before left.
TEST_F(MolkdbTree, FreshnessFollowsTheFiles) {
  expect_queries(env, {{"unchanged since the build",
                        {"-b", "ping"},
                        "C:\\SRC\\CALLS.C 3\n",
                        101}});
  // A changed stamp alters the status from 101 to 102 but not the printed line: molk still names
  // the stored place. The query for spaced shows that the check looks at the file of the item
  // found, not at the whole tree.
  shift_mtime(dir.at("src/calls.c"), 60);
  expect_queries(env, {{"touched", {"-b", "ping"}, "C:\\SRC\\CALLS.C 3\n", 102},
                       {"another file is still fresh",
                        {"-b", "spaced"},
                        "C:\\SRC\\WITH SPACE.C 1\n",
                        101}});
  // With the old stamp back the file counts as fresh again, so the answer depends on the file as
  // it is now and not on the earlier 102.
  shift_mtime(dir.at("src/calls.c"), -60);
  expect_queries(
      env, {{"time set back", {"-b", "ping"}, "C:\\SRC\\CALLS.C 3\n", 101}});
  // The new text has one more newline and is thus a byte longer. The stamp alone might not show
  // the change, since FTIME counts whole seconds and the write can fall into the same second as
  // the build; the size differs in any case.
  ASSERT_TRUE(write_file(dir.at("src/with space.c"),
                         "int spaced(void) { return ping(4); }\n\n"));
  expect_queries(
      env,
      {{"size changed", {"-b", "spaced"}, "C:\\SRC\\WITH SPACE.C 1\n", 102}});
}

// Builds without --drive, where drive C: stands for the root of the host's file system. Neither
// command names a base, so both run in the same folder to meet at the default one.
TEST(MolkdbE2e, DefaultDriveIsTheHostRoot) {
  temp_dir d;
  ASSERT_TRUE(make_dir(d.at("src")));
  ASSERT_TRUE(write_file(d.at("src/one.c"), "int one(void) { return 1; }\n"));
  run_result r =
      molkdb({"-q", "--keep-case", d.at("src/one.c")}, {.cwd = d.path});
  ASSERT_EQ(r.status, 0) << r.err;
  run_options env = {.env = {{"MOLKDRIVES", "C=/"}}, .cwd = d.path};
  // For a folder /tmp/x the path becomes C:\tmp\x\src\one.c. It keeps its small letters because
  // the build was given --keep-case, while the item's name is still printed as ONE.
  std::string dos = "C:" + d.path + "/src/one.c";
  for (char& c : dos) {
    c = c == '/' ? '\\' : c;
  }
  // The strings behind c_str() are temporaries that live until the end of this whole statement,
  // which includes the call. Moving the list of cases into a variable first would leave its
  // pointers dangling.
  expect_queries(env,
                 {{"lookup", {"one"}, ("ONE: " + dos + "(1)\n").c_str(), 101},
                  {"fresh", {"-b", "one"}, (dos + " 1\n").c_str(), 101}});
}

// The base name is cut to six characters, which leaves two for the table: project.x gives
// projecFS.DBF. molkdb and molk must cut it alike, or molk would look for tables that the build
// did not write.
TEST(MolkdbE2e, BaseNamedAsMolkNamesIt) {
  temp_dir d;
  ASSERT_TRUE(write_file(d.at("one.c"), "int one(void) { return 1; }\n"));
  run_result r = molkdb({"-q", "-f", d.at("project.x"), d.at("one.c")});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* t : {"FS", "FD", "FE", "FF"}) {
    SCOPED_TRACE(t);
    EXPECT_TRUE(
        std::filesystem::exists(d.at(std::string("projec") + t + ".DBF")));
  }
  // molk is given the full name, just as molkdb was, and must arrive at the same shortened files
  // by itself.
  r = run_molk({"-f" + d.at("project.x"), "-a", "one"});
  EXPECT_EQ(r.out, "ONE\n");
  // MOLKBASE is the default for molkdb as for molk.
  r = molkdb({"-q", d.at("one.c")}, {.env = {{"MOLKBASE", d.at("other")}}});
  ASSERT_EQ(r.status, 0) << r.err;
  // The name other has five characters and stays whole. No -f is given in this run, so the base
  // can come from MOLKBASE alone.
  EXPECT_TRUE(std::filesystem::exists(d.at("otherFS.DBF")));
}

// Without -q the run ends with its summary and then the settings that molk
// needs, as shell lines that work when pasted, from any folder.
TEST(MolkdbE2e, PrintsTheSettingsForMolk) {
  temp_dir d;
  ASSERT_TRUE(make_dir(d.at("my project")));
  ASSERT_TRUE(make_dir(d.at("my project/src")));
  ASSERT_TRUE(write_file(d.at("my project/src/one.c"),
                         "int one(void) { return 1; }\n"));
  make_db_folder(d);
  run_result r = molkdb({"-f", "db/", "--drive", "C=my project", "my project"},
                        {.cwd = d.path});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  const std::string settings =
      "# from any folder molk finds this database and its sources with:\n"
      "export MOLKBASE=" +
      d.at("db/") +
      "\n"
      "export MOLKDRIVES='C=" +
      d.at("my project") + "'\n";
  const std::string recorded = "# molk in " + d.at("db") +
                               " or a folder below it needs no setting: the "
                               "drives are recorded in " +
                               d.at("db/QARDR.TXT") + "\n";
  size_t summary_end = r.err.find('\n') + 1;
  EXPECT_TRUE(std::regex_match(
      r.err.substr(0, summary_end),
      std::regex("molkdb: 1 files, 1 items, 1 definitions, 0 references in "
                 "[0-9]+\\.[0-9] s\n")))
      << r.err;
  EXPECT_EQ(r.err.substr(summary_end), recorded + settings);
  r = run_program(
      {"/bin/sh", "-c", settings + "exec \"$0\" -H -b one", molk_path()},
      {.cwd = d.at("my project/src")});
  EXPECT_EQ(r.out, "one.c 1\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 101);
  // -q: nothing.
  r = molkdb({"-q", "-f", "db/", "--drive", "C=my project", "my project"},
             {.cwd = d.path});
  EXPECT_EQ(r.err, "");
}

// One molkdb in the project's folder sets everything up: in a new shell
// with no variable set, molk anywhere below finds the database by looking
// upwards and its sources through the drive record beside it, for -H, -e,
// the freshness check of batch lines and -D with a host path. MOLKDRIVES,
// when set and not empty, still decides; an empty one counts as unset.
TEST(MolkdbE2e, TheDriveRecordNeedsNoSetting) {
  temp_dir d;
  ASSERT_TRUE(make_dir(d.at("proj")));
  ASSERT_TRUE(make_dir(d.at("proj/src")));
  ASSERT_TRUE(make_dir(d.at("proj/src/Lib")));
  ASSERT_TRUE(write_file(d.at("proj/src/main.c"),
                         "int main(void)\n{\n  return helper();\n}\n"));
  ASSERT_TRUE(write_file(d.at("proj/src/Lib/Util.c"),
                         "int helper(void) { return 0; }\n"));
  run_result r = molkdb({"-q", "--drive", "C=" + d.at("proj"), "src"},
                        {.cwd = d.at("proj")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(file_content(d.at("proj/QARDR.TXT")),
            "MOLK DRIVES 1\nC=" + d.at("proj") + "\n");
  const std::string editor = d.at("edit.sh");
  ASSERT_TRUE(write_file(editor, "#!/bin/sh\necho \"[$1][$2]\"\n"));
  ASSERT_EQ(chmod(editor.c_str(), 0755), 0);
  const run_options in_src = {.input = "y", .cwd = d.at("proj/src")};
  // clang-format off
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string out;
    int status;
  } cases[] = {
      {"the report line", {"-H", "helper"}, "HELPER: Lib/Util.c(1)\n", 101},
      {"batch lines, their files unchanged", {"-H", "-b%s:%d: ", "*"},
       "Lib/Util.c:1: \nmain.c:1: \n", 101},
      {"the references", {"-H", "-RHELPER"}, "main.c\t3\n", 101},
      {"-D with a host path", {"-Dlib/util.c"}, "HELPER\t1\n", 101},
      {"the editor gets the host name", {"-E" + editor + " %s %d", "-e", "helper"},
       "'HELPER' found - edit? (Y[es] N[o] Q[uit]) Y\n[" + d.at("proj/src/Lib/Util.c") +
           "][1]\n", 101},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    r = molk_run(c.args, in_src);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, c.status);
  }
  // The freshness check finds the file through the record: a changed
  // source gives status 102.
  ASSERT_TRUE(write_file(d.at("proj/src/main.c"), "int main(void);\n"));
  r = molk_run({"-b", "main"}, in_src);
  EXPECT_EQ(r.out, "C:\\SRC\\MAIN.C 1\n");
  EXPECT_EQ(r.status, 102);
  // MOLKDRIVES decides when it is set: here it maps C elsewhere.
  ASSERT_TRUE(make_dir(d.at("other")));
  run_options other = in_src;
  other.env = {{"MOLKDRIVES", "C=" + d.at("other")}};
  r = molk_run({"-H", "-RHELPER"}, other);
  EXPECT_EQ(r.out, d.at("other/SRC/MAIN.C") + "\t3\n");
  EXPECT_EQ(r.err, "");
  other.env = {{"MOLKDRIVES", ""}};
  r = molk_run({"-H", "-RHELPER"}, other);
  EXPECT_EQ(r.out, "main.c\t3\n");
  EXPECT_EQ(r.err, "");
}

// Without a record and without MOLKDRIVES, -H names each file by its DOS
// name as before and says once how to map the drives; a record that
// cannot be read maps nothing and is named once.
TEST(MolkdbE2e, WithoutADriveRecord) {
  temp_dir d;
  ASSERT_TRUE(make_dir(d.at("src")));
  ASSERT_TRUE(write_file(d.at("src/a.c"), "int a(void) { return b(); }\n"));
  ASSERT_TRUE(write_file(d.at("src/b.c"), "int b(void) { return a(); }\n"));
  ASSERT_EQ(
      molkdb({"-q", "--drive", "C=" + d.path, "src"}, {.cwd = d.path}).status,
      0);
  const std::string hint =
      "molk: drive C is mapped to no folder: set MOLKDRIVES=C=FOLDER (';' "
      "between drives), or build the database again with molkdb, which "
      "records its drives beside it\n";
  const std::string dos_names = "C:\\SRC\\A.C 1\nC:\\SRC\\B.C 1\n";
  ASSERT_EQ(unlink(d.at("QARDR.TXT").c_str()),
            0);  // as an older molkdb left it
  run_result r = molk_run({"-H", "-b", "*"}, {.cwd = d.path});
  EXPECT_EQ(r.out, dos_names);
  EXPECT_EQ(r.err, hint);
  EXPECT_EQ(r.status, 101);
  // Without -H nothing is said.
  r = molk_run({"-b", "*"}, {.cwd = d.path});
  EXPECT_EQ(r.out, dos_names);
  EXPECT_EQ(r.err, "");
  // clang-format off
  const struct { const char* name; std::string bytes; } unreadable[] = {
      {"no first line", ""},
      {"another first line", "MOLK DRIVES 2\nC=" + d.path + "\n"},
      {"a line without a letter", "MOLK DRIVES 1\n=" + d.path + "\n"},
      {"a letter twice", "MOLK DRIVES 1\nC=" + d.path + "\nc=/\n"},
      {"lines ended by CR LF", "MOLK DRIVES 1\r\nC=" + d.path + "\r\n"},
  };
  // clang-format on
  for (const auto& c : unreadable) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(write_file(d.at("QARDR.TXT"), c.bytes));
    r = molk_run({"-H", "-b", "*"}, {.cwd = d.path});
    EXPECT_EQ(r.out, dos_names);
    EXPECT_EQ(r.err,
              "molk: cannot read the drive record QARDR.TXT: no drive is "
              "mapped\n");
    EXPECT_EQ(r.status, 101);
  }
  // A FIFO in its place is refused at once, not waited on (a run that
  // waits is ended after 10 s).
  ASSERT_EQ(unlink(d.at("QARDR.TXT").c_str()), 0);
  ASSERT_EQ(mkfifo(d.at("QARDR.TXT").c_str(), 0600), 0);
  r = run_program({"/usr/bin/timeout", "10", molk_path(), "-H", "-b", "*"},
                  {.cwd = d.path});
  EXPECT_EQ(r.out, dos_names);
  EXPECT_EQ(r.err,
            "molk: cannot read the drive record QARDR.TXT: no drive is "
            "mapped\n");
}

TEST(MolkdbE2e, FailedRunLeavesTheOldDatabase) {
  temp_dir d;
  ASSERT_TRUE(make_dir(d.at("src")));
  ASSERT_TRUE(write_file(d.at("src/one.c"), "int one(void) { return 1; }\n"));
  ASSERT_TRUE(make_dir(d.at("db")));
  ASSERT_EQ(molkdb({"-q", "-f", d.at("db/"), d.at("src")}).status, 0);
  std::string before = file_content(d.at("db/QARFS.DBF"));
  std::string state_before = file_content(d.at("db/QARST.DAT"));
  ASSERT_TRUE(write_file(d.at("src/two.c"), "int two(void) { return 2; }\n"));
  const struct {
    const char* what;
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {"ctags missing", {"--ctags=/nonexistent/ctags"}, "universal-ctags"},
      {"ctags fails", {"--ctags=false"}, "universal-ctags"},
      {"name over the limit", {}, "longer than 80 characters"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (std::string(c.what) == "name over the limit") {
      ASSERT_TRUE(write_file(d.at("src/long.c"), "int " + std::string(81, 'x') +
                                                     "(void) { return 0; }\n"));
    }
    std::vector<std::string> args = {"-q", "-f", d.at("db/")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(d.at("src"));
    run_result r = molkdb(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(file_content(d.at("db/QARFS.DBF")), before);
    EXPECT_EQ(file_content(d.at("db/QARST.DAT")), state_before);
    EXPECT_EQ(
        dir_names(d.at("db")),
        (std::vector<std::string>{"QARDR.TXT", "QARFC.DBF", "QARFD.DBF",
                                  "QARFE.DBF", "QARFF.DBF", "QARFN.DBF",
                                  "QARFS.DBF", "QARIX.DAT", "QARST.DAT"}));
  }
  // With -k the long name is left out, said so, and the rest is written.
  run_result r = molkdb({"-q", "-k", "-f", d.at("db/"), d.at("src")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(
      r.err.find("1 definition left out: names longer than 80 characters"),
      std::string::npos)
      << r.err;
  EXPECT_EQ(run_molk({"-f" + d.at("db/"), "-a", "*"}).out, "ONE\nTWO\n");
}

TEST(MolkdbE2e, CommandLineErrors) {
  const struct {
    const char* what;
    std::vector<std::string> args;
    int status;
    const char* message;
  } cases[] = {
      {"unknown option", {"--nonsense"}, 2, "bad option"},
      {"bad drive", {"--drive", "C:/x"}, 2, "LETTER=FOLDER"},
      {"missing path", {"/nonexistent/src"}, 1, "cannot find /nonexistent/src"},
      {"file outside the drive",
       {"--drive", "D=/nonexistent", "/etc/hostname"},
       1,
       "outside every --drive folder"},
      {"no such database folder",
       {"-f", "missing/", "/etc/hostname"},
       1,
       "cannot write missing/QARFS.DBF.tmp"},
      {"no sources",
       {"-f", "x", "."},
       1,
       "no C, C++ sources (molkdb --list-languages shows their files) found "
       "under ."},
      {"unknown language",
       {"--languages=c,cobol", "."},
       2,
       "unknown language 'cobol' in --languages; molkdb reads C, C++, C#,"},
      {"empty language list", {"--languages=c,", "."}, 2, "an empty name"},
      {"unknown kind",
       {"--kinds=functions,widgets", "."},
       2,
       "unknown kind 'widgets' in --kinds"},
      {"map of an unknown language",
       {"--map-Cobol=+.cob", "."},
       2,
       "bad option --map-Cobol=+.cob: molkdb reads no language 'Cobol'"},
      {"no jobs", {"-j", "0", "/etc/hostname"}, 2, "bad number of jobs '0'"},
      {"jobs not a number",
       {"--jobs=two", "/etc/hostname"},
       2,
       "bad number of jobs 'two' (1 to 1024)"},
      {"too many jobs", {"-j1025", "/etc/hostname"}, 2, "bad number of jobs"},
      {"jobs without a number", {"-j"}, 2, "molkdb: -j needs a value; see"},
      {"base without a value", {"-f"}, 2, "molkdb: -f needs a value; see"},
      {"base without a value after -q", {"-qf"}, 2, "molkdb: -f needs a value"},
      {"drive without a value", {"--drive"}, 2, "--drive needs a value"},
      {"languages without a value", {"--languages"}, 2, "--languages needs"},
      {"drive letter given twice",
       {"--drive", "C=/usr", "-dc=/tmp", "/etc/hostname"},
       2,
       "molkdb: drive C is given twice (--drive C=/usr and C=/tmp); give each "
       "letter one folder\n"},
  };
  temp_dir d;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    run_result r = molkdb(c.args, {.cwd = d.path});
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_TRUE(dir_names(d.path).empty());
  }
}

// The summary, then the settings for molk (PrintsTheSettingsForMolk).
std::regex summary_and_settings(const std::string& summary) {
  return std::regex(summary + "\n# molk in (.|\n)*");
}

TEST_F(MolkdbTree, SummaryUnlessQuiet) {
  std::vector<std::string> args = {"-f", dir.at("db/"), "--drive",
                                   "C=" + dir.path, dir.at("src")};
  run_result r = molkdb(args);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::regex_match(
      r.err, summary_and_settings("molkdb: 4 files, 7 items, 8 definitions, 7 "
                                  "references in [0-9]+\\.[0-9] s")))
      << r.err;
  // The options add up from run to run. With -u and unchanged files none of the 4 is read again,
  // yet the totals must be the same as after a full build, so the rest comes from what the last
  // build kept.
  args.push_back("-u");
  r = molkdb(args);
  EXPECT_TRUE(std::regex_match(
      r.err,
      summary_and_settings("molkdb: 4 files, 7 items, 8 definitions, 7 "
                           "references in [0-9.]+ s \\(0 of 4 files read\\)")))
      << r.err;
  // With -q added to the same options, both the summary and the settings must go.
  args.push_back("-q");
  r = molkdb(args);
  EXPECT_EQ(r.err, "");
}

// A whole build that drops more than half of the files of the database it
// replaces says so, with both counts, and replaces it all the same; half
// or fewer dropped, nothing is said.
TEST_F(MolkdbTree, BuildThatDropsMoreThanHalfTheFilesSaysSo) {
  const struct {
    std::vector<std::string> sources;
    const char* err;
    const char* files;  // molk -F
  } steps[] = {
      {{"src/a.c"},
       "molkdb: more than half of the files are gone: the database held 4 "
       "files and now holds 1\n",
       "C:\\SRC\\A.C\n"},
      {{"src"}, "", nullptr},
      {{"src/a.c", "src/b.c"}, "", "C:\\SRC\\A.C\nC:\\SRC\\B.C\n"},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.sources.back());
    std::vector<std::string> args = {"-q", "-f", dir.at("db/"), "--drive",
                                     "C=" + dir.path};
    for (const std::string& p : s.sources) {
      args.push_back(dir.at(p));
    }
    run_result r = molkdb(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, s.err);
    if (s.files != nullptr) {
      EXPECT_EQ(run_molk({"-F"}, env).out, s.files);
    }
  }
}

// A run of more than a second reports its phase and counts on the way.
TEST_F(MolkdbTree, ProgressOfALongRun) {
  ASSERT_TRUE(write_file(dir.at("slow-ctags"),
                         "#!/bin/sh\nsleep 1.3\nexec ctags \"$@\"\n"));
  std::filesystem::permissions(dir.at("slow-ctags"),
                               std::filesystem::perms::owner_all);
  // Four jobs: the four files in four shares, each child slow at once.
  std::vector<std::string> args = {"-j",
                                   "4",
                                   "--ctags=" + dir.at("slow-ctags"),
                                   "-f",
                                   dir.at("db/"),
                                   "--drive",
                                   "C=" + dir.path,
                                   dir.at("src")};
  run_result r = molkdb(args);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::regex_search(
      r.err, std::regex("^molkdb: definitions: 0/4 files, 0 definitions, 0 "
                        "references\n")))
      << r.err;
  EXPECT_TRUE(std::regex_search(
      r.err, std::regex("\nmolkdb: 4 files, 7 items, 8 definitions, 7 "
                        "references in [0-9.]+ s\n# molk in")))
      << r.err;
  args.push_back("-q");
  r = molkdb(args);
  EXPECT_EQ(r.err, "");
}

TEST(MolkdbE2e, HelpListsTheAddedOptionsAfterTheUsage) {
  run_result r = molkdb({"-h"});
  EXPECT_EQ(r.status, 0);
  const std::string last = "  -V, --version              the version\n";
  size_t usage_end = r.out.find(last);
  ASSERT_NE(usage_end, std::string::npos) << r.out;
  EXPECT_EQ(
      r.out.substr(usage_end + last.size()),
      "\n"
      "Added options:\n"
      "  -j N, --jobs=N             N ctags children and N scanning "
      "threads (default:\n"
      "                             the CPUs this process may run on)\n"
      "  -u, --update               read again only the files that "
      "changed since the\n"
      "                             last build of this base; without PATH "
      "and options\n"
      "                             those it recorded (PATHs inside them: "
      "only those);\n"
      "                             without -f the base is found as molk "
      "finds it\n"
      "\n"
      "Languages and kinds:\n"
      "      --languages=LIST       the languages to read, Universal Ctags "
      "names or all\n"
      "                             (default: C,C++)\n"
      "      --kinds=LIST           what becomes an item: functions, macros, "
      "types,\n"
      "                             variables, constants, members, all, or "
      "ctags kinds\n"
      "                             (default: functions,macros,types)\n"
      "      --map-LANG=PATTERNS    which files LANG takes, as ctags has it: "
      "+.EXT,\n"
      "                             -.EXT, +(PATTERN), .EXT (repeatable); "
      "without\n"
      "                             --map-C or --map-C++ the .c files of a "
      "tree that\n"
      "                             holds C++ are read as C++ (--map-C=+.c: "
      "as C)\n"
      "      --list-languages       the languages and their files; no build\n"
      "\n"
      "Trees larger than one database:\n"
      "      --split                when the tree does not fit one database, "
      "write a\n"
      "                             set of parts and the set file BASE.SET "
      "(QAR.SET)\n"
      "      --part-size=N          with --split: at most N definitions (FD "
      "records)\n"
      "                             in a part (default: 99999)\n"
      "      --split -u             keep a build state for the set "
      "(BASE.SET.g/STATE);\n"
      "                             -u reads again only the files that "
      "changed\n"
      "\n"
      "Beside the tables (or the set file) molkdb records the drives in "
      "BASEDR.TXT\n"
      "(QARDR.TXT), which molk reads when MOLKDRIVES is not set.\n");
}

// The values that python3-dbfread reads from the tables, one record a line.
const char* const DBFREAD_SCRIPT = R"(
import sys, dbfread
for t in ("FS", "FD", "FE", "FF"):
    table = dbfread.DBF(sys.argv[1] + "QAR" + t + ".DBF", encoding="latin-1")
    print(t, " ".join("%s:%s:%d:%d" % (f.name, f.type, f.length, f.decimal_count)
                      for f in table.fields))
    for r in table:
        print(" ", "|".join(str(v) for v in r.values()))
)";

// The expected FTIME of a file as text. It uses the same conversion as the builder, so the
// comparison shows that the right stamp was stored and in the right field; the rule itself is
// tested with fixed values in ftime_test.cc.
std::string ftime_text(const std::string& path) {
  struct stat st;
  stat(path.c_str(), &st);
  int32_t t = 0;
  stamp_to_seconds(st.st_mtime, &t);
  return std::to_string(t);
}

TEST_F(MolkdbTree, IndependentReaderGetsTheSameValues) {
  run_result r =
      run_program({"/usr/bin/python3", "-c", DBFREAD_SCRIPT, dir.at("db/")});
  // The reader is an optional package, so a Python run that fails skips this test rather than
  // failing it, and the reason is shown.
  if (r.status != 0) {
    GTEST_SKIP() << "python3 with dbfread (Debian python3-dbfread) is missing: "
                 << r.err;
  }
  // FF: FNAME|PATH|DRIVE|FTIME|SIZE|CBYTES|LINES|CNT|MCNT|FLAG
  const struct {
    const char* fname;
    const char* host;
    const char*
        rest;  // LINES, CNT (definitions), MCNT (references in it), FLAG
  } files[] = {{"A.C", "a.c", "2|2|1|0"},
               {"B.C", "b.c", "5|2|2|0"},
               {"CALLS.C", "calls.c", "12|2|3|0"},
               {"WITH SPACE.C", "with space.c", "1|1|1|0"}};
  // The FF rows are put together at run time, because the stamps change with each run; sizes are
  // taken from the host files in the same way. The 0 between size and lines is CBYTES.
  std::string ff;
  for (const auto& f : files) {
    std::string host = dir.at("src/") + f.host;
    ff += std::string("  ") + f.fname + "|\\SRC\\|C|" + ftime_text(host) + "|" +
          std::to_string(std::filesystem::file_size(host)) + "|0|" + f.rest +
          "\n";
  }
  EXPECT_EQ(
      r.out,
      "FS NAME:C:80:0 ID_D:N:5:0 STATUS:N:5:0 MCNT:N:5:0\n"
      "  PING|5|1|3\n  PONG|6|1|1\n  RUN_A|2|1|0\n  RUN_B|4|1|0\n"
      "  SPACED|8|1|1\n  STEP|1|1|1\n  STEP|3|1|1\n"
      "FD ID_SRC:N:5:0 LINE:N:5:0 STATUS:N:5:0\n"
      "  1|1|1\n  1|2|1\n  2|1|1\n  2|5|1\n  3|3|1\n  3|7|1\n  3|0|0\n  4|1|1\n"
      "FE TYPE:C:1:0 ID_D:N:5:0 ID_S:N:5:0 LINE:N:5:0\n"
      "  E|2|6|2\n  E|4|7|5\n  E|4|5|5\n  E|5|2|5\n  E|6|1|10\n  E|7|1|12\n  "
      "E|8|1|1\n"
      "FF FNAME:C:255:0 PATH:C:255:0 DRIVE:C:1:0 FTIME:N:11:0 SIZE:N:7:0 "
      "CBYTES:N:7:0 "
      "LINES:N:5:0 CNT:N:5:0 MCNT:N:5:0 FLAG:N:5:0\n" +
          ff);
}

// --- languages and kinds ---------------------------------------------------

// One source of each language: a definition of area (a method where the
// language has classes), a mention in a comment and one in a string that
// are no references, and a call that is one.
struct language_tree_file {
  // Passed on as written here. The table mixes forms such as c++, sql and Java, so it also shows
  // that molkdb takes the names in small letters.
  const char* language;  // for --languages
  const char* name;      // in src/
  const char* text;
  // The expected line numbers count the lines of text, so the two must be changed together.
  std::vector<query_case> queries;
};

// clang-format off
const language_tree_file LANGUAGE_FILES[] = {
    {"C", "shape.c",
     "/* area() is mentioned here but not called */\n"
     "int area(int w, int h)\n"
     "{\n"
     "  return w * h;\n"
     "}\n"
     "int main(void)\n"
     "{\n"
     "  const char *s = \"area(1, 2)\";\n"
     "  return area(2, 3) + (s[0] == 'a');\n"
     "}\n",
     {{"C: lookup", {"area"}, "AREA: C:\\SRC\\SHAPE.C(2)\n", 101},
      {"C: references", {"-Rarea"}, "C:\\SRC\\SHAPE.C\t9\n", 101}}},
    {"c++", "shape.cc",
     "// area() in a comment\n"
     "class Shape {\n"
     " public:\n"
     "  double area() const;\n"
     "};\n"
     "double Shape::area() const { return 1.0; }\n"
     "int main() {\n"
     "  Shape s;\n"
     "  const char* t = R\"(s.area())\";\n"
     "  return static_cast<int>(s.area()) + t[0];\n"
     "}\n",
     {{"C++: Shape::area by its own name", {"area"},
       "AREA: C:\\SRC\\SHAPE.CC(6)\n", 101},
      {"C++: a call of the method", {"-Rarea"}, "C:\\SRC\\SHAPE.CC\t10\n", 101},
      {"C++: the class", {"-Rshape"},
       "C:\\SRC\\SHAPE.CC\t6\nC:\\SRC\\SHAPE.CC\t8\n", 101}}},
    {"C#", "Shape.cs",
     "// Area() in a comment\n"
     "class Shape {\n"
     "  public int Area() { return 1; }\n"
     "  static void Main() {\n"
     "    string s = @\"Area()\";\n"
     "    System.Console.WriteLine(new Shape().Area() + s);\n"
     "  }\n"
     "}\n",
     {{"C#: lookup", {"area"}, "AREA: C:\\SRC\\SHAPE.CS(3)\n", 101},
      {"C#: references", {"-Rarea"}, "C:\\SRC\\SHAPE.CS\t6\n", 101}}},
    {"Java", "Shape.java",
     "/* area() in a comment */\n"
     "class Shape {\n"
     "  int area() { return 1; }\n"
     "  public static void main(String[] args) {\n"
     "    String s = \"area()\";\n"
     "    System.out.println(new Shape().area() + s);\n"
     "  }\n"
     "}\n",
     {{"Java: lookup", {"area"}, "AREA: C:\\SRC\\SHAPE.JAVA(3)\n", 101},
      {"Java: references", {"-Rarea"}, "C:\\SRC\\SHAPE.JAVA\t6\n", 101}}},
    {"JavaScript", "shape.js",
     "// area() in a comment\n"
     "function area(w, h) {\n"
     "  return w * h;\n"
     "}\n"
     "const s = 'area(1, 2)';\n"
     "console.log(`${s} area`, area(2, 3));\n",
     {{"JavaScript: lookup", {"area"}, "AREA: C:\\SRC\\SHAPE.JS(2)\n", 101},
      {"JavaScript: references", {"-Rarea"}, "C:\\SRC\\SHAPE.JS\t6\n", 101}}},
    {"Go", "shape.go",
     "package main\n"
     "\n"
     "// area() in a comment\n"
     "func area(w, h int) int {\n"
     "\treturn w * h\n"
     "}\n"
     "\n"
     "func main() {\n"
     "\ts := `area(1, 2)`\n"
     "\tprintln(s, area(2, 3))\n"
     "}\n",
     {{"Go: lookup", {"area"}, "AREA: C:\\SRC\\SHAPE.GO(4)\n", 101},
      {"Go: references", {"-Rarea"}, "C:\\SRC\\SHAPE.GO\t10\n", 101}}},
    {"Rust", "shape.rs",
     "// area() in a comment\n"
     "fn area(w: i32, h: i32) -> i32 {\n"
     "    w * h\n"
     "}\n"
     "fn main() {\n"
     "    let s = r#\"area(\"x\")\"#;\n"
     "    println!(\"{} {}\", s, area(2, 3));\n"
     "}\n",
     {{"Rust: lookup", {"area"}, "AREA: C:\\SRC\\SHAPE.RS(2)\n", 101},
      {"Rust: references", {"-Rarea"}, "C:\\SRC\\SHAPE.RS\t7\n", 101}}},
    {"Python", "shape.py",
     "# area() in a comment\n"
     "class Shape:\n"
     "    def area(self):\n"
     "        \"\"\"area() in a docstring\"\"\"\n"
     "        return 1\n"
     "\n"
     "\n"
     "s = 'area()'\n"
     "print(Shape().area(), s)\n",
     {{"Python: the method", {"area"}, "AREA: C:\\SRC\\SHAPE.PY(3)\n", 101},
      {"Python: references", {"-Rarea"}, "C:\\SRC\\SHAPE.PY\t9\n", 101}}},
    {"Ruby", "shape.rb",
     "# area in a comment\n"
     "class Shape\n"
     "  def area\n"
     "    1\n"
     "  end\n"
     "end\n"
     "s = \"area\"\n"
     "puts Shape.new.area, s\n",
     {{"Ruby: lookup", {"area"}, "AREA: C:\\SRC\\SHAPE.RB(3)\n", 101},
      {"Ruby: references", {"-Rarea"}, "C:\\SRC\\SHAPE.RB\t8\n", 101}}},
    {"Perl", "shape.pl",
     "# area() in a comment\n"
     "sub area {\n"
     "    return 1;\n"
     "}\n"
     "my $s = 'area()';\n"
     "print area(), $s;\n",
     {{"Perl: lookup", {"area"}, "AREA: C:\\SRC\\SHAPE.PL(2)\n", 101},
      {"Perl: references", {"-Rarea"}, "C:\\SRC\\SHAPE.PL\t6\n", 101}}},
    {"Sh", "shape.sh",
     "# area in a comment\n"
     "area() {\n"
     "  echo 1\n"
     "}\n"
     "s=\"area\"\n"
     "area\n"
     "echo \"$s area\" area\n",
     {{"Sh: lookup", {"area"}, "AREA: C:\\SRC\\SHAPE.SH(2)\n", 101},
      {"Sh: a command, no argument", {"-Rarea"}, "C:\\SRC\\SHAPE.SH\t6\n",
       101}}},
    {"Make", "Makefile",
     "# build in a comment\n"
     "CC = cc\n"
     "all: build\n"
     "build:\n"
     "\t$(CC) -o prog prog.c\n"
     "\t@echo \"build done\"\n",
     {{"Make: a target", {"build"}, "BUILD: C:\\SRC\\MAKEFILE(4)\n", 101},
      {"Make: a prerequisite", {"-Rbuild"}, "C:\\SRC\\MAKEFILE\t3\n", 101},
      {"Make: a macro", {"-Rcc"}, "C:\\SRC\\MAKEFILE\t5\n", 101}}},
    {"Lua", "shape.lua",
     "-- area() in a comment\n"
     "local function area(w, h)\n"
     "  return w * h\n"
     "end\n"
     "local s = [[area(1, 2)]]\n"
     "print(area(2, 3), s)\n",
     {{"Lua: lookup", {"area"}, "AREA: C:\\SRC\\SHAPE.LUA(2)\n", 101},
      {"Lua: references", {"-Rarea"}, "C:\\SRC\\SHAPE.LUA\t6\n", 101}}},
    {"sql", "shape.sql",
     "-- area() in a comment\n"
     "CREATE FUNCTION area(w INT, h INT) RETURNS INT AS $$\n"
     "  SELECT w * h;\n"
     "$$ LANGUAGE sql;\n"
     "SELECT AREA(2, 3), 'area(1, 2)';\n",
     {{"SQL: lookup", {"area"}, "AREA: C:\\SRC\\SHAPE.SQL(2)\n", 101},
      {"SQL: a call in other letters", {"-Rarea"}, "C:\\SRC\\SHAPE.SQL\t5\n",
       101}}},
};
// clang-format on

// Writes `text` to `path`, making the folders on the way.
void write_with_folders(const std::string& path, const std::string& text) {
  // Folders that exist already are no error, so several files can go into the same one. The path
  // must have a folder part, because an empty parent path could not be created.
  std::filesystem::create_directories(
      std::filesystem::path(path).parent_path());
  ASSERT_TRUE(write_file(path, text)) << path;
}

// Writes one source for each language but builds nothing yet, unlike MolkdbTree: the tests differ
// in the languages and mappings they build with, and some build several times.
class MolkdbLanguages : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const language_tree_file& f : LANGUAGE_FILES) {
      write_with_folders(dir.at(std::string("src/") + f.name), f.text);
    }
    write_with_folders(dir.at("src/notes.txt"),
                       "area\n");  // no language's file
    make_db_folder(dir);
    env.env = {{"MOLKBASE", dir.at("db/")}, {"MOLKDRIVES", "C=" + dir.path}};
  }
  // The base and the drive come first and the test's own options and paths follow. Repeated calls
  // write to the same base, so a later build replaces the earlier one. The result is returned
  // unchecked, and the tests assert the status themselves.
  run_result build(std::vector<std::string> args) {
    std::vector<std::string> all = {"-q", "-f", dir.at("db/"), "--drive",
                                    "C=" + dir.path};
    all.insert(all.end(), args.begin(), args.end());
    return molkdb(all);
  }
  temp_dir dir;
  run_options env;
};

// Each language alone: of the whole tree only its own file is read, and
// only the call is a reference.
TEST_F(MolkdbLanguages, EachLanguage) {
  // The rounds share one base. The -F query at the end of a round therefore shows two things: no
  // other source of the tree was read, and nothing of the previous language's build is left.
  for (const language_tree_file& f : LANGUAGE_FILES) {
    SCOPED_TRACE(f.language);
    run_result r =
        build({std::string("--languages=") + f.language, dir.at("src")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::string dos = f.name;
    for (char& c : dos) {
      // Stored paths are in capitals, so shape.cc is expected as SHAPE.CC. The cast to unsigned
      // char is there because toupper is undefined for negative values, which a plain char may
      // have.
      c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    }
    // The table is const, so the extra query goes into a copy.
    std::vector<query_case> queries = f.queries;
    // This needs a name of its own: the query keeps just the pointer, and a temporary would be
    // gone before expect_queries reads it.
    std::string files = "C:\\SRC\\" + dos + "\n";
    queries.push_back({"only its own file", {"-F"}, files.c_str(), 101});
    expect_queries(env, queries);
  }
}

// All languages in one database: each call names the item of its own
// language, however many items of that name there are.
TEST_F(MolkdbLanguages, AllTogether) {
  run_result r = build({"--languages=all", dir.at("src")});
  ASSERT_EQ(r.status, 0) << r.err;
  run_result files = run_molk({"-F"}, env);
  // One line for each of the 14 entries of LANGUAGE_FILES, so an added language changes this
  // number and probably the 13 below.
  EXPECT_EQ(std::count(files.out.begin(), files.out.end(), '\n'), 14);
  EXPECT_EQ(files.out.find("NOTES.TXT"), std::string::npos);
  // -B lists the 13 items named AREA with their FD records; -b -r picks
  // each, and -R of the first (C#, first in path order) stays in its file.
  run_result items = run_molk({"-B", "area"}, env);
  // The Makefile is the one source without an area, which leaves 13. The C++ source counts once:
  // the declaration inside the class is no definition of its own.
  EXPECT_EQ(std::count(items.out.begin(), items.out.end(), '\n'), 13);
  // The C# source comes first because its host name is Shape.cs and a capital S sorts before a
  // small one. By the stored names, all in capitals, SHAPE.C would have been ahead of it.
  expect_queries(
      env,
      {{"first AREA", {"-Rarea"}, "C:\\SRC\\SHAPE.CS\t6\n", 101},
       {"a name of make's only", {"-Rcc"}, "C:\\SRC\\MAKEFILE\t5\n", 101}});
}

TEST_F(MolkdbLanguages, MappingFromCtags) {
  // Listing the languages needs no base and no source. A star marks the languages chosen with
  // --languages, so C appears without one, and the pattern added by --map-sh shows up in the list.
  run_result r =
      molkdb({"--languages=sh,python", "--map-sh=+.txt", "--list-languages"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("  C          *.c\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("* Python     *.py"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("* Sh         *.sh"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" *.txt\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "");
  // The folder walk takes notes.txt as a shell script, as ctags reads it.
  r = build({"--languages=Sh", "--map-Sh=+.txt", dir.at("src")});
  ASSERT_EQ(r.status, 0) << r.err;
  expect_queries(env, {{"walk by the map",
                        {"-F"},
                        "C:\\SRC\\NOTES.TXT\nC:\\SRC\\SHAPE.SH\n",
                        101},
                       {"its command counts",
                        {"-Rarea"},
                        "C:\\SRC\\NOTES.TXT\t1\nC:\\SRC\\SHAPE.SH\t6\n",
                        101}});
  // A file named on the command line that no language takes is read as the
  // first language given.
  write_with_folders(dir.at("bin/run"), "perim() { area; }\nperim\n");
  r = build({"--languages=Sh,C", dir.at("bin/run")});
  ASSERT_EQ(r.status, 0) << r.err;
  expect_queries(env,
                 {{"named file", {"perim"}, "PERIM: C:\\BIN\\RUN(1)\n", 101},
                  {"read as shell", {"-Rperim"}, "C:\\BIN\\RUN\t2\n", 101}});
}

TEST_F(MolkdbLanguages, LanguageCtagsDoesNotKnow) {
  // A wrapper that runs the real ctags and drops output lines starting with Lua, so Lua is missing
  // from the language list that molkdb asks for. The inner ctags is looked up on the PATH, so the
  // wrapper does not call itself.
  std::string fake = dir.at("ctags");
  write_with_folders(fake, "#!/bin/sh\nctags \"$@\" | grep -v '^Lua'\n");
  chmod(fake.c_str(), 0755);
  run_result r =
      molkdb({"--ctags=" + fake, "--languages=c,lua", dir.at("src")});
  EXPECT_EQ(r.status, 1);
  // The message has ctags' own spelling, Lua, although the option said lua.
  EXPECT_EQ(r.err, "molkdb: '" + fake +
                       "' does not know the language Lua (ctags "
                       "--list-languages lists those it knows)\n");
  // The folder is still empty, so the missing language was noticed before anything was written.
  // The C source alone is not built as a substitute.
  EXPECT_EQ(dir_names(dir.at("db")), std::vector<std::string>{});
}

// A C tree with macros, types, an enum, a static variable and members.
void write_c_kinds_tree(const temp_dir& d) {
  // The queries rely on these lines: the macro on 3, the struct on 4, its members on 5 and 6, the
  // typedef on 8, the enum on 9 and a prototype on 10, which counts as a use of mstate but not as
  // a definition.
  write_with_folders(d.at("src/mal.h"),
                     "#ifndef MAL_H\n"
                     "#define MAL_H\n"
                     "#define TCACHE_MAX_BINS 64\n"
                     "struct malloc_state {\n"
                     "  int bins[TCACHE_MAX_BINS];\n"
                     "  int top;\n"
                     "};\n"
                     "typedef struct malloc_state *mstate;\n"
                     "enum arena_kind { MAIN_ARENA, THREAD_ARENA };\n"
                     "int arena_count(mstate m);\n"
                     "#endif\n");
  write_with_folders(
      d.at("src/mal.c"),
      "#include \"mal.h\"\n"
      "static int counter = 0;\n"
      "int arena_count(mstate m)\n"
      "{\n"
      "#ifdef TCACHE_MAX_BINS\n"
      "  return m->top + TCACHE_MAX_BINS + counter; /* TCACHE_MAX_BINS */\n"
      "#endif\n"
      "}\n"
      "struct malloc_state main_state = { .top = MAIN_ARENA };\n"
      "enum { LAST_KIND };\n");  // no made-up name for the enum
}

TEST(MolkdbKinds, MacrosAndTypesAreItemsByDefault) {
  temp_dir d;
  write_c_kinds_tree(d);
  make_db_folder(d);
  run_result r =
      molkdb({"-q", "-f", d.at("db/"), "--drive", "C=" + d.path, d.at("src")});
  ASSERT_EQ(r.status, 0) << r.err;
  run_options env = {.env = {{"MOLKBASE", d.at("db/")}}};
  expect_queries(
      env,
      {{"a macro",
        {"TCACHE_MAX_BINS"},
        "TCACHE_MAX_BINS: C:\\SRC\\MAL.H(3)\n",
        101},
       {"a struct", {"malloc_state"}, "MALLOC_STATE: C:\\SRC\\MAL.H(4)\n", 101},
       {"every item",
        {"-a", "*"},
        "ARENA_COUNT\nARENA_KIND\nMALLOC_STATE\nMAL_H\nMSTATE\n"
        "TCACHE_MAX_BINS\n",
        101},
       {"with their records",
        {"-B", "*"},
        "ARENA_COUNT\t1\nARENA_KIND\t7\nMALLOC_STATE\t5\nMAL_H\t3\nMSTATE\t6\n"
        "TCACHE_MAX_BINS\t4\n",
        101},
       {"defined in the header, by line",
        {"-DC:\\SRC\\MAL.H"},
        "MAL_H\t2\nTCACHE_MAX_BINS\t3\nMALLOC_STATE\t4\nMSTATE\t8\n"
        "ARENA_KIND\t9\n",
        101},
       // #ifdef counts, the comment does not.
       {"uses of a macro",
        {"-Rtcache_max_bins"},
        "C:\\SRC\\MAL.C\t5\nC:\\SRC\\MAL.C\t6\nC:\\SRC\\MAL.H\t5\n",
        101},
       {"uses of a struct",
        {"-Rmalloc_state"},
        "C:\\SRC\\MAL.C\t9\nC:\\SRC\\MAL.H\t8\n",
        101},
       {"uses of a typedef",
        {"-Rmstate"},
        "C:\\SRC\\MAL.C\t3\nC:\\SRC\\MAL.H\t10\n",
        101},
       // Its #ifndef belongs to the #define that follows: no use.
       {"an include guard", {"-Rmal_h"}, "", 100},
       {"no member is an item", {"top"}, "'TOP' not found", 100}});
}

// Builds the same tree with three choices of kinds and lists the items. The last choice mixes a
// kind name of ctags, typedef, with one of molkdb's groups, macros. Under all, the unnamed enum
// yields its enumerator LAST_KIND but no item for itself, and the parameter m is not listed.
TEST(MolkdbKinds, ChosenKinds) {
  temp_dir d;
  write_c_kinds_tree(d);
  make_db_folder(d);
  const struct {
    const char* kinds;
    std::vector<query_case> queries;
  } cases[] = {
      {"--kinds=functions",
       {{"functions only", {"-a", "*"}, "ARENA_COUNT\n", 101},
        {"no macro", {"tcache_max_bins"}, "'TCACHE_MAX_BINS' not found", 100}}},
      {"--kinds=all",
       {{"every item",
         {"-a", "*"},
         "ARENA_COUNT\nARENA_KIND\nBINS\nCOUNTER\nLAST_KIND\nMAIN_ARENA\n"
         "MAIN_STATE\nMALLOC_STATE\nMAL_H\nMSTATE\nTCACHE_MAX_BINS\n"
         "THREAD_ARENA\nTOP\n",
         101},
        {"a member after -> and in an initializer",
         {"-Rtop"},
         "C:\\SRC\\MAL.C\t6\nC:\\SRC\\MAL.C\t9\n",
         101},
        {"a static variable", {"-Rcounter"}, "C:\\SRC\\MAL.C\t6\n", 101},
        {"an enumerator",
         {"main_arena"},
         "MAIN_ARENA: C:\\SRC\\MAL.H(9)\n",
         101}}},
      {"--kinds=typedef,macros",
       {{"a ctags kind by name",
         {"-a", "*"},
         "MAL_H\nMSTATE\nTCACHE_MAX_BINS\n",
         101}}},
  };
  run_options env = {.env = {{"MOLKBASE", d.at("db/")}}};
  // The builds overwrite one another in a single base. A full list after each also shows that no
  // item of the previous choice remains, for example the members from all when typedef,macros
  // follows.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kinds);
    run_result r = molkdb({"-q", c.kinds, "-f", d.at("db/"), "--drive",
                           "C=" + d.path, d.at("src")});
    ASSERT_EQ(r.status, 0) << r.err;
    expect_queries(env, c.queries);
  }
}

}  // namespace
