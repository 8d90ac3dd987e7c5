// tests/host_e2e_test.cc: molk on the host it runs on: the host names of
// -H, -D given a host path, the search for the database from a subfolder,
// and the warnings about MOLKDRIVES on standard error.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e_db.h"

namespace {

using env_list = std::vector<std::pair<std::string, std::string>>;

// FOO1 and FOO2 defined in C:\SRC\MAIN.C and C:\SRC\UTIL.C.
db_rows two_files() {
  return {.fs = {{"FOO1", 1}, {"FOO2", 2}},
          .fd = {{1, 120}, {2, 340}},
          .ff = {{"MAIN.C", "\\SRC\\", "C"}, {"UTIL.C", "\\SRC\\", "C"}}};
}

}  // namespace

TEST(HostE2e, UnreadableDriveEntriesAreNamedOnce) {
  temp_dir tree;
  write_source(tree, "SRC/MAIN.C", "int main;\n", 0);
  const std::string good = "C=" + tree.path;
  // clang-format off
  const struct {
    const char* name;
    std::string drives;
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {"no '='", "C:/src;" + good, {"-b", "FOO*"},
       "molk: MOLKDRIVES: cannot read entry 'C:/src'\n"},
      {"each kind, each text once, in order",
       "CC=/x;" + good + ";=/y;E=;1=/z;CC=/x;;", {"-b", "FOO*"},
       "molk: MOLKDRIVES: cannot read entry 'CC=/x'\n"
       "molk: MOLKDRIVES: cannot read entry '=/y'\n"
       "molk: MOLKDRIVES: cannot read entry 'E='\n"
       "molk: MOLKDRIVES: cannot read entry '1=/z'\n"},
      {"a blank before the letter", " C=/x;" + good, {"FOO1"},
       "molk: MOLKDRIVES: cannot read entry ' C=/x'\n"},
      {"empty entries are no fault", ";;" + good + ";", {"-b", "FOO*"}, ""},
      {"a list run warns too", "C:/src;" + good, {"-F"},
       "molk: MOLKDRIVES: cannot read entry 'C:/src'\n"},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    run_result r =
        run_on_rows(two_files(), c.args, {.env = {{"MOLKDRIVES", c.drives}}});
    // The good entry still maps drive C; what stdout shows is unchanged.
    run_result plain =
        run_on_rows(two_files(), c.args, {.env = {{"MOLKDRIVES", good}}});
    EXPECT_EQ(r.out, plain.out);
    EXPECT_EQ(r.status, plain.status);
    EXPECT_EQ(r.err, c.err);
  }
  // A run that ends before the database is opened says nothing.
  for (const char* arg : {"-?", "--help", "--version", "-a"}) {
    SCOPED_TRACE(arg);
    run_result r = run_molk({arg}, {.env = {{"MOLKDRIVES", "C:/src"}}});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
}

namespace {

// A project on the host: proj/src/Main.c (stored as C:\SRC\MAIN.C, its
// case on disk another), proj/src/util.c, and other/lib.c outside the
// project (drive D). The database lies in a folder of its own.
struct host_project {
  temp_dir dir;
  std::string root;  // dir's name without symbolic links
  std::string proj;
  std::string other;
  temp_dir db_dir;
  std::string base;
  // 15 June 1995 13:45:30 Greenwich time.
  static constexpr long long MTIME = 803223930;
  host_project() {
    char buf[4096];
    root = realpath(dir.path.c_str(), buf) != nullptr ? buf : dir.path;
    proj = root + "/proj";
    other = root + "/other";
    write_source(dir, "proj/src/Main.c", "int main;\n", MTIME);
    write_source(dir, "proj/src/util.c", "int util;\n", MTIME);
    write_source(dir, "other/lib.c", "int lib;\n", MTIME);
    auto file = [](const char* fname, const char* path, const char* drive) {
      return ff_row{fname, path, drive, ftime_of(MTIME), 10};
    };
    // FF 1 MAIN.C, 2 UTIL.C (recorded with another size: changed),
    // 3 GONE.C (no file), 4 D:\LIB.C, 5 E:\X.C (unmapped), 6 a user
    // defined name.
    db_rows rows{
        .fs = {{"MAIN", 1},
               {"UTIL", 2},
               {"GONE", 3},
               {"LIB", 4},
               {"XE", 5},
               {"MACRO", 6}},
        .fd = {{1, 10}, {2, 20}, {3, 30}, {4, 40}, {5, 50}, {6, 60}},
        .fe = {{"E", 2, 1, 11},
               {"E", 3, 1, 12},
               {"E", 4, 1, 13},
               {"E", 5, 1, 14},
               {"E", 6, 1, 15},
               {"E", 1, 1, 16}},
        .ff = {file("MAIN.C", "\\SRC\\", "C"), file("UTIL.C", "\\SRC\\", "C"),
               file("GONE.C", "\\SRC\\", "C"), file("LIB.C", "\\", "D"),
               file("X.C", "\\", "E"),
               file("MACRO", "user defined name", "C")}};
    rows.ff[1].size = 11;
    base = write_database(db_dir, make_database(rows));
  }
  env_list env(const std::string& drives) const {
    return {{"MOLKBASE", base}, {"MOLKDRIVES", drives}};
  }
  std::string drives() const { return "C=" + proj + ";D=" + other; }
};

}  // namespace

TEST(HostE2e, HostNamesInEveryList) {
  host_project p;
  const std::string lib = p.other + "/lib.c";
  // clang-format off
  const struct {
    const char* name;
    std::string cwd;
    std::string drives;
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {"report line: inside, case on disk", p.proj, p.drives(), {"-H", "MAIN"},
       "MAIN: src/Main.c(10)\n"},
      {"report line: outside the current folder", p.proj, p.drives(), {"-H", "LIB"},
       "LIB: " + lib + "(40)\n"},
      {"report line: a file that no longer exists", p.proj, p.drives(),
       {"-H", "GONE"}, "GONE: src/GONE.C(30)\n"},
      {"report line: an unmapped drive", p.proj, p.drives(), {"-H", "XE"},
       "XE: E:\\X.C(50)\n"},
      {"report line: the pseudo location", p.proj, p.drives(), {"-H", "MACRO"},
       "MACRO: user defined nameMACRO(60)\n"},
      {"batch lines in the form of an editor's list", p.proj, p.drives(),
       {"-H", "-b%s:%d: ", "*"},
       "src/Main.c:10: \nsrc/util.c:20: \nsrc/GONE.C:30: \n" + lib +
           ":40: \nE:\\X.C:50: \nuser defined nameMACRO:60: \n"},
      {"-F", p.proj, p.drives(), {"-H", "-F"},
       "src/Main.c\nsrc/util.c\nsrc/GONE.C\n" + lib + "\nE:\\X.C\n"},
      {"-R", p.proj, p.drives(), {"-H", "-RMAIN"},
       "src/util.c\t11\nsrc/GONE.C\t12\n" + lib + "\t13\nE:\\X.C\t14\n"
       "src/Main.c\t16\n"},
      {"-H after another option", p.proj, p.drives(), {"-F", "-H"},
       "src/Main.c\nsrc/util.c\nsrc/GONE.C\n" + lib + "\nE:\\X.C\n"},
      {"from a subfolder", p.proj + "/src", p.drives(), {"-H", "-b", "MAIN"},
       "Main.c 10\n"},
      {"from the folder above", p.root, p.drives(), {"-H", "-F"},
       "proj/src/Main.c\nproj/src/util.c\nproj/src/GONE.C\nother/lib.c\nE:\\X.C\n"},
      {"from elsewhere: absolute", p.db_dir.path, p.drives(), {"-H", "-b", "MAIN"},
       p.proj + "/src/Main.c 10\n"},
      {"a relative MOLKDRIVES folder", p.root, "C=proj/./src/..", {"-H", "-b", "MAIN"},
       "proj/src/Main.c 10\n"},
      {"MOLKDRIVES C=.", p.proj, "C=.", {"-H", "-b", "MAIN"}, "src/Main.c 10\n"},
      {"the names lists have no file names", p.proj, p.drives(), {"-H", "-B", "*"},
       "MAIN\t1\nUTIL\t2\nGONE\t3\nLIB\t4\nXE\t5\nMACRO\t6\n"},
      {"nor the contents list", p.proj, p.drives(), {"-H", "-DC:\\SRC\\MAIN.C"},
       "MAIN\t10\n"},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    run_result r = run_molk(c.args, {.env = p.env(c.drives), .cwd = c.cwd});
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
  }
}

TEST(HostE2e, WithoutDashHNothingChanges) {
  host_project p;
  // clang-format off
  const struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"MAIN"}, "MAIN: C:\\SRC\\MAIN.C(10)\n"},
      {{"-b%s:%d: ", "*"},
       "C:\\SRC\\MAIN.C:10: \nC:\\SRC\\UTIL.C:20: \nC:\\SRC\\GONE.C:30: \n"
       "D:\\LIB.C:40: \nE:\\X.C:50: \nuser defined nameMACRO:60: \n"},
      {{"-F"}, "C:\\SRC\\MAIN.C\nC:\\SRC\\UTIL.C\nC:\\SRC\\GONE.C\nD:\\LIB.C\nE:\\X.C\n"},
      {{"-RMAIN"},
       "C:\\SRC\\UTIL.C\t11\nC:\\SRC\\GONE.C\t12\nD:\\LIB.C\t13\nE:\\X.C\t14\n"
       "C:\\SRC\\MAIN.C\t16\n"},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    run_result r = run_molk(c.args, {.env = p.env(p.drives()), .cwd = p.proj});
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
  }
}

// Editor mode prints its messages with the name that -H shows; the editor
// gets the host name that MOLKDRIVES gives, as without -H.
TEST(HostE2e, EditorMessagesShowTheHostName) {
  host_project p;
  const std::string editor = write_recording_editor(p.dir);
  const std::string ask = "' found - edit? (Y[es] N[o] Q[uit]) Y\n";
  // clang-format off
  const struct {
    const char* name;
    std::string item;
    std::string input;
    std::string out;
  } cases[] = {
      {"a file that is not there", "GONE", "y",
       "'GONE" + ask + "error, file 'src/GONE.C' not found\n"
       "[" + p.proj + "/src/GONE.C][30]\n"},
      {"a changed file", "UTIL", "yy",
       "'UTIL" + ask + "file 'src/util.c' has changed, database may be not "
       "up-to-date - continue? (Y[es] N[o] Q[uit]) Y\n"
       "[" + p.proj + "/src/util.c][20]\n"},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    run_result r =
        run_molk({"-H", "-E" + editor + " %s %d", "-e", c.item},
                 {.env = p.env(p.drives()), .input = c.input, .cwd = p.proj});
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 101);
  }
}

TEST(HostE2e, ContentsOfAHostPath) {
  host_project p;
  const std::string main_c = "MAIN\t10\n";
  // clang-format off
  const struct {
    const char* name;
    std::string cwd;
    std::string arg;
    std::string out;
  } cases[] = {
      {"a relative path", p.proj, "src/Main.c", main_c},
      {"letter case as on disk", p.proj, "SRC/main.c", main_c},
      {"dots and doubled slashes", p.proj, "./src//x/../Main.c", main_c},
      {"an absolute path", p.db_dir.path, p.proj + "/src/Main.c", main_c},
      {"from a subfolder", p.proj + "/src", "Main.c", main_c},
      {"outside the current folder", p.proj, "../other/lib.c", "LIB\t40\n"},
      {"a file that is not there, as written", p.proj, "src/GONE.C", "GONE\t30\n"},
      {"the DOS name comes first", p.db_dir.path, "c:\\src\\main.c", main_c},
      {"another folder's file of that name", p.root, "src/Main.c", ""},
      {"an unmapped drive has no host name", p.root, "X.C", ""},
      {"the pseudo location has none either", p.root, "MACRO", ""},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool host_names : {false, true}) {
      SCOPED_TRACE(host_names ? "with -H" : "without -H");
      std::vector<std::string> args = {"-D" + c.arg};
      if (host_names) {
        args.insert(args.begin(), "-H");
      }
      run_result r = run_molk(args, {.env = p.env(p.drives()), .cwd = c.cwd});
      EXPECT_EQ(r.out, c.out);
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.status, c.out.empty() ? 100 : 101);
    }
  }
}

// The current folder reached through a symbolic link: PWD (the shell's
// name for it) and the name without links both count.
TEST(HostE2e, ThroughALinkedFolder) {
  host_project p;
  const std::string link = p.root + "/link";
  ASSERT_EQ(symlink(p.proj.c_str(), link.c_str()), 0);
  // clang-format off
  const struct {
    const char* name;
    std::string pwd;
    std::string drives;
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {"MOLKDRIVES through the link, PWD through it", link, "C=" + link,
       {"-H", "-b", "MAIN"}, "src/Main.c 10\n"},
      {"MOLKDRIVES through the link, no PWD", "", "C=" + link,
       {"-H", "-b", "MAIN"}, link + "/src/Main.c 10\n"},
      {"MOLKDRIVES without links, PWD through the link", link, "C=" + p.proj,
       {"-H", "-b", "MAIN"}, "src/Main.c 10\n"},
      {"-D with MOLKDRIVES through the link", link, "C=" + link,
       {"-Dsrc/Main.c"}, "MAIN\t10\n"},
      {"-D with MOLKDRIVES without links", link, "C=" + p.proj,
       {"-Dsrc/Main.c"}, "MAIN\t10\n"},
      {"-D: MOLKDRIVES through the link, no PWD: the same file", "", "C=" + link,
       {"-Dsrc/Main.c"}, "MAIN\t10\n"},
      {"-D: the same file through the link, absolute", "", "C=" + p.proj,
       {"-D" + link + "/src/Main.c"}, "MAIN\t10\n"},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    env_list env = p.env(c.drives);
    if (!c.pwd.empty()) {
      env.push_back({"PWD", c.pwd});
    }
    run_result r = run_molk(c.args, {.env = env, .cwd = link});
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
  }
}

namespace {

// A database whose one item FOO is defined at `line`, so a run shows
// which database it read.
test_database foo_at(int64_t line) {
  return make_database({.fs = {{"FOO", 1}},
                        .fd = {{1, line}},
                        .ff = {{"MAIN.C", "\\SRC\\", "C"}}});
}

std::string foo_line(int64_t line) {
  return "FOO: C:\\SRC\\MAIN.C(" + std::to_string(line) + ")\n";
}

const std::string NO_DATABASE =
    "error: cannot open database file QARFS.DBF\nerror opening database\n";

}  // namespace

TEST(HostE2e, DatabaseFoundFromASubfolder) {
  temp_dir t;
  // t/QAR* (line 1) above root/proj/QAR* (line 2); proj/a/b is a
  // subfolder without a database, proj/here one with its own (line 3).
  write_database(t, foo_at(1));
  ASSERT_TRUE(make_dir(t.at("proj")));
  write_database(t, foo_at(2), "proj/QAR");
  ASSERT_TRUE(make_dir(t.at("proj/a")) && make_dir(t.at("proj/a/b")));
  ASSERT_TRUE(make_dir(t.at("proj/here")));
  write_database(t, foo_at(3), "proj/here/QAR");
  ASSERT_TRUE(make_dir(t.at("elsewhere")));
  write_database(t, foo_at(4), "elsewhere/QAR");
  const std::string sub = t.at("proj/a/b");
  // clang-format off
  const struct {
    const char* name;
    std::string cwd;
    env_list env;
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {"the nearest folder above", sub, {}, {"FOO"}, foo_line(2)},
      {"one folder up", t.at("proj/a"), {}, {"FOO"}, foo_line(2)},
      {"the current folder first", t.at("proj/here"), {}, {"FOO"}, foo_line(3)},
      {"MOLKBASE first", sub, {{"MOLKBASE", t.at("elsewhere/")}}, {"FOO"},
       foo_line(4)},
      {"-f first", sub, {}, {"-f" + t.at("elsewhere/"), "FOO"}, foo_line(4)},
      {"a MOLKBASE that names nothing is not searched past", sub,
       {{"MOLKBASE", t.at("none/")}}, {"FOO"},
       "error: cannot open database file " + t.at("none/QARFS.DBF") +
           "\nerror opening database\n"},
      {"an empty MOLKBASE names no base", sub, {{"MOLKBASE", ""}}, {"FOO"},
       foo_line(2)},
      {"every query", sub, {}, {"-F"}, "C:\\SRC\\MAIN.C\n"},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    run_result r = run_molk(c.args, {.env = c.env, .cwd = c.cwd});
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, c.out.find("error") == 0 ? 100 : 101);
  }
  // A table missing above is reported under the name the search gave it;
  // the search does not go on past a folder that holds QARFS.DBF.
  ASSERT_EQ(::remove(t.at("proj/QARFD.DBF").c_str()), 0);
  run_result r = run_molk({"FOO"}, {.cwd = sub});
  EXPECT_EQ(r.out,
            "error: cannot open database file ../../QARFD.DBF\n"
            "error opening database\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 100);
}

// A database in a folder that others may write to, or that another user
// owns, is never read unasked; the search goes on above it and says so.
TEST(HostE2e, DatabaseSearchPassesOverFoldersOfOthers) {
  temp_dir t;
  char buf[4096];
  const std::string root = realpath(t.path.c_str(), buf);
  ASSERT_TRUE(make_dir(t.at("shared")) && make_dir(t.at("shared/sub")));
  write_database(t, foo_at(5), "shared/QAR");
  ASSERT_EQ(chmod(t.at("shared").c_str(), 01777), 0);
  const std::string others_write =
      "molk: not reading " + root + "/shared/QARFS.DBF: others may write to " +
      root + "/shared (name it with MOLKBASE or -f to read it)\n";

  run_result r = run_molk({"FOO"}, {.cwd = t.at("shared/sub")});
  EXPECT_EQ(r.out, NO_DATABASE);
  EXPECT_EQ(r.err, others_write);
  EXPECT_EQ(r.status, 100);
  // Named, it is read; from inside it, it is the current folder's.
  r = run_molk({"-f" + t.at("shared/"), "FOO"}, {.cwd = t.at("shared/sub")});
  EXPECT_EQ(r.out, foo_line(5));
  EXPECT_EQ(r.err, "");
  r = run_molk({"FOO"}, {.cwd = t.at("shared")});
  EXPECT_EQ(r.out, foo_line(5));
  EXPECT_EQ(r.err, "");
  // A database further up is found after the warning.
  write_database(t, foo_at(1));
  r = run_molk({"FOO"}, {.cwd = t.at("shared/sub")});
  EXPECT_EQ(r.out, foo_line(1));
  EXPECT_EQ(r.err, others_write);
  EXPECT_EQ(r.status, 101);

  if (geteuid() != 0) {
    GTEST_SKIP() << "a folder of another user needs root to be made";
  }
  ASSERT_TRUE(make_dir(t.at("theirs")) && make_dir(t.at("theirs/sub")));
  write_database(t, foo_at(6), "theirs/QAR");
  ASSERT_EQ(chown(t.at("theirs").c_str(), 65534, 65534), 0);
  r = run_molk({"FOO"}, {.cwd = t.at("theirs/sub")});
  EXPECT_EQ(r.out, foo_line(1));
  EXPECT_EQ(r.err, "molk: not reading " + root + "/theirs/QARFS.DBF: " + root +
                       "/theirs belongs to another user (name it with "
                       "MOLKBASE or -f to read it)\n");
  EXPECT_EQ(r.status, 101);
}
