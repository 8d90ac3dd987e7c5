// tests/builder/includes_e2e_test.cc: what a file sees through #include
// lines. A static function of a.c used from a_impl.c and a.h, which a.c
// includes (a_impl.c expands the macro of a.h); two static functions step, of
// b.c and c.c, each used from the file its own .c includes; a macro LIMIT
// defined in two headers, each included by one .c; d.c, which includes nothing,
// uses all three names. The same tree without its #include lines answers as a
// use that sees only its own file and what every file sees always did. A set of
// parts of the tree answers as its one database.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "e2e_support.h"
#include "platform/platform_testutil.h"

namespace {

struct source {
  const char* path;
  const char* text;
};

// clang-format off
const source TREE[] = {
    {"src/a.c", "#include \"a.h\"\n\nstatic int helper(int x)\n{\n"
                "\treturn x + 1;\n}\n\n#include \"a_impl.c\"\n"},
    {"src/a_impl.c", "int impl(void)\n{\n\treturn helper(2);\n}\n"
                     "int impl2(void) { return HELP(1); }\n"},
    {"src/a.h", "#define HELP(x) helper(x)\n"},
    {"src/b.c", "#include <one/limits.h>\n\nstatic int step(int n)\n{\n"
                "\treturn n + LIMIT();\n}\n\n#include \"b_impl.c\"\n"},
    {"src/b_impl.c", "int run_b(void)\n{\n\treturn step(1);\n}\n"},
    {"src/c.c", "#include <two/limits.h>\n\nstatic int step(int n)\n{\n"
                "\treturn n - LIMIT();\n}\n\n#include \"c_impl.h\"\n"},
    {"src/c_impl.h", "static int run_c(void)\n{\n\treturn step(2);\n}\n"},
    {"src/d.c", "int d(void)\n{\n\treturn helper(3) + step(4) + LIMIT();\n}\n"},
    {"inc/one/limits.h", "#define LIMIT() 1\n"},
    {"inc/two/limits.h", "#define LIMIT() 2\n"},
};
// clang-format on

// The text without its #include lines, the line ends kept.
std::string without_includes(const std::string& text) {
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    std::string line = text.substr(at, end - at);
    out += line.starts_with("#include") ? "\n" : line;
    at = end;
  }
  return out;
}

struct query {
  std::vector<std::string> args;
  std::string out;
  int status;
};

// clang-format off
const query WITH_INCLUDES[] = {
    {{"-Rhelper"}, "C:\\SRC\\A.H\t1\nC:\\SRC\\A_IMPL.C\t3\n", 101},
    // The macro HELP is no caller: its callers are.
    {{"-Chelper"},
     "IMPL2\tC:\\SRC\\A_IMPL.C\t5\nIMPL\tC:\\SRC\\A_IMPL.C\t3\n", 101},
    {{"-Rstep"}, "C:\\SRC\\B_IMPL.C\t3\n", 101},
    {{"-A", "-Rstep"}, "C:\\SRC\\B_IMPL.C\t3\nC:\\SRC\\C_IMPL.H\t3\n", 101},
    {{"-A", "-Cstep"},
     "RUN_B\tC:\\SRC\\B_IMPL.C\t3\nRUN_C\tC:\\SRC\\C_IMPL.H\t3\n", 101},
    {{"-RLIMIT"}, "C:\\SRC\\B.C\t5\nC:\\SRC\\D.C\t3\n", 101},
    {{"-A", "-RLIMIT"}, "C:\\SRC\\B.C\t5\nC:\\SRC\\D.C\t3\nC:\\SRC\\C.C\t5\n",
     101},
    {{"-A", "-CLIMIT"},
     "STEP\tC:\\SRC\\B.C\t5\nD\tC:\\SRC\\D.C\t3\nSTEP\tC:\\SRC\\C.C\t5\n", 101},
    {{"-cd"}, "LIMIT\tC:\\SRC\\D.C\t3\n", 101},
};

const query WITHOUT_INCLUDES[] = {
    {{"-Rhelper"}, "", 100},
    {{"-Chelper"}, "", 100},
    {{"-A", "-Rstep"}, "", 100},
    {{"-A", "-RLIMIT"},
     "C:\\SRC\\B.C\t5\nC:\\SRC\\C.C\t5\nC:\\SRC\\D.C\t3\n", 101},
    {{"-A", "-CLIMIT"},
     "STEP\tC:\\SRC\\B.C\t5\nSTEP\tC:\\SRC\\C.C\t5\nD\tC:\\SRC\\D.C\t3\n", 101},
    {{"-cd"}, "LIMIT\tC:\\SRC\\D.C\t3\n", 101},
};
// clang-format on

class Includes : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = new temp_dir;
    for (const char* tree : {"with", "without"}) {
      std::string root = dir->at(tree);
      for (const char* sub : {"", "/src", "/inc", "/inc/one", "/inc/two"}) {
        ASSERT_TRUE(make_dir(root + sub));
      }
      for (const source& s : TREE) {
        std::string text = std::string(tree) == "with"
                               ? std::string(s.text)
                               : without_includes(s.text);
        ASSERT_TRUE(write_file(root + "/" + s.path, text));
      }
    }
    // The tree with includes also as a set of five parts: the uses are
    // resolved in the whole tree before it is cut.
    for (auto [tree, db, more] :
         {std::tuple<const char*, const char*, std::vector<std::string>>{
              "with", "with-db", {}},
          {"with", "with-set", {"--split", "--part-size=3"}},
          {"without", "without-db", {}}}) {
      std::string root = dir->at(tree);
      ASSERT_TRUE(make_dir(dir->at(db)));
      std::vector<std::string> argv = {MOLKDB_BINARY,     "-q", "-f",
                                       dir->at(db) + "/", "-d", "C=" + root};
      argv.insert(argv.end(), more.begin(), more.end());
      argv.insert(argv.end(), {root + "/src", root + "/inc"});
      run_result r = run_program(argv, {.cwd = root});
      ASSERT_EQ(r.status, 0) << r.err;
      ASSERT_EQ(r.err, "");
    }
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }
  static void expect_answers(const char* tree, const char* db,
                             const query* begin, const query* end) {
    for (const query* q = begin; q != end; ++q) {
      std::vector<std::string> args = {"-f" + dir->at(db) + "/"};
      args.insert(args.end(), q->args.begin(), q->args.end());
      SCOPED_TRACE(std::string(db) + " " + q->args.back());
      run_result r = run_molk(args, {.cwd = dir->at(tree)});
      EXPECT_EQ(r.out, q->out);
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.status, q->status);
    }
  }
  static temp_dir* dir;
};
temp_dir* Includes::dir = nullptr;

TEST_F(Includes, UsesSeeWhatTheirUnitsInclude) {
  for (const char* db : {"with-db", "with-set"}) {
    expect_answers("with", db, std::begin(WITH_INCLUDES),
                   std::end(WITH_INCLUDES));
  }
}

TEST_F(Includes, WithoutIncludesUsesSeeTheirFileAndWhatAllSee) {
  expect_answers("without", "without-db", std::begin(WITHOUT_INCLUDES),
                 std::end(WITHOUT_INCLUDES));
}

}  // namespace
