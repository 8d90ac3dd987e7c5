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
#include <fstream>
#include <regex>

#include "e2e_support.h"
#include "table/ftime.h"

namespace {

struct temp_dir {
  std::string path;
  temp_dir() {
    char tmpl[] = "/tmp/molkdb-e2e-XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~temp_dir() { std::filesystem::remove_all(path); }
  std::string operator/(const std::string& name) const {
    return path + "/" + name;
  }
};

void write(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(
      std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// The tree: two functions calling each other (with uses in a comment and a
// string that do not count), a static function of one name in two files,
// and a file with a blank in its name.
void write_tree(const temp_dir& d) {
  write(
      d / "src/calls.c",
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
      "int (*first)(int) = ping;\n");
  write(d / "src/a.c",
        "static int step(int x) { return x + 1; }\n"
        "int run_a(void) { return step(1); }\n");
  write(d / "src/b.c",
        "static int step(int x)\n"
        "{\n"
        "  return x + 2;\n"
        "}\n"
        "int run_b(void) { return step(2) + spaced(); }\n");
  write(d / "src/with space.c", "int spaced(void) { return ping(3); }\n");
  write(d / "src/notes.txt", "ping pong\n");  // no C source: not read
}

run_result molkdb(const std::vector<std::string>& args,
                  const run_options& o = {}) {
  std::vector<std::string> argv = {MOLKDB_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_program(argv, o);
}

// molkdb does not make the database folder.
void make_db_folder(const temp_dir& d) {
  std::filesystem::create_directories(d / "db");
}

struct query_case {
  const char* what;
  std::vector<std::string> args;
  const char* out;
  int status;
};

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

class MolkdbTree : public ::testing::Test {
 protected:
  void SetUp() override {
    write_tree(dir);
    make_db_folder(dir);
    run_result r = molkdb(
        {"-q", "-f", dir / "db/", "--drive", "C=" + dir.path, dir / "src"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    env.env = {{"MOLKBASE", dir / "db/"}, {"MOLKDRIVES", "C=" + dir.path}};
  }
  temp_dir dir;
  run_options env;
};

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

void shift_mtime(const std::string& path, time_t by) {
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  timespec times[2] = {st.st_atim, st.st_mtim};
  times[1].tv_sec += by;
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST_F(MolkdbTree, FreshnessFollowsTheFiles) {
  expect_queries(env, {{"unchanged since the build",
                        {"-b", "ping"},
                        "C:\\SRC\\CALLS.C 3\n",
                        101}});
  shift_mtime(dir / "src/calls.c", 60);
  expect_queries(env, {{"touched", {"-b", "ping"}, "C:\\SRC\\CALLS.C 3\n", 102},
                       {"another file is still fresh",
                        {"-b", "spaced"},
                        "C:\\SRC\\WITH SPACE.C 1\n",
                        101}});
  shift_mtime(dir / "src/calls.c", -60);
  expect_queries(
      env, {{"time set back", {"-b", "ping"}, "C:\\SRC\\CALLS.C 3\n", 101}});
  write(dir / "src/with space.c", "int spaced(void) { return ping(4); }\n\n");
  expect_queries(
      env,
      {{"size changed", {"-b", "spaced"}, "C:\\SRC\\WITH SPACE.C 1\n", 102}});
}

TEST(MolkdbE2e, DefaultDriveIsTheHostRoot) {
  temp_dir d;
  write(d / "src/one.c", "int one(void) { return 1; }\n");
  run_result r =
      molkdb({"-q", "--keep-case", d / "src/one.c"}, {.cwd = d.path});
  ASSERT_EQ(r.status, 0) << r.err;
  run_options env = {.env = {{"MOLKDRIVES", "C=/"}}, .cwd = d.path};
  std::string dos = "C:" + d.path + "/src/one.c";
  for (char& c : dos) {
    c = c == '/' ? '\\' : c;
  }
  expect_queries(env,
                 {{"lookup", {"one"}, ("ONE: " + dos + "(1)\n").c_str(), 101},
                  {"fresh", {"-b", "one"}, (dos + " 1\n").c_str(), 101}});
}

TEST(MolkdbE2e, BaseNamedAsMolkNamesIt) {
  temp_dir d;
  write(d / "one.c", "int one(void) { return 1; }\n");
  run_result r = molkdb({"-q", "-f", d / "project.x", d / "one.c"});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* t : {"FS", "FD", "FE", "FF"}) {
    SCOPED_TRACE(t);
    EXPECT_TRUE(
        std::filesystem::exists(d / (std::string("projec") + t + ".DBF")));
  }
  r = run_molk({"-f" + (d / "project.x"), "-a", "one"});
  EXPECT_EQ(r.out, "ONE\n");
  // MOLKBASE is the default for molkdb as for molk.
  r = molkdb({"-q", d / "one.c"}, {.env = {{"MOLKBASE", d / "other"}}});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::filesystem::exists(d / "otherFS.DBF"));
}

std::vector<std::string> folder_listing(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(MolkdbE2e, FailedRunLeavesTheOldDatabase) {
  temp_dir d;
  write(d / "src/one.c", "int one(void) { return 1; }\n");
  std::filesystem::create_directories(d / "db");
  ASSERT_EQ(molkdb({"-q", "-f", d / "db/", d / "src"}).status, 0);
  std::string before = file_content(d / "db/QARFS.DBF");
  std::string state_before = file_content(d / "db/QARST.DAT");
  write(d / "src/two.c", "int two(void) { return 2; }\n");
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
      write(d / "src/long.c",
            "int " + std::string(81, 'x') + "(void) { return 0; }\n");
    }
    std::vector<std::string> args = {"-q", "-f", d / "db/"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(d / "src");
    run_result r = molkdb(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(file_content(d / "db/QARFS.DBF"), before);
    EXPECT_EQ(file_content(d / "db/QARST.DAT"), state_before);
    EXPECT_EQ(folder_listing(d / "db"),
              (std::vector<std::string>{"QARFD.DBF", "QARFE.DBF", "QARFF.DBF",
                                        "QARFS.DBF", "QARST.DAT"}));
  }
  // With -k the long name is left out, said so, and the rest is written.
  run_result r = molkdb({"-q", "-k", "-f", d / "db/", d / "src"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(
      r.err.find("1 definition left out: names longer than 80 characters"),
      std::string::npos)
      << r.err;
  EXPECT_EQ(run_molk({"-f" + (d / "db/"), "-a", "*"}).out, "ONE\nTWO\n");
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
      {"no C sources",
       {"-f", "x", "."},
       1,
       "no C sources (.c, .h) found under ."},
      {"no jobs", {"-j", "0", "/etc/hostname"}, 2, "bad number of jobs '0'"},
      {"jobs not a number",
       {"--jobs=two", "/etc/hostname"},
       2,
       "bad number of jobs 'two' (1 to 1024)"},
      {"too many jobs", {"-j1025", "/etc/hostname"}, 2, "bad number of jobs"},
      {"jobs without a number", {"-j"}, 2, "bad option -j"},
  };
  temp_dir d;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    run_result r = molkdb(c.args, {.cwd = d.path});
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_TRUE(folder_listing(d.path).empty());
  }
}

TEST_F(MolkdbTree, SummaryUnlessQuiet) {
  std::vector<std::string> args = {"-f", dir / "db/", "--drive",
                                   "C=" + dir.path, dir / "src"};
  run_result r = molkdb(args);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::regex_match(
      r.err, std::regex("molkdb: 4 files, 7 items, 8 definitions, 7 "
                        "references in [0-9]+\\.[0-9] s\n")))
      << r.err;
  args.push_back("-u");
  r = molkdb(args);
  EXPECT_TRUE(std::regex_match(
      r.err, std::regex("molkdb: 4 files, 7 items, 8 definitions, 7 "
                        "references in [0-9.]+ s \\(0 of 4 files read\\)\n")))
      << r.err;
  args.push_back("-q");
  r = molkdb(args);
  EXPECT_EQ(r.err, "");
}

// A run of more than a second reports its phase and counts on the way.
TEST_F(MolkdbTree, ProgressOfALongRun) {
  write(dir / "slow-ctags", "#!/bin/sh\nsleep 1.3\nexec ctags \"$@\"\n");
  std::filesystem::permissions(dir / "slow-ctags",
                               std::filesystem::perms::owner_all);
  // Four jobs: the four files in four shares, each child slow at once.
  std::vector<std::string> args = {"-j",
                                   "4",
                                   "--ctags=" + (dir / "slow-ctags"),
                                   "-f",
                                   dir / "db/",
                                   "--drive",
                                   "C=" + dir.path,
                                   dir / "src"};
  run_result r = molkdb(args);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::regex_search(
      r.err, std::regex("^molkdb: definitions: 0/4 files, 0 definitions, 0 "
                        "references\n")))
      << r.err;
  EXPECT_TRUE(std::regex_search(
      r.err, std::regex("\nmolkdb: 4 files, 7 items, 8 definitions, 7 "
                        "references in [0-9.]+ s\n$")))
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
  EXPECT_EQ(r.out.substr(usage_end + last.size()),
            "\n"
            "Added options:\n"
            "  -j N, --jobs=N             N ctags children and N scanning "
            "threads (default:\n"
            "                             the CPUs this process may run on)\n"
            "  -u, --update               read again only the files that "
            "changed since the\n"
            "                             last build of this base\n");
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

std::string ftime_text(const std::string& path) {
  struct stat st;
  stat(path.c_str(), &st);
  int32_t t = 0;
  stamp_to_seconds(st.st_mtime, &t);
  return std::to_string(t);
}

TEST_F(MolkdbTree, IndependentReaderGetsTheSameValues) {
  run_result r =
      run_program({"/usr/bin/python3", "-c", DBFREAD_SCRIPT, dir / "db/"});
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
  std::string ff;
  for (const auto& f : files) {
    std::string host = dir / "src/" + f.host;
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

}  // namespace
