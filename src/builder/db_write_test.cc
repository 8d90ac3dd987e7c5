// builder/db_write_test.cc: the four files land under their names, nothing
// else is left behind, and the signal settings of the caller survive.
#include "builder/db_write.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "platform/platform_testutil.h"

namespace molkdb {

namespace {

TEST(WriteDatabase, ReplacesTheFourTablesAndLeavesNothingElse) {
  temp_dir d;
  std::string base = d.at("proj.x");
  ASSERT_TRUE(write_file(d.at("projFS.DBF"), "old"));
  std::string error;
  ASSERT_TRUE(write_database(base, {"fs", "fd", "fe", "ff"}, &error)) << error;
  EXPECT_EQ(dir_names(d.path),
            (std::vector<std::string>{"projFD.DBF", "projFE.DBF", "projFF.DBF",
                                      "projFS.DBF"}));
  EXPECT_EQ(read_file(d.at("projFS.DBF")), "fs");
  EXPECT_EQ(read_file(d.at("projFF.DBF")), "ff");
}

TEST(WriteDatabase, FailureWritesNothing) {
  temp_dir d;
  std::string error;
  EXPECT_FALSE(write_database(d.at("missing/"), {"a", "b", "c", "d"}, &error));
  EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
  EXPECT_TRUE(dir_names(d.path).empty());
}

// Without the fix an ignored SIGINT (a background job) came back as the
// default action, and was caught during the write.
TEST(WriteDatabase, IgnoredSignalsStayIgnored) {
  temp_dir d;
  struct sigaction ign = {}, old = {}, now = {};
  ign.sa_handler = SIG_IGN;
  sigaction(SIGINT, &ign, &old);
  std::string error;
  EXPECT_TRUE(write_database(d.path + "/", {"a", "b", "c", "d"}, &error))
      << error;
  sigaction(SIGINT, &old, &now);
  EXPECT_EQ(now.sa_handler, SIG_IGN);
}

}  // namespace

}  // namespace molkdb
