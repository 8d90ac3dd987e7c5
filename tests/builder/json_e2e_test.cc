// tests/builder/json_e2e_test.cc: molk --json on a tree that molkdb
// indexes here: one object a hit for the lookup, -A, -b, -a, -B, -R, -C,
// -c, -D and -F, the statuses of the same runs without --json, a source
// removed after the build (no "text"), a line with tabs and bytes that
// are not UTF-8, an unmapped drive (no "host"), a database without its
// spellings table (capitals, no "kind"), and nothing on stdout where
// nothing is found.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e_support.h"
#include "platform/platform_testutil.h"

namespace {

// a.c: helper declared, Helper defined at 3 calling helper at 5 (a comment
// in UTF-8 there); b.c: helper at 1, use at 6 calling Helper and helper at
// 8, a line with tabs and a Latin-1 e-acute; gone.c removed after the
// build, its gone at 1 calling helper at 3. A host name that is not found
// on the disk keeps its DOS spelling where nothing matches, as -H shows it.
// late.c is changed after the build.
const char* const FILE_A =
    "int helper(int n);\n\nint Helper(int n)\n{\n"
    "\treturn helper(n) + 1; /* na\xc3\xafve */\n}\n";
const char* const FILE_B =
    "int helper(int n)\n{\n\treturn n;\n}\n\nint use(void)\n{\n"
    "\treturn Helper(2) +\thelper(3);\t/* caf\xe9 */\n}\n";
const char* const FILE_GONE = "int gone(void)\n{\n\treturn helper(1);\n}\n";
// late.c: its late at 1, written again longer after the build.
const char* const FILE_LATE = "int late(void)\n{\n\treturn 0;\n}\n";

#define HIT_A "\"file\":\"C:\\\\SRC\\\\A.C\",\"host\":\"src/a.c\""
#define HIT_B "\"file\":\"C:\\\\SRC\\\\B.C\",\"host\":\"src/b.c\""
#define HIT_GONE "\"file\":\"C:\\\\SRC\\\\GONE.C\",\"host\":\"src/GONE.C\""
#define TEXT_A5 "\"text\":\"\\treturn helper(n) + 1; /* na\xc3\xafve */\"}\n"
#define TEXT_B8                                                          \
  "\"text\":\"\\treturn Helper(2) +\\thelper(3);\\t/* caf\xc3\xa9 */\"," \
  "\"latin1\":[\"text\"]}\n"
#define FN "\"kind\":\"function\","

struct json_query {
  std::vector<std::string> args;
  std::string out;
  int status;
};

// clang-format off
const json_query QUERIES[] = {
    {{"helper"},
     "{\"query\":\"lookup\",\"name\":\"Helper\"," FN HIT_A ",\"line\":3,"
     "\"text\":\"int Helper(int n)\"}\n", 101},
    {{"--case", "helper"},
     "{\"query\":\"lookup\",\"name\":\"helper\"," FN HIT_B ",\"line\":1,"
     "\"text\":\"int helper(int n)\"}\n", 101},
    {{"-A", "helper"},
     "{\"query\":\"lookup\",\"name\":\"Helper\"," FN HIT_A ",\"line\":3,"
     "\"text\":\"int Helper(int n)\"}\n"
     "{\"query\":\"lookup\",\"name\":\"helper\"," FN HIT_B ",\"line\":1,"
     "\"text\":\"int helper(int n)\"}\n", 101},
    {{"-b", "use"},
     "{\"query\":\"b\",\"name\":\"use\"," FN HIT_B ",\"line\":6,"
     "\"text\":\"int use(void)\"}\n", 101},
    {{"-b%s:%d", "gone"},  // the form is not used; a source gone: no text
     "{\"query\":\"b\",\"name\":\"gone\"," FN HIT_GONE ",\"line\":1}\n", 101},
    {{"-b", "late"},  // changed since the build: status 102
     "{\"query\":\"b\",\"name\":\"late\"," FN "\"file\":\"C:\\\\SRC\\\\LATE.C\","
     "\"host\":\"src/late.c\",\"line\":1,\"text\":\"int late(void)\"}\n", 102},
    {{"-a", "*e"},
     "{\"query\":\"a\",\"name\":\"gone\",\"kind\":\"function\"}\n"
     "{\"query\":\"a\",\"name\":\"Helper\",\"kind\":\"function\"}\n"
     "{\"query\":\"a\",\"name\":\"helper\",\"kind\":\"function\"}\n"
     "{\"query\":\"a\",\"name\":\"late\",\"kind\":\"function\"}\n"
     "{\"query\":\"a\",\"name\":\"use\",\"kind\":\"function\"}\n", 101},
    // -H and --kind change nothing of the objects.
    {{"-H", "--kind", "-a", "u*"},
     "{\"query\":\"a\",\"name\":\"use\",\"kind\":\"function\"}\n", 101},
    {{"-H", "-b", "use"},
     "{\"query\":\"b\",\"name\":\"use\"," FN HIT_B ",\"line\":6,"
     "\"text\":\"int use(void)\"}\n", 101},
    {{"-B", "u*"},
     "{\"query\":\"B\",\"name\":\"use\",\"kind\":\"function\",\"record\":3}\n",
     101},
    {{"-Rhelper"},
     "{\"query\":\"R\",\"item\":\"HELPER\",\"name\":\"Helper\"," FN HIT_B
     ",\"line\":8," TEXT_B8, 101},
    {{"-A", "-Rhelper"},
     "{\"query\":\"R\",\"item\":\"HELPER\",\"name\":\"Helper\"," FN HIT_B
     ",\"line\":8," TEXT_B8
     "{\"query\":\"R\",\"item\":\"HELPER\",\"name\":\"helper\"," FN HIT_A
     ",\"line\":5," TEXT_A5
     "{\"query\":\"R\",\"item\":\"HELPER\",\"name\":\"helper\"," FN HIT_B
     ",\"line\":8," TEXT_B8
     "{\"query\":\"R\",\"item\":\"HELPER\",\"name\":\"helper\"," FN HIT_GONE
     ",\"line\":3}\n", 101},
    {{"-Chelper"},
     "{\"query\":\"C\",\"item\":\"HELPER\",\"caller\":\"use\"," FN HIT_B
     ",\"line\":8," TEXT_B8
     "{\"query\":\"C\",\"item\":\"HELPER\",\"caller\":\"Helper\"," FN HIT_A
     ",\"line\":5," TEXT_A5
     "{\"query\":\"C\",\"item\":\"HELPER\",\"caller\":\"gone\"," FN HIT_GONE
     ",\"line\":3}\n", 101},
    {{"--case", "-cuse"},
     "{\"query\":\"c\",\"item\":\"use\",\"callee\":\"Helper\"," FN HIT_B
     ",\"line\":8," TEXT_B8
     "{\"query\":\"c\",\"item\":\"use\",\"callee\":\"helper\"," FN HIT_B
     ",\"line\":8," TEXT_B8, 101},
    {{"-Dsrc/b.c"},
     "{\"query\":\"D\",\"name\":\"helper\"," FN HIT_B ",\"line\":1,"
     "\"text\":\"int helper(int n)\"}\n"
     "{\"query\":\"D\",\"name\":\"use\"," FN HIT_B ",\"line\":6,"
     "\"text\":\"int use(void)\"}\n", 101},
    {{"-F"},
     "{\"query\":\"F\"," HIT_A "}\n{\"query\":\"F\"," HIT_B "}\n"
     "{\"query\":\"F\"," HIT_GONE "}\n"
     "{\"query\":\"F\",\"file\":\"C:\\\\SRC\\\\LATE.C\",\"host\":\"src/late.c\"}\n",
     101},
    // Nothing found: nothing on stdout, the status of the run without
    // --json.
    {{"nothing"}, "", 100},
    {{"-b", "nothing"}, "", 100},
    {{"-a", "zz*"}, "", 100},
    {{"-Rnothing"}, "", 100},
    {{"-Cnothing"}, "", 100},
    {{"--case", "-chelper"}, "", 100},  // the helper of b.c calls nothing
    {{"-Dnone.c"}, "", 100},
};
// clang-format on

class Json : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = new temp_dir;
    std::string tree = dir->at("tree");
    ASSERT_TRUE(make_dir(tree));
    ASSERT_TRUE(make_dir(dir->at("tree/src")));
    ASSERT_TRUE(write_file(dir->at("tree/src/a.c"), FILE_A));
    ASSERT_TRUE(write_file(dir->at("tree/src/b.c"), FILE_B));
    ASSERT_TRUE(write_file(dir->at("tree/src/gone.c"), FILE_GONE));
    ASSERT_TRUE(write_file(dir->at("tree/src/late.c"), FILE_LATE));
    for (const char* db : {"db", "bare"}) {
      ASSERT_TRUE(make_dir(dir->at(db)));
      run_result r = run_program({MOLKDB_BINARY, "-q", "-f", dir->at(db) + "/",
                                  "-d", "C=" + tree, dir->at("tree/src")},
                                 {.cwd = tree});
      ASSERT_EQ(r.status, 0) << r.err;
    }
    // As an older molkdb wrote it: no spellings, no kinds.
    ASSERT_EQ(unlink(dir->at("bare/QARFN.DBF").c_str()), 0);
    ASSERT_EQ(unlink(dir->at("tree/src/gone.c").c_str()), 0);
    ASSERT_TRUE(write_file(dir->at("tree/src/late.c"),
                           "int late(void)\n{\n\treturn 1 + 0;\n}\n"));
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }
  static run_result query(
      const char* db, const std::vector<std::string>& args,
      std::vector<std::pair<std::string, std::string>> env = {}) {
    std::vector<std::string> a = {"-f" + dir->at(db) + "/"};
    a.insert(a.end(), args.begin(), args.end());
    return run_molk(a, {.env = std::move(env), .cwd = dir->at("tree")});
  }
  static temp_dir* dir;
};
temp_dir* Json::dir = nullptr;

// Each query: its objects, nothing on stderr, and the status of the same
// run without --json.
TEST_F(Json, EachQueryWritesOneObjectAHit) {
  for (const json_query& q : QUERIES) {
    SCOPED_TRACE(shown_args(q.args));
    std::vector<std::string> args = {"--json"};
    args.insert(args.end(), q.args.begin(), q.args.end());
    run_result r = query("db", args);
    EXPECT_EQ(r.out, q.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, q.status);
    EXPECT_EQ(query("db", q.args).status, q.status);
  }
}

// -o sends the objects to its file; stdout stays empty.
TEST_F(Json, ObjectsGoToTheOutputFile) {
  std::string file = dir->at("out.json");
  run_result r = query("db", {"--json", "-o" + file, "use"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 101);
  EXPECT_EQ(output_file_content(file),
            "{\"query\":\"lookup\",\"name\":\"use\"," FN HIT_B
            ",\"line\":6,\"text\":\"int use(void)\"}\n");
}

// A drive that the run does not map has no host name, so no text either.
TEST_F(Json, AnUnmappedDriveGivesNoHostAndNoText) {
  run_result r = query("db", {"--json", "use"}, {{"MOLKDRIVES", "D=/nowhere"}});
  EXPECT_EQ(r.out, "{\"query\":\"lookup\",\"name\":\"use\"," FN
                   "\"file\":\"C:\\\\SRC\\\\B.C\",\"line\":6}\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 101);
}

// Without its spellings table a database gives the names in capitals and
// no kinds, and --json says nothing of it.
TEST_F(Json, WithoutSpellingsNamesInCapitalsAndNoKind) {
  run_result r = query("bare", {"--json", "-A", "helper"});
  EXPECT_EQ(r.out, "{\"query\":\"lookup\",\"name\":\"HELPER\"," HIT_A
                   ",\"line\":3,\"text\":\"int Helper(int n)\"}\n"
                   "{\"query\":\"lookup\",\"name\":\"HELPER\"," HIT_B
                   ",\"line\":1,\"text\":\"int helper(int n)\"}\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 101);
}

}  // namespace
