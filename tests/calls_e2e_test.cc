// tests/calls_e2e_test.cc: the callers list (-C) and the callees list (-c)
// run as a whole on databases written here: which references count as
// calls, which links end a list, the order, and the status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_db.h"
#include "xref/db_parts_testutil.h"

namespace {

const std::string PSEUDO = "<possible error - check source>";
const std::string USER_DEFINED = "user defined name";

struct call_case {
  const char* name;
  db_rows rows;
  std::vector<std::string> args;
  std::string out;
  int status;
};

void run_cases(const std::vector<call_case>& cases) {
  for (const call_case& c : cases) {
    SCOPED_TRACE(c.name);
    run_result r = run_on_rows(c.rows, c.args);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, c.status);
  }
}

// FS: 1 LEAF (FD 3), 2 ALIAS and 3 MAIN (both FD 1), 4 the pseudo item
// (FD 5), 5 TOP (FD 2), 6 LEAF again (FD 7, a second static LEAF).
// FD 1 and 2 lie in C:\SRC\MAIN.C, 3 and 7 in D:\LIB\UTIL.C; FD 4 is the
// entry of MAIN.C for uses outside functions, which no item points at;
// FD 6 lies in a user defined name.
db_rows calls(std::vector<fe_row> fe) {
  return {.fs = {{"LEAF", 3},
                 {"ALIAS", 1},
                 {"MAIN", 1},
                 {PSEUDO, 5},
                 {"TOP", 2},
                 {"LEAF", 7}},
          .fd = {{1, 10}, {1, 20}, {2, 30}, {1, 0}, {2, 40}, {3, 50}, {2, 70}},
          .fe = std::move(fe),
          .ff = {{"MAIN.C", "\\SRC\\", "C"},
                 {"UTIL.C", "\\LIB\\", "D"},
                 {"MACROS", USER_DEFINED, "C"}}};
}

const std::vector<fe_row> CALLS = {
    {"E", 1, 5, 11},  // MAIN calls TOP
    {"E", 2, 1, 21},  // TOP calls LEAF
    {"E", 4, 1, 5},   // LEAF used outside functions: no call
    {"E", 5, 1, 41},  // in the pseudo item's definition: no call
    {"D", 2, 1, 22},  // not TYPE 'E': no reference
    {"E", 3, 1, 31},  // the first LEAF calls itself
    {"E", 6, 1, 51},  // in a user defined name: never listed
    {"E", 2, 4, 23},  // TOP names the pseudo item
    {"E", 3, 6, 32},  // the first LEAF calls the second
    {"E", 7, 6, 71},  // the second LEAF calls itself
};

std::vector<fe_row> with(std::vector<fe_row> fe, size_t at, fe_row row) {
  fe.insert(fe.begin() + static_cast<std::ptrdiff_t>(at), row);
  return fe;
}

}  // namespace

TEST(CallsE2e, Callers) {
  const std::string leaf_callers =
      "TOP\tC:\\SRC\\MAIN.C\t21\n"
      "LEAF\tD:\\LIB\\UTIL.C\t31\n"
      "LEAF\tD:\\LIB\\UTIL.C\t32\n"
      "LEAF\tD:\\LIB\\UTIL.C\t71\n";
  db_rows high_line = calls({{"E", 2, 1, 65636}, {"E", 2, 1, -7}});
  db_rows lost_source = calls(CALLS);
  lost_source.fd[2].id_src = 9;  // the first LEAF's FD record: no FF 9
  // clang-format off
  run_cases({
      {"calls in the definitions of items, by FS record, then FE record",
       calls(CALLS), {"-CLEAF"}, leaf_callers, 101},
      {"the item is upper-cased, quotes dropped", calls(CALLS), {"-C\"leaf\""},
       leaf_callers, 101},
      {"the caller is the first item of the definition", calls(CALLS), {"-CTOP"},
       "ALIAS\tC:\\SRC\\MAIN.C\t11\n", 101},
      {"the pseudo item is passed over in naming the caller",
       {.fs = {{PSEUDO, 1}, {"OUTER", 1}, {"LEAF", 2}},
        .fd = {{1, 10}, {1, 20}},
        .fe = {{"E", 1, 3, 11}},
        .ff = {{"MAIN.C", "\\SRC\\", "C"}}},
       {"-CLEAF"}, "OUTER\tC:\\SRC\\MAIN.C\t11\n", 101},
      {"an item nothing calls", calls(CALLS), {"-CMAIN"}, "", 100},
      {"an item that no FS record bears", calls(CALLS), {"-CNONE"}, "", 100},
      {"an empty -C looks for an empty NAME", calls(CALLS), {"-C"}, "", 100},
      {"uses outside functions and in the pseudo item only",
       calls({{"E", 4, 1, 5}, {"E", 5, 1, 41}}), {"-CLEAF"}, "", 100},
      {"an FE.ID_D past FD ends the whole list",
       calls(with(CALLS, 2, {"E", 8, 1, 99})), {"-CLEAF"},
       "TOP\tC:\\SRC\\MAIN.C\t21\n", 101},
      {"an FE.ID_D of 0 before any call leaves 100",
       calls(with(CALLS, 0, {"E", 0, 1, 99})), {"-CLEAF"}, "", 100},
      {"an FD.ID_SRC that cannot be followed ends the whole list",
       lost_source, {"-CLEAF"}, "TOP\tC:\\SRC\\MAIN.C\t21\n", 101},
      {"the line in all 32 bits", high_line, {"-CLEAF"},
       "TOP\tC:\\SRC\\MAIN.C\t65636\nTOP\tC:\\SRC\\MAIN.C\t-7\n", 101},
      {"-R, -D come first; the last item given counts", calls(CALLS),
       {"-CLEAF", "-RTOP"}, "C:\\SRC\\MAIN.C\t11\n", 101},
      {"-C comes before -c", calls(CALLS), {"-cTOP", "-CTOP"},
       "ALIAS\tC:\\SRC\\MAIN.C\t11\n", 101},
      {"a pattern beside -C is not used", calls(CALLS), {"-CTOP", "LEAF"},
       "ALIAS\tC:\\SRC\\MAIN.C\t11\n", 101},
  });
  // clang-format on
}

TEST(CallsE2e, Callees) {
  db_rows lost_source = calls(CALLS);
  lost_source.fd[1].id_src = 9;  // TOP's FD record: no FF 9
  // Two FS records of one name that share a definition: it is listed once.
  db_rows shared = {.fs = {{"TWIN", 1}, {"OTHER", 2}, {"TWIN", 1}},
                    .fd = {{1, 10}, {1, 20}},
                    .fe = {{"E", 1, 2, 11}, {"E", 2, 1, 21}},
                    .ff = {{"MAIN.C", "\\SRC\\", "C"}}};
  // clang-format off
  run_cases({
      {"the references in the definition, in FE order; TYPE 'E' and no pseudo item",
       calls(CALLS), {"-cTOP"}, "LEAF\tC:\\SRC\\MAIN.C\t21\n", 101},
      {"every item of the name, by FS record", calls(CALLS), {"-cleaf"},
       "LEAF\tD:\\LIB\\UTIL.C\t31\nLEAF\tD:\\LIB\\UTIL.C\t32\n"
       "LEAF\tD:\\LIB\\UTIL.C\t71\n", 101},
      {"items that share a definition list the same calls", calls(CALLS), {"-cALIAS"},
       "TOP\tC:\\SRC\\MAIN.C\t11\n", 101},
      {"a definition taken by an earlier item of the name is not listed again",
       shared, {"-cTWIN"}, "OTHER\tC:\\SRC\\MAIN.C\t11\n", 101},
      {"a definition that holds no references", calls({{"E", 1, 5, 11}}), {"-cTOP"},
       "", 100},
      {"a definition in a user defined name is never listed",
       {.fs = {{"MAC", 1}, {"LEAF", 2}},
        .fd = {{3, 50}, {2, 30}},
        .fe = {{"E", 1, 2, 51}},
        .ff = {{"MAIN.C", "\\SRC\\", "C"}, {"UTIL.C", "\\LIB\\", "D"},
               {"MACROS", USER_DEFINED, "C"}}},
       {"-cMAC"}, "", 100},
      {"an FE.ID_S past FS ends the whole list",
       calls(with(CALLS, 2, {"E", 2, 99, 24})), {"-cTOP"},
       "LEAF\tC:\\SRC\\MAIN.C\t21\n", 101},
      {"an FD record that cannot be read ends the whole list",
       {.fs = {{"GONE", 9}, {"LEAF", 1}}, .fd = {{1, 10}}, .fe = {{"E", 9, 2, 90}},
        .ff = {{"MAIN.C", "\\SRC\\", "C"}}},
       {"-cGONE"}, "", 100},
      {"an FD.ID_SRC that cannot be followed ends the whole list", lost_source,
       {"-cTOP"}, "", 100},
      {"an item that no FS record bears", calls(CALLS), {"-cNONE"}, "", 100},
  });
  // clang-format on
}

namespace {

// A tree with call marks (FC) and roles (FN): MAIN.C holds the functions
// g (FD 1, line 10), b (FD 2, line 30), the variable v (FD 5), h (FD 9)
// and k (FD 12); MAC.H the macros `#define a b` (FD 3), M1(x) b(x) (FD 6),
// M2(x) M1(x) (FD 7), M3(x) M2(x) (FD 8), the recursion R1(x) R2(x) +
// b(x) (FD 10) and R2(x) R1(x) (FD 11), the struct T (FD 4) and the
// prototype pr (FD 13).
db_rows marked_tree() {
  // clang-format off
  return {
      .fs = {{"G", 1}, {"B", 2}, {"A", 3}, {"T", 4}, {"V", 5}, {"M1", 6},
             {"M2", 7}, {"M3", 8}, {"H", 9}, {"R1", 10}, {"R2", 11},
             {"K", 12}, {"PR", 13}},
      .fd = {{1, 10}, {1, 30}, {2, 1}, {2, 3}, {1, 5}, {2, 5}, {2, 6},
             {2, 7}, {1, 50}, {2, 9}, {2, 10}, {1, 70}, {2, 12}},
      .fe = {{"E", 1, 2, 11, "C"},   // g: b(x)
             {"E", 1, 2, 12, ""},    // g: p = b, no call
             {"E", 1, 3, 13, "C"},   // g: a(x), which calls b
             {"E", 1, 4, 14, ""},    // g: struct T t
             {"E", 1, 5, 15, ""},    // g: v = 1
             {"E", 1, 5, 16, "C"},   // g: v(), a variable is no callee
             {"E", 1, 8, 17, "C"},   // g: M3(x), three macros down to b
             {"E", 1, 13, 18, "C"},  // g: pr(x)
             {"E", 3, 2, 1, "T"},    // #define a b
             {"E", 6, 2, 5, "C"},    // M1: b(x)
             {"E", 7, 6, 6, "C"},    // M2: M1(x)
             {"E", 8, 7, 7, "C"},    // M3: M2(x)
             {"E", 9, 10, 51, "C"},  // h: R1(x)
             {"E", 9, 3, 52, ""},    // h: p = a, no call of b
             {"E", 10, 11, 9, "C"},  // R1: R2(x)
             {"E", 10, 2, 9, "C"},   // R1: b(x)
             {"E", 11, 10, 10, "C"},  // R2: R1(x)
             {"E", 12, 11, 71, "C"}},  // k: R2(x)
      .ff = {{"MAIN.C", "\\SRC\\", "C"}, {"MAC.H", "\\SRC\\", "C"}},
      .fn = {{"g", "function", "F"}, {"b", "function", "F"},
             {"a", "macro", "D"}, {"T", "struct", "T"},
             {"v", "variable", "V"}, {"M1", "macro", "M"},
             {"M2", "macro", "M"}, {"M3", "macro", "M"},
             {"h", "function", "F"}, {"R1", "macro", "M"},
             {"R2", "macro", "M"}, {"k", "function", "F"},
             {"pr", "prototype", "P"}},
      .call_marks = true};
  // clang-format on
}

db_rows without_marks(db_rows rows) {
  rows.call_marks = false;
  return rows;
}

db_rows without_roles(db_rows rows) {
  rows.fn.clear();
  return rows;
}

// What -C B and -c G list with the marks and roles, on one database and
// on a set.
const std::string B_CALLERS =
    "G\tC:\\SRC\\MAIN.C\t11\n"   // the direct call, not the use at 12
    "G\tC:\\SRC\\MAIN.C\t13\n"   // through a, whose line is no caller
    "G\tC:\\SRC\\MAIN.C\t17\n"   // through M3, M2, M1
    "H\tC:\\SRC\\MAIN.C\t51\n"   // through R1
    "K\tC:\\SRC\\MAIN.C\t71\n";  // through R2 and R1, each once
const std::string G_CALLEES =
    "B\tC:\\SRC\\MAIN.C\t11\n"
    "B\tC:\\SRC\\MAIN.C\t13\n"  // a called: b, which ends its body
    "M3\tC:\\SRC\\MAIN.C\t17\n"
    "M2\tC:\\SRC\\MAIN.C\t17\n"
    "M1\tC:\\SRC\\MAIN.C\t17\n"
    "B\tC:\\SRC\\MAIN.C\t17\n"
    "PR\tC:\\SRC\\MAIN.C\t18\n";

}  // namespace

TEST(CallsE2e, CallMarksAndMacros) {
  // Two FC records fewer than FE: read as a database without marks.
  test_database short_marks = make_database(marked_tree());
  short_marks.fc.rows.resize(16);
  test_database other_field = make_database(marked_tree());
  table_column(other_field.fc, "CALL").name = "CALLS";
  // clang-format off
  run_cases({
      {"-C: calls only, a macro's callers in its place", marked_tree(), {"-Cb"},
       B_CALLERS, 101},
      {"-C --case: the callers in their own case", marked_tree(), {"--case", "-Cb"},
       "g\tC:\\SRC\\MAIN.C\t11\ng\tC:\\SRC\\MAIN.C\t13\ng\tC:\\SRC\\MAIN.C\t17\n"
       "h\tC:\\SRC\\MAIN.C\t51\nk\tC:\\SRC\\MAIN.C\t71\n", 101},
      {"-C of a macro: the calls of it, not its use as a value", marked_tree(),
       {"-Ca"}, "G\tC:\\SRC\\MAIN.C\t13\n", 101},
      {"-C of a macro in a macro recursion: each once", marked_tree(), {"-CR2"},
       "H\tC:\\SRC\\MAIN.C\t51\nK\tC:\\SRC\\MAIN.C\t71\n", 101},
      {"-C of a type that is used, not called", marked_tree(),
       {"-CT"}, "", 100},
      {"-c: calls of functions, prototypes and macros, macros followed",
       marked_tree(), {"-cg"}, G_CALLEES, 101},
      {"-c: a macro recursion, each macro and line once", marked_tree(), {"-ch"},
       "R1\tC:\\SRC\\MAIN.C\t51\nR2\tC:\\SRC\\MAIN.C\t51\nB\tC:\\SRC\\MAIN.C\t51\n",
       101},
      {"-c entering the recursion at its other macro", marked_tree(), {"-ck"},
       "R2\tC:\\SRC\\MAIN.C\t71\nR1\tC:\\SRC\\MAIN.C\t71\nB\tC:\\SRC\\MAIN.C\t71\n",
       101},
      {"-c of a macro: its own calls", marked_tree(), {"-cM2"},
       "M1\tC:\\SRC\\MAC.H\t6\nB\tC:\\SRC\\MAC.H\t6\n", 101},
      {"-c of an object macro: a name that ends its body is no call of it",
       marked_tree(), {"-ca"}, "", 100},
      {"marks without roles: -c lists every call and follows nothing",
       without_roles(marked_tree()), {"-cg"},
       "B\tC:\\SRC\\MAIN.C\t11\nA\tC:\\SRC\\MAIN.C\t13\nV\tC:\\SRC\\MAIN.C\t16\n"
       "M3\tC:\\SRC\\MAIN.C\t17\nPR\tC:\\SRC\\MAIN.C\t18\n", 101},
      {"marks without roles: -C lists every call, macros too",
       without_roles(marked_tree()), {"-Cb"},
       "G\tC:\\SRC\\MAIN.C\t11\nM1\tC:\\SRC\\MAC.H\t5\nR1\tC:\\SRC\\MAC.H\t9\n", 101},
  });
  // clang-format on
  const std::string every_b_reference =
      "G\tC:\\SRC\\MAIN.C\t11\nG\tC:\\SRC\\MAIN.C\t12\nA\tC:\\SRC\\MAC.H\t1\n"
      "M1\tC:\\SRC\\MAC.H\t5\nR1\tC:\\SRC\\MAC.H\t9\n";
  const std::string every_g_reference =
      "B\tC:\\SRC\\MAIN.C\t11\nB\tC:\\SRC\\MAIN.C\t12\nA\tC:\\SRC\\MAIN.C\t13\n"
      "T\tC:\\SRC\\MAIN.C\t14\nV\tC:\\SRC\\MAIN.C\t15\nV\tC:\\SRC\\MAIN.C\t16\n"
      "M3\tC:\\SRC\\MAIN.C\t17\nPR\tC:\\SRC\\MAIN.C\t18\n";
  const struct {
    const char* name;
    test_database db;
  } unmarked[] = {
      {"no FC", make_database(without_marks(marked_tree()))},
      {"an FC of fewer records than FE", short_marks},
      {"an FC without the field CALL", other_field},
  };
  for (const auto& u : unmarked) {
    SCOPED_TRACE(u.name);
    for (const auto& [args, out] :
         {std::pair{std::vector<std::string>{"-Cb"}, every_b_reference},
          std::pair{std::vector<std::string>{"-cg"}, every_g_reference}}) {
      temp_dir dir;
      run_result r = run_on_database(dir, u.db, args);
      EXPECT_EQ(r.out, out);
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.status, 101);
    }
  }
}

TEST(CallsE2e, CallMarksOnASet) {
  // MAIN.C in one part, MAC.H in another: the macros are foreign items
  // where they are used, b is one where the macros name it. In the second
  // set the foreign items have no kind and role of their own: they take
  // those of the items they stand for.
  std::vector<db_rows> parts = split_rows(marked_tree(), {0, 1});
  std::vector<db_rows> no_foreign_roles = parts;
  for (db_rows& part : no_foreign_roles) {
    for (size_t s = 0; s < part.fs.size(); ++s) {
      if (part.fs[s].status == 0) {
        part.fn[s].kind = part.fn[s].role = "";
      }
    }
  }
  const struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"-Cb"}, B_CALLERS},
      {{"-cg"}, G_CALLEES},
      {{"-ch"},
       "R1\tC:\\SRC\\MAIN.C\t51\nR2\tC:\\SRC\\MAIN.C\t51\n"
       "B\tC:\\SRC\\MAIN.C\t51\n"},
  };
  for (const auto& set : {parts, no_foreign_roles}) {
    temp_dir dir;
    write_set(dir, databases_of(set));
    for (const auto& c : cases) {
      SCOPED_TRACE(c.args[0]);
      run_result r = run_molk(c.args, {.env = {{"MOLKBASE", dir.at("QAR")}}});
      EXPECT_EQ(r.out, c.out);
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.status, 101);
    }
  }
}

TEST(CallsE2e, KindColumn) {
  db_rows blank_b = without_marks(marked_tree());
  blank_b.fn[1].kind = "";
  const struct {
    const char* name;
    db_rows rows;
    std::vector<std::string> args;
    std::string out;
    std::string err;
  } cases[] = {
      // clang-format off
      {"-C: the callers' kinds", marked_tree(), {"--kind", "-CR2"},
       "H\tC:\\SRC\\MAIN.C\t51\tfunction\nK\tC:\\SRC\\MAIN.C\t71\tfunction\n", ""},
      {"-c: the callees' kinds", marked_tree(), {"--kind", "-cM2"},
       "M1\tC:\\SRC\\MAC.H\t6\tmacro\nB\tC:\\SRC\\MAC.H\t6\tfunction\n", ""},
      {"-a", marked_tree(), {"--kind", "-a", "P*"}, "PR\tprototype\n", ""},
      {"-B", marked_tree(), {"-B", "--kind", "*R"},
       "R1\t10\tmacro\nR2\t11\tmacro\nPR\t13\tprototype\n", ""},
      {"with --case", marked_tree(), {"--kind", "--case", "-a", "T"},
       "T\tstruct\n", ""},
      {"a database without kinds: '-', said once", without_roles(marked_tree()),
       {"--kind", "-a", "M*"}, "M1\t-\nM2\t-\nM3\t-\n",
       "molk: --kind: the database records no kinds of its items, so each is "
       "shown as - (build it again with molkdb to record them)\n"},
      {"a database without marks, b of a blank kind", blank_b, {"--kind", "-cR1"},
       "R2\tC:\\SRC\\MAC.H\t9\tmacro\nB\tC:\\SRC\\MAC.H\t9\t-\n", ""},
      // clang-format on
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    run_result r = run_on_rows(c.rows, c.args);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, 101);
  }
}
