// lsp/molk_query_test.cc: a list cut at its output limit keeps the same
// lines however the pipe hands them over (a shell stands in for molk).
#include "lsp/molk_query.h"

#include <gtest/gtest.h>

namespace {

TEST(MolkLines, CutAtTheLimitKeepsTheWholeLinesWithinIt) {
  molk_setup setup;
  setup.molk = "/bin/sh";
  std::vector<std::string> args = {
      "-c", "i=0; while [ $i -lt 20000 ]; do echo line $i; i=$((i+1)); done"};
  std::string all;
  for (int i = 0; i < 20000; ++i) {
    all += "line " + std::to_string(i) + "\n";
  }
  std::string want = all.substr(0, 1000);
  want.resize(want.rfind('\n') + 1);
  molk_answer a = molk_lines(setup, args, nullptr, 1000);
  EXPECT_TRUE(a.ran);
  EXPECT_TRUE(a.cut);
  std::string got;
  for (const std::string& l : a.lines) {
    got += l + "\n";
  }
  EXPECT_EQ(got, want);
}

}  // namespace
