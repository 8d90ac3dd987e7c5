// tests/read_path_e2e_test.cc: the switch that forces the plain read path
// is in the test build molk_plainread only. The whole suite runs a second
// time on that path (tests/CMakeLists.txt).
#include <gtest/gtest.h>

#include <string>

#include "e2e_support.h"

namespace {

TEST(ReadPathE2e, OnlyTheTestBuildHasThePlainReadSwitch) {
  // The switch is the variable read by name: a build that reads it holds
  // the name, and the shipped molk must not.
  const std::string name = "MOLK_PLAIN_READ";
  const std::string shipped = file_content(shipped_molk_path());
  const std::string test_build = file_content(plainread_molk_path());
  ASSERT_NE(shipped, "<missing>");
  ASSERT_NE(test_build, "<missing>");
  EXPECT_EQ(shipped.find(name), std::string::npos);
  EXPECT_NE(test_build.find(name), std::string::npos);
}

}  // namespace
