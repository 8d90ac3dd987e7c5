// tests/builder/scope_e2e_test.cc: what molkdb counts as a use of an item
// in a small C tree: a parameter and a local that spell a global function,
// a struct member and a function of one name, the tag `struct stat` beside
// a function stat and a local stat, an enumerator of a function's name, and
// a header that names both; the exact answers of molk -R, and an update
// after a function is added whose name a kept file has as a local.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_support.h"
#include "platform/platform_testutil.h"

namespace {

// io.c: read (line 3), stat (5), which calls read (7), size_of, which
// expands STAT_OF (9).
const char* const IO_C =
    "#include \"io.h\"\n"
    "\n"
    "int read(int n) { return n; }\n"
    "\n"
    "int stat(const char *p, struct stat *b)\n"
    "{\n"
    "\treturn read(p != 0) + (b != 0);\n"
    "}\n"
    "int size_of(const char *p) { return STAT_OF(p, 0); }\n";
// main.c: a member read and a member stat (line 1); twice's parameter read
// and its local stat (3 to 6); main names the tag (11), takes read as a
// value (12), calls the member read, stat and read (13); total is a local.
const char* const MAIN_C =
    "struct ops { int (*read)(int); long stat; };\n"
    "\n"
    "static int twice(int read)\n"
    "{\n"
    "\tint stat = read * 2;\n"
    "\treturn stat;\n"
    "}\n"
    "\n"
    "int main(void)\n"
    "{\n"
    "\tstruct stat st;\n"
    "\tstruct ops o = { read, 0 };\n"
    "\tint total = o.read(1) + twice(2) + stat(\"x\", &st) + read(3);\n"
    "\treturn total;\n"
    "}\n";
// mode.c: an enumerator stat.
const char* const MODE_C = "enum mode { read_only, stat };\n";
// io.h: struct stat (line 1), a prototype that names the tag (2), and a
// macro whose body calls stat (3): in a tree of more C files than C++ ones
// the header is C's, and a plain stat names the function, not the struct.
const char* const IO_H =
    "struct stat { long size; };\n"
    "int stat(const char *p, struct stat *b);\n"
    "#define STAT_OF(p, b) stat(p, b)\n";

class Scope : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(make_dir(dir.at("src")));
    ASSERT_TRUE(make_dir(dir.at("db")));
    ASSERT_TRUE(write_file(dir.at("src/io.c"), IO_C));
    ASSERT_TRUE(write_file(dir.at("src/main.c"), MAIN_C));
    ASSERT_TRUE(write_file(dir.at("src/mode.c"), MODE_C));
    ASSERT_TRUE(write_file(dir.at("src/io.h"), IO_H));
  }
  run_result build(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> argv = {MOLKDB_BINARY, "-q",      "-f",
                                     dir.at("db/"), "--drive", "C=" + dir.path};
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.push_back(dir.at("src"));
    return run_program(argv);
  }
  run_result molk(const std::vector<std::string>& args) {
    std::vector<std::string> a = {"-f" + dir.at("db/")};
    a.insert(a.end(), args.begin(), args.end());
    return run_molk(a, {.cwd = dir.path});
  }
  void expect_answer(const std::vector<std::string>& args,
                     const std::string& out, int status) {
    run_result r = molk(args);
    EXPECT_EQ(r.out, out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, status);
  }
  temp_dir dir;
};

TEST_F(Scope, ParametersLocalsMembersAndEnumeratorsAreNoUses) {
  run_result b = build();
  ASSERT_EQ(b.status, 0) << b.err;
  EXPECT_EQ(b.err, "");
  const struct {
    std::vector<std::string> args;
    const char* out;
    int status;
  } cases[] = {
      // Not twice's parameter (3, 5), nor the member (1, 13 after ".").
      {{"-Rread"},
       "C:\\SRC\\IO.C\t7\nC:\\SRC\\MAIN.C\t12\nC:\\SRC\\MAIN.C\t13\n",
       101},
      // The function, named without "struct", from the header's macro and
      // main.c; then the struct, named after it; no member, local or
      // enumerator.
      {{"-A", "-Rstat"},
       "C:\\SRC\\IO.H\t3\nC:\\SRC\\MAIN.C\t13\nC:\\SRC\\IO.C\t5\n"
       "C:\\SRC\\IO.H\t2\nC:\\SRC\\MAIN.C\t11\n",
       101},
      {{"-A", "stat"}, "STAT: C:\\SRC\\IO.C(5)\nSTAT: C:\\SRC\\IO.H(1)\n", 101},
      {{"-Ctwice"}, "MAIN\tC:\\SRC\\MAIN.C\t13\n", 101},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    expect_answer(c.args, c.out, c.status);
  }
}

// A plain name in a macro's body may stand after "struct" once the macro
// is expanded (an argument of another macro): there it may name a tag,
// though a call there names none.
TEST_F(Scope, AMacroBodyMayNameATag) {
  ASSERT_TRUE(write_file(dir.at("src/list.h"),
                         "struct item { int n; };\n"
                         "#define ITEMS X(item) X(other)\n"
                         "#define MAKE(t) item(t)\n"
                         "int count = item;\n"
                         "int all = ITEMS + MAKE(1);\n"));
  run_result b = build();
  ASSERT_EQ(b.status, 0) << b.err;
  expect_answer({"-Ritem"}, "C:\\SRC\\LIST.H\t2\n", 101);
}

// With more C++ files than C ones the header follows C++: the plain stat
// of its macro names the struct that the header defines; the C files keep
// C's rule.
TEST_F(Scope, HeadersOfAMostlyCppTreeFollowCpp) {
  for (const char* f : {"src/a.cpp", "src/b.cpp", "src/c.cpp"}) {
    ASSERT_TRUE(write_file(dir.at(f), "int f();\n"));
  }
  run_result b = build();
  ASSERT_EQ(b.status, 0) << b.err;
  expect_answer({"-A", "-Rstat"},
                "C:\\SRC\\MAIN.C\t13\nC:\\SRC\\IO.C\t5\nC:\\SRC\\IO.H\t2\n"
                "C:\\SRC\\IO.H\t3\nC:\\SRC\\MAIN.C\t11\n",
                101);
}

// The uses that scope rules drop are not recorded for the next update:
// a kept file that holds the name of a new function is read again whole,
// and the update answers as a whole build does.
TEST_F(Scope, AnUpdateDropsWhatAWholeBuildDrops) {
  run_result first = build({"-u"});
  ASSERT_EQ(first.status, 0) << first.err;
  ASSERT_TRUE(
      write_file(dir.at("src/total.c"), "int total(void) { return 0; }\n"));
  run_result update = build({"-u"});
  ASSERT_EQ(update.status, 0) << update.err;
  expect_answer({"-Rtotal"}, "", 100);
  expect_answer({"-Rread"},
                "C:\\SRC\\IO.C\t7\nC:\\SRC\\MAIN.C\t12\nC:\\SRC\\MAIN.C\t13\n",
                101);
}

}  // namespace
