// tests/calls_e2e_test.cc: the callers list (-C) and the callees list (-c)
// run as a whole on databases written here: which references count as
// calls, which links end a list, the order, and the status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_db.h"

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
