// tests/builder/own_case_e2e_test.cc: molk --case on a tree of two
// functions whose names differ only in letter case, List and list, that
// call each other, and a third, use, that calls both: the lookup, -A, -a,
// -B, -R, -C, -c and -D with and without --case, on one database and on a
// set of parts; a database or a set without its spellings tables answers
// as without --case and says so once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e_support.h"
#include "platform/platform_testutil.h"

namespace {

// a.c line 3 List, which calls list (line 5); b.c line 3 list, line 8 use,
// which calls List twice and list once on line 10: a list of calls names
// each caller or callee once a line.
const char* const FILE_A =
    "int list(int n);\n\nint List(int n)\n{\n\treturn list(n) + 1;\n}\n";
const char* const FILE_B =
    "int List(int n);\n\nint list(int n)\n{\n\treturn n;\n}\n\nint use(void)\n"
    "{\n\treturn List(2) + list(3) + List(4);\n}\n";

// A query, what it prints and returns as molk does today, and with --case.
struct case_query {
  std::vector<std::string> args;
  std::string plain;
  int plain_status;
  std::string own;
  int own_status;
};

// clang-format off
const case_query QUERIES[] = {
    {{"list"}, "LIST: C:\\SRC\\A.C(3)\n", 101, "list: C:\\SRC\\B.C(3)\n", 101},
    {{"List"}, "LIST: C:\\SRC\\A.C(3)\n", 101, "List: C:\\SRC\\A.C(3)\n", 101},
    {{"LIST"}, "LIST: C:\\SRC\\A.C(3)\n", 101, "'LIST' not found", 100},
    {{"-A", "list"}, "LIST: C:\\SRC\\A.C(3)\nLIST: C:\\SRC\\B.C(3)\n", 101,
     "list: C:\\SRC\\B.C(3)\n", 101},
    {{"-a", "*is"}, "LIST\nLIST\n", 101, "List\nlist\n", 101},
    {{"-a", "L*"}, "LIST\nLIST\n", 101, "List\n", 101},
    {{"-a", "*S"}, "LIST\nLIST\nUSE\n", 101, "'S' not found", 100},
    {{"-Rlist"}, "C:\\SRC\\B.C\t10\nC:\\SRC\\B.C\t10\n", 101,
     "C:\\SRC\\A.C\t5\nC:\\SRC\\B.C\t10\n", 101},
    {{"-RList"}, "C:\\SRC\\B.C\t10\nC:\\SRC\\B.C\t10\n", 101,
     "C:\\SRC\\B.C\t10\nC:\\SRC\\B.C\t10\n", 101},
    {{"-A", "-Rlist"},
     "C:\\SRC\\B.C\t10\nC:\\SRC\\B.C\t10\nC:\\SRC\\A.C\t5\nC:\\SRC\\B.C\t10\n",
     101, "C:\\SRC\\A.C\t5\nC:\\SRC\\B.C\t10\n", 101},
    {{"-Clist"}, "USE\tC:\\SRC\\B.C\t10\nLIST\tC:\\SRC\\A.C\t5\n", 101,
     "List\tC:\\SRC\\A.C\t5\nuse\tC:\\SRC\\B.C\t10\n", 101},
    {{"-CList"}, "USE\tC:\\SRC\\B.C\t10\nLIST\tC:\\SRC\\A.C\t5\n", 101,
     "use\tC:\\SRC\\B.C\t10\n", 101},
    {{"-cuse"}, "LIST\tC:\\SRC\\B.C\t10\n", 101,
     "List\tC:\\SRC\\B.C\t10\nlist\tC:\\SRC\\B.C\t10\n", 101},
    {{"-cList"}, "LIST\tC:\\SRC\\A.C\t5\n", 101, "list\tC:\\SRC\\A.C\t5\n", 101},
    {{"-clist"}, "LIST\tC:\\SRC\\A.C\t5\n", 101, "", 100},
    {{"-Dsrc/b.c"}, "LIST\t3\nUSE\t8\n", 101, "list\t3\nuse\t8\n", 101},
};
// clang-format on

// -B gives record numbers, which differ between a database and a set.
const case_query RECORDS = {
    {"-B", "l*"}, "LIST\t1\nLIST\t2\n", 101, "list\t2\n", 101};

const char* const NO_SPELLINGS =
    "molk: --case: the database holds no spellings of its names, so they "
    "are compared and printed in capitals (build it again with molkdb to "
    "keep them)\n";

class OwnCase : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = new temp_dir;
    std::string tree = dir->at("tree");
    ASSERT_TRUE(make_dir(tree));
    ASSERT_TRUE(make_dir(dir->at("tree/src")));
    ASSERT_TRUE(write_file(dir->at("tree/src/a.c"), FILE_A));
    ASSERT_TRUE(write_file(dir->at("tree/src/b.c"), FILE_B));
    // One part per file: List in the first, list and use in the second.
    for (auto [db, more] :
         {std::pair<const char*, std::vector<std::string>>{"db", {}},
          {"set", {"--split", "--part-size=2"}},
          {"bare", {}},
          {"bare-set", {"--split", "--part-size=2"}}}) {
      std::vector<std::string> argv = {MOLKDB_BINARY,     "-q", "-f",
                                       dir->at(db) + "/", "-d", "C=" + tree};
      argv.insert(argv.end(), more.begin(), more.end());
      argv.push_back(dir->at("tree/src"));
      ASSERT_TRUE(make_dir(dir->at(db)));
      run_result r = run_program(argv, {.cwd = tree});
      ASSERT_EQ(r.status, 0) << r.err;
    }
    // A database as an older molkdb wrote it: no spellings.
    for (const char* fn : {"bare/QARFN.DBF", "bare-set/QAR.SET.1/1/QARFN.DBF",
                           "bare-set/QAR.SET.1/2/QARFN.DBF"}) {
      ASSERT_EQ(unlink(dir->at(fn).c_str()), 0) << fn;
    }
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }
  static run_result query(const char* db, bool own,
                          const std::vector<std::string>& args) {
    std::vector<std::string> a = {"-f" + dir->at(db) + "/"};
    if (own) {
      a.push_back("--case");
    }
    a.insert(a.end(), args.begin(), args.end());
    return run_molk(a, {.cwd = dir->at("tree")});
  }
  static temp_dir* dir;
};
temp_dir* OwnCase::dir = nullptr;

// The whole answer of a run: standard output and error, and the status.
void expect_answer(const run_result& r, const std::string& out,
                   const std::string& err, int status) {
  EXPECT_EQ(r.out, out);
  EXPECT_EQ(r.err, err);
  EXPECT_EQ(r.status, status);
}

// Without --case every query answers as today; with it, in the items' own
// spelling, on one database and, alike, on a set of parts.
TEST_F(OwnCase, QueriesCompareAndPrintTheOwnSpelling) {
  for (const case_query& q : QUERIES) {
    SCOPED_TRACE(shown_args(q.args));
    for (const char* db : {"db", "set"}) {
      SCOPED_TRACE(db);
      expect_answer(query(db, false, q.args), q.plain, "", q.plain_status);
      expect_answer(query(db, true, q.args), q.own, "", q.own_status);
    }
  }
  run_result plain = query("db", false, RECORDS.args);
  EXPECT_EQ(plain.out, RECORDS.plain);
  EXPECT_EQ(plain.status, RECORDS.plain_status);
  run_result own = query("db", true, RECORDS.args);
  EXPECT_EQ(own.out, RECORDS.own);
  EXPECT_EQ(own.status, RECORDS.own_status);
  // In the set: list is the first item of the second part.
  EXPECT_EQ(query("set", true, RECORDS.args).out, "list\t200001\n");
}

// Without its spellings a database answers as before, and with --case too,
// after one line on standard error; a set of such parts alike.
TEST_F(OwnCase, WithoutSpellingsTheOptionFallsBackToCapitals) {
  for (const case_query& q : QUERIES) {
    SCOPED_TRACE(shown_args(q.args));
    for (const char* db : {"bare", "bare-set"}) {
      SCOPED_TRACE(db);
      expect_answer(query(db, false, q.args), q.plain, "", q.plain_status);
      expect_answer(query(db, true, q.args), q.plain, NO_SPELLINGS,
                    q.plain_status);
    }
  }
}

}  // namespace
