// tests/numbers_e2e_test.cc: line and record numbers in every place that
// prints one (the report line, batch lines and the %d of a batch form or an
// editor form, the -R, -D, -C and -c lists, the record numbers of -B),
// written in full; and -B's numbers fed back to -r on a database of more than
// 65,535 definitions.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "e2e_db.h"

namespace {

// The values around the 16-bit limits that the lists once wrote as their
// low 16 bits, and the largest that a five-digit field holds.
constexpr int64_t NUMBERS[] = {32767, 32768, 65535, 65536, 70000, 99999};

// FOO defined at line `n` of C:\SRC\MAIN.C and referred to at line `n`;
// BIG an item whose definition record is `n`.
db_rows numbered(int64_t n) {
  return {.fs = {{"FOO", 1}, {"BIG", n}},
          .fd = {{1, n}},
          .fe = {{"E", 1, 1, n}},
          .ff = {{"MAIN.C", "\\SRC\\", "C"}}};
}

}  // namespace

TEST(NumbersE2e, WrittenInFullEverywhere) {
  const std::string ask = "'FOO' found - edit? (Y[es] N[o] Q[uit]) Y\n";
  const std::string missing = "error, file 'C:\\SRC\\MAIN.C' not found\n";
  for (int64_t n : NUMBERS) {
    const std::string t = std::to_string(n);
    // clang-format off
    const struct {
      const char* place;
      std::vector<std::string> args;
      std::string input;
      std::string out;
    } cases[] = {
        {"report line", {"FOO"}, "", "FOO: C:\\SRC\\MAIN.C(" + t + ")\n"},
        {"batch line", {"-b", "FOO"}, "", "C:\\SRC\\MAIN.C " + t + "\n"},
        {"batch form %d", {"-bline %d of %s", "FOO"}, "",
         "line " + t + " of C:\\SRC\\MAIN.C\n"},
        {"editor form %d", {"-Eecho at %d", "-e", "FOO"}, "y",
         ask + missing + "at " + t + "\n"},
        {"-R list", {"-RFOO"}, "", "C:\\SRC\\MAIN.C\t" + t + "\n"},
        {"-D list", {"-DC:\\SRC\\MAIN.C"}, "", "FOO\t" + t + "\n"},
        {"-C list", {"-CFOO"}, "", "FOO\tC:\\SRC\\MAIN.C\t" + t + "\n"},
        {"-c list", {"-cFOO"}, "", "FOO\tC:\\SRC\\MAIN.C\t" + t + "\n"},
        {"report line before -A -e's question",
         {"-Eecho at %d", "-A", "-e", "FOO"}, "y",
         "FOO: C:\\SRC\\MAIN.C(" + t + ")\n" + ask + missing + "at " + t + "\n"},
        {"-B record number", {"-B", "BIG"}, "", "BIG\t" + t + "\n"},
    };
    // clang-format on
    for (const auto& c : cases) {
      SCOPED_TRACE(t + " in the " + c.place);
      run_result r = run_on_rows(numbered(n), c.args, {.input = c.input});
      EXPECT_EQ(r.out, c.out);
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.status, 101);
    }
  }
}

// Once -B printed the record numbers 7 and 65,543 both as 7, so -r with the
// printed number picked the first definition for either.
TEST(NumbersE2e, RecordNumbersOfDashBSelectWithDashR) {
  constexpr int64_t HIGH = 65536 + 7;
  db_rows rows{.fs = {{"DUP", 7}, {"DUP", HIGH}},
               .ff = {{"A.C", "\\SRC\\", "C"}, {"B.C", "\\SRC\\", "C"}}};
  // Definition n lies at line n, in B.C from 65,536 on.
  rows.fd.reserve(HIGH);
  for (int64_t n = 1; n <= HIGH; ++n) {
    rows.fd.push_back({n > 65535 ? 2 : 1, n});
  }
  temp_dir dir;
  test_database db = make_database(rows);
  run_result listed = run_on_database(dir, db, {"-B", "DUP"});
  ASSERT_EQ(listed.out, "DUP\t7\nDUP\t65543\n");
  const std::string want[] = {"C:\\SRC\\A.C 7\n", "C:\\SRC\\B.C 65543\n"};
  std::istringstream lines(listed.out);
  std::string name, record;
  for (const std::string& w : want) {
    ASSERT_TRUE(lines >> name >> record);
    SCOPED_TRACE(record);
    // The base is written once; the runs read it with -f.
    run_result r = run_molk({"-f" + dir.at("QAR"), "-b", "-r" + record, "DUP"});
    EXPECT_EQ(r.out, w);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 101);
  }
}
