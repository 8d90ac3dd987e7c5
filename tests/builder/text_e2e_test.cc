// tests/builder/text_e2e_test.cc: molk --text on a tree that molkdb indexes
// here: the report line and the -R, -C, -c, -D lines end in a tab and the
// source line (tabs, a Latin-1 byte and "\r\n" line ends as the file holds
// them), a source removed after the build and an unmapped drive add
// nothing, batch forms with %n and %t, and the same runs without --text
// print what they always printed (%n and %t copied as they stand).
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e_support.h"
#include "platform/platform_testutil.h"

namespace {

// a.c: helper declared, Helper defined at 3 calling helper at 5; b.c:
// helper at 1, use at 6 calling Helper and helper at 8, a line with tabs
// and a Latin-1 e-acute; dos.c with "\r\n" line ends, dos at 1 calling
// helper at 3; gone.c removed after the build, its gone at 1 calling
// helper at 3.
const char* const FILE_A =
    "int helper(int n);\n\nint Helper(int n)\n{\n\treturn helper(n) + 1;\n}\n";
const char* const FILE_B =
    "int helper(int n)\n{\n\treturn n;\n}\n\nint use(void)\n{\n"
    "\treturn Helper(2) +\thelper(3);\t/* caf\xe9 */\n}\n";
const char* const FILE_DOS =
    "int dos(void)\r\n{\r\n\treturn helper(0);\r\n}\r\n";
const char* const FILE_GONE = "int gone(void)\n{\n\treturn helper(1);\n}\n";

#define B8 "\treturn Helper(2) +\thelper(3);\t/* caf\xe9 */"
#define A5 "\treturn helper(n) + 1;"

struct text_query {
  std::vector<std::string> args;
  std::string out;    // with --text
  std::string plain;  // without it, as molk always printed it
};

// clang-format off
const text_query QUERIES[] = {
    {{"helper"},
     "HELPER: C:\\SRC\\A.C(3)\tint Helper(int n)\n",
     "HELPER: C:\\SRC\\A.C(3)\n"},
    {{"-H", "dos"},  // "\r\n" ends: the line without its "\r"
     "DOS: src/dos.c(1)\tint dos(void)\n",
     "DOS: src/dos.c(1)\n"},
    {{"-A", "-Rhelper"},  // gone.c cannot be read: nothing added
     "C:\\SRC\\B.C\t8\t" B8 "\n"
     "C:\\SRC\\A.C\t5\t" A5 "\n"
     "C:\\SRC\\B.C\t8\t" B8 "\n"
     "C:\\SRC\\DOS.C\t3\t\treturn helper(0);\n"
     "C:\\SRC\\GONE.C\t3\n",
     "C:\\SRC\\B.C\t8\nC:\\SRC\\A.C\t5\nC:\\SRC\\B.C\t8\nC:\\SRC\\DOS.C\t3\n"
     "C:\\SRC\\GONE.C\t3\n"},
    {{"--kind", "-Chelper"},  // the text after the kind
     "USE\tC:\\SRC\\B.C\t8\tfunction\t" B8 "\n"
     "HELPER\tC:\\SRC\\A.C\t5\tfunction\t" A5 "\n"
     "DOS\tC:\\SRC\\DOS.C\t3\tfunction\t\treturn helper(0);\n"
     "GONE\tC:\\SRC\\GONE.C\t3\tfunction\n",
     "USE\tC:\\SRC\\B.C\t8\tfunction\n"
     "HELPER\tC:\\SRC\\A.C\t5\tfunction\n"
     "DOS\tC:\\SRC\\DOS.C\t3\tfunction\n"
     "GONE\tC:\\SRC\\GONE.C\t3\tfunction\n"},
    {{"-cuse"},
     "HELPER\tC:\\SRC\\B.C\t8\t" B8 "\n",
     "HELPER\tC:\\SRC\\B.C\t8\n"},
    {{"-Dsrc/b.c"},
     "HELPER\t1\tint helper(int n)\nUSE\t6\tint use(void)\n",
     "HELPER\t1\nUSE\t6\n"},
    // Batch forms: %n the name, %t the line; without --text both are
    // copied as they stand.
    {{"-b%n:%s:%d:%t", "use"},
     "USE:C:\\SRC\\B.C:6:int use(void)\n",
     "%n:C:\\SRC\\B.C:6:%t\n"},
    {{"-H", "-b%s:%d:%%t: %t", "-A", "helper"},
     "src/a.c:3:%t: int Helper(int n)\nsrc/b.c:1:%t: int helper(int n)\n",
     "src/a.c:3:%t: %t\nsrc/b.c:1:%t: %t\n"},
    {{"-b%t|%t|%n", "use"},  // a second %t is copied
     "int use(void)|%t|USE\n",
     "%t|%t|%n C:\\SRC\\B.C\n"},
    {{"-b%s:%d:%t", "gone"},  // cannot be read: %t gives nothing
     "C:\\SRC\\GONE.C:1:\n",
     "C:\\SRC\\GONE.C:1:%t\n"},
    {{"-b", "use"},  // a form without %n and %t is as it was
     "C:\\SRC\\B.C 6\n",
     "C:\\SRC\\B.C 6\n"},
    {{"-bedit", "use"},
     "edit C:\\SRC\\B.C\n",
     "edit C:\\SRC\\B.C\n"},
};
// clang-format on

class Text : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = new temp_dir;
    std::string tree = dir->at("tree");
    ASSERT_TRUE(make_dir(tree));
    ASSERT_TRUE(make_dir(dir->at("tree/src")));
    ASSERT_TRUE(write_file(dir->at("tree/src/a.c"), FILE_A));
    ASSERT_TRUE(write_file(dir->at("tree/src/b.c"), FILE_B));
    ASSERT_TRUE(write_file(dir->at("tree/src/dos.c"), FILE_DOS));
    ASSERT_TRUE(write_file(dir->at("tree/src/gone.c"), FILE_GONE));
    ASSERT_TRUE(make_dir(dir->at("db")));
    run_result r = run_program({MOLKDB_BINARY, "-q", "-f", dir->at("db") + "/",
                                "-d", "C=" + tree, dir->at("tree/src")},
                               {.cwd = tree});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(unlink(dir->at("tree/src/gone.c").c_str()), 0);
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }
  static run_result query(
      const std::vector<std::string>& args,
      std::vector<std::pair<std::string, std::string>> env = {}) {
    std::vector<std::string> a = {"-f" + dir->at("db") + "/"};
    a.insert(a.end(), args.begin(), args.end());
    return run_molk(a, {.env = std::move(env), .cwd = dir->at("tree")});
  }
  static temp_dir* dir;
};
temp_dir* Text::dir = nullptr;

// Each query with --text and without it: stdout, nothing on stderr, 101.
TEST_F(Text, EachListWithAndWithoutTheOption) {
  for (const text_query& q : QUERIES) {
    SCOPED_TRACE(shown_args(q.args));
    std::vector<std::string> args = {"--text"};
    args.insert(args.end(), q.args.begin(), q.args.end());
    run_result r = query(args);
    EXPECT_EQ(r.out, q.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 101);
    r = query(q.args);
    EXPECT_EQ(r.out, q.plain);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 101);
  }
}

// A drive that the run does not map: no host name, so nothing added.
TEST_F(Text, AnUnmappedDriveAddsNothing) {
  run_result r = query({"--text", "use"}, {{"MOLKDRIVES", "D=/nowhere"}});
  EXPECT_EQ(r.out, "USE: C:\\SRC\\B.C(6)\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 101);
}

// With --text a batch line is printed however long the source line
// makes it (without it, 199 characters at most).
TEST_F(Text, ALongLineIsPrintedWhole) {
  std::string tree = dir->at("long");
  ASSERT_TRUE(make_dir(tree));
  std::string body(300, 'x');
  ASSERT_TRUE(write_file(
      tree + "/l.c", "int longer(void) { /* " + body + " */ return 0; }\n"));
  ASSERT_TRUE(make_dir(dir->at("longdb")));
  run_result b = run_program({MOLKDB_BINARY, "-q", "-f",
                              dir->at("longdb") + "/", "-d", "C=" + tree, tree},
                             {.cwd = tree});
  ASSERT_EQ(b.status, 0) << b.err;
  run_result r = run_molk(
      {"-f" + dir->at("longdb") + "/", "--text", "-b%s:%d:%t", "longer"},
      {.cwd = tree});
  EXPECT_EQ(r.out,
            "C:\\L.C:1:int longer(void) { /* " + body + " */ return 0; }\n");
  EXPECT_EQ(r.status, 101);
}

}  // namespace
