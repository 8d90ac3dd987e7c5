// builder/db_write_test.cc: the four tables (and the build state) land
// under their names, nothing else is left behind, and the signal settings
// of the caller survive.
#include "builder/db_write.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace molkdb {

namespace {

// Runs write_database on real folders and looks at what is left there. Each test has its own
// temp_dir, whose destructor removes the folder even when an ASSERT leaves the test early. listing
// shows which files exist, so a forgotten temporary file fails the comparison, and content shows
// which image landed under which name.
struct temp_dir {
  std::filesystem::path path;
  temp_dir() {
    char tmpl[] = "/tmp/molkdb_write_XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~temp_dir() { std::filesystem::remove_all(path); }
};

std::vector<std::string> listing(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    names.push_back(e.path().filename().string());
  }
  // The order of a directory iteration is unspecified; the expected lists are in sorted order.
  std::sort(names.begin(), names.end());
  return names;
}

// A file that cannot be opened reads as an empty string.
std::string content(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(WriteDatabase, ReplacesTheFourTablesAndLeavesNothingElse) {
  temp_dir d;
  // The extension of the base is dropped before the suffix is added: proj.x gives projFS.DBF.
  std::string base = d.path.string() + "/proj.x";
  std::ofstream(d.path / "projFS.DBF") << "old";
  std::string error;
  ASSERT_TRUE(write_database(base, {"fs", "fd", "fe", "ff"}, &error)) << error;
  EXPECT_EQ(listing(d.path),
            (std::vector<std::string>{"projFD.DBF", "projFE.DBF", "projFF.DBF",
                                      "projFS.DBF"}));
  EXPECT_EQ(content(d.path / "projFS.DBF"), "fs");
  EXPECT_EQ(content(d.path / "projFF.DBF"), "ff");
}

TEST(WriteDatabase, AFifthImageIsTheBuildStateBesideTheTables) {
  temp_dir d;
  std::string base = d.path.string() + "/proj.x";
  std::ofstream(d.path / "projST.DAT") << "old";
  std::string error;
  ASSERT_TRUE(write_database(base, {"fs", "fd", "fe", "ff", "state"}, &error))
      << error;
  EXPECT_EQ(listing(d.path),
            (std::vector<std::string>{"projFD.DBF", "projFE.DBF", "projFF.DBF",
                                      "projFS.DBF", "projST.DAT"}));
  EXPECT_EQ(content(d.path / "projST.DAT"), "state");
  // An empty base gives the default name; index 4 is the state, after the four tables.
  EXPECT_EQ(database_file_names("")[4], "QARST.DAT");
}

TEST(WriteDatabase, FailureWritesNothing) {
  temp_dir d;
  std::string error;
  // The folder does not exist, so opening the first temporary file already fails and no rename is
  // tried.
  EXPECT_FALSE(write_database(d.path.string() + "/missing/",
                              {"a", "b", "c", "d"}, &error));
  EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
  EXPECT_TRUE(listing(d.path).empty());
}

// Without the fix an ignored SIGINT (a background job) came back as the
// default action, and was caught during the write.
TEST(WriteDatabase, IgnoredSignalsStayIgnored) {
  temp_dir d;
  struct sigaction ign = {}, old = {}, now = {};
  ign.sa_handler = SIG_IGN;
  sigaction(SIGINT, &ign, &old);
  std::string error;
  EXPECT_TRUE(
      write_database(d.path.string() + "/", {"a", "b", "c", "d"}, &error))
      << error;
  // One call does both: it puts back the setting from before the test and stores in `now` the one
  // that write_database left.
  sigaction(SIGINT, &old, &now);
  EXPECT_EQ(now.sa_handler, SIG_IGN);
}

}  // namespace

}  // namespace molkdb
