// builder/writing/db_write_test.cc: the four tables and the build state land
// under their names, nothing else is left behind, the signal settings of the
// caller survive, and a run's claim on the database removes what killed
// runs left and finishes their replacements.
#include "builder/writing/db_write.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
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

TEST(WriteDatabase, AFifthImageIsTheBuildState) {
  temp_dir d;
  std::string base = d.at("proj");
  std::string error;
  ASSERT_TRUE(write_database(base, {"fs", "fd", "fe", "ff", "state"}, &error))
      << error;
  EXPECT_EQ(dir_names(d.path),
            (std::vector<std::string>{"projFD.DBF", "projFE.DBF", "projFF.DBF",
                                      "projFS.DBF", "projST.DAT"}));
  EXPECT_EQ(read_file(d.at("projST.DAT")), "state");
  EXPECT_EQ(database_file_names("")[4], "QARST.DAT");
}

TEST(WriteDatabase, ASixthImageIsTheDriveRecord) {
  temp_dir d;
  std::string base = d.at("proj");
  std::string error;
  ASSERT_TRUE(
      write_database(base, {"fs", "fd", "fe", "ff", "state", "drives"}, &error))
      << error;
  EXPECT_EQ(dir_names(d.path), (std::vector<std::string>{
                                   "projDR.TXT", "projFD.DBF", "projFE.DBF",
                                   "projFF.DBF", "projFS.DBF", "projST.DAT"}));
  EXPECT_EQ(read_file(d.at("projDR.TXT")), "drives");
  EXPECT_EQ(database_file_names("")[5], "QARDR.TXT");
  EXPECT_EQ(database_file_names("")[6], "QARFN.DBF");
  EXPECT_EQ(database_file_names("")[7], "QARFC.DBF");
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

// Only the temporary names of this database's tables and journal are a
// killed run's; the files of other databases in the folder stay.
TEST(ClaimDatabase, RemovesWhatKilledRunsLeft) {
  temp_dir d;
  const char* left[] = {"QARFS.DBF.tmp17", "QARFD.DBF.tmp17", "QARFF.DBF.tmp9",
                        "QARST.DAT.tmp17", "QARFS.DBF.journal.tmp17"};
  const char* kept[] = {"QARFS.DBF",        "QARFS.DBF.tmp",
                        "QARFS.DBF.tmp1x",  "QARFS.DBF.tmp17.bak",
                        "OTHERFS.DBF.tmp1", "QARFX.DBF.tmp1",
                        "QARST.DAT",        "notes.tmp3"};
  for (const char* name : left) {
    ASSERT_TRUE(write_file(d.at(name), "x"));
  }
  for (const char* name : kept) {
    ASSERT_TRUE(write_file(d.at(name), "x"));
  }
  std::string error;
  {
    database_claim claim;
    ASSERT_TRUE(claim_database(d.path + "/", &claim, &error)) << error;
  }
  std::vector<std::string> want(std::begin(kept), std::end(kept));
  std::sort(want.begin(), want.end());
  EXPECT_EQ(dir_names(d.path), want);
}

// Killed after FD was renamed, and after the build state was: the claim
// renames what is still to come, the state with the tables.
TEST(ClaimDatabase, FinishesAReplacementLeftHalfway) {
  using files = std::vector<std::pair<const char*, const char*>>;
  const files after_fd = {
      {"QARFS.DBF", "old fs"},       {"QARFD.DBF", "new fd"},
      {"QARFE.DBF", "old fe"},       {"QARFF.DBF", "old ff"},
      {"QARST.DAT", "old st"},       {"QARFS.DBF.tmp42", "new fs"},
      {"QARFE.DBF.tmp42", "new fe"}, {"QARFF.DBF.tmp42", "new ff"},
      {"QARST.DAT.tmp42", "new st"}, {"QARFS.DBF.journal", ".tmp42\n"}};
  const files after_state = {
      {"QARFS.DBF", "old fs"},          {"QARFD.DBF", "new fd"},
      {"QARFE.DBF", "new fe"},          {"QARFF.DBF", "new ff"},
      {"QARST.DAT", "new st"},          {"QARFS.DBF.tmp42", "new fs"},
      {"QARFS.DBF.journal", ".tmp42\n"}};
  for (const files* left : {&after_fd, &after_state}) {
    SCOPED_TRACE(left == &after_fd ? "after FD" : "after the state");
    temp_dir d;
    for (const auto& [name, text] : *left) {
      ASSERT_TRUE(write_file(d.at(name), text));
    }
    std::string error;
    database_claim claim;
    ASSERT_TRUE(claim_database(d.path + "/", &claim, &error)) << error;
    EXPECT_EQ(dir_names(d.path),
              (std::vector<std::string>{"QARFD.DBF", "QARFE.DBF", "QARFF.DBF",
                                        "QARFS.DBF", "QARST.DAT"}));
    const std::pair<const char*, const char*> tables[] = {
        {"QARFS.DBF", "new fs"},
        {"QARFD.DBF", "new fd"},
        {"QARFE.DBF", "new fe"},
        {"QARFF.DBF", "new ff"},
        {"QARST.DAT", "new st"}};
    for (const auto& [name, text] : tables) {
      EXPECT_EQ(read_file(d.at(name)), text) << name;
    }
  }
}

// A rename that fails before any table is in place leaves the old
// database; one that fails after leaves the journal and the tables still to
// come for the next run.
TEST(WriteDatabase, FailedRenameLeavesOldOrJournal) {
  const struct {
    const char* blocked;  // a folder in the file's place: rename fails
    bool state;           // a build state is written too
    std::vector<std::string> left;
    const char* message;
  } cases[] = {
      {"QARFD.DBF", false, {"QARFD.DBF", "QARFS.DBF"}, "cannot rename"},
      {"QARFE.DBF",
       false,
       {"QARFD.DBF", "QARFE.DBF", "QARFE.DBF.tmp", "QARFF.DBF.tmp", "QARFS.DBF",
        "QARFS.DBF.journal", "QARFS.DBF.tmp"},
       "half replaced until the next molkdb run on it finishes"},
      {"QARST.DAT",
       true,
       {"QARFD.DBF", "QARFE.DBF", "QARFF.DBF", "QARFS.DBF", "QARFS.DBF.journal",
        "QARFS.DBF.tmp", "QARST.DAT", "QARST.DAT.tmp"},
       "half replaced until the next molkdb run on it finishes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.blocked);
    temp_dir d;
    ASSERT_TRUE(write_file(d.at("QARFS.DBF"), "old"));
    std::filesystem::create_directories(d.at(c.blocked) + "/x");
    std::string error;
    std::vector<std::string> images = {"fs", "fd", "fe", "ff"};
    if (c.state) {
      images.push_back("st");
    }
    EXPECT_FALSE(write_database(d.path + "/", images, &error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    std::vector<std::string> names = dir_names(d.path);
    std::string pid = std::to_string(getpid());
    for (std::string& n : names) {  // the temporary names without the pid
      if (n.size() > pid.size() && n.ends_with(".tmp" + pid)) {
        n.resize(n.size() - pid.size());
      }
    }
    EXPECT_EQ(names, c.left);
    EXPECT_EQ(read_file(d.at("QARFS.DBF")), "old");
  }
}

// A journal that does not name the temporary files cannot be finished: the
// run stops and leaves everything as it was.
TEST(ClaimDatabase, UnreadableJournalStops) {
  for (const char* text : {"", ".tmp\n", "42\n", ".tmp4x2\n"}) {
    SCOPED_TRACE(text);
    temp_dir d;
    ASSERT_TRUE(write_file(d.at("QARFS.DBF.journal"), text));
    ASSERT_TRUE(write_file(d.at("QARFS.DBF.tmp42"), "new fs"));
    std::string error;
    database_claim claim;
    EXPECT_FALSE(claim_database(d.path + "/", &claim, &error));
    EXPECT_NE(error.find("cannot read " + d.path + "/QARFS.DBF.journal"),
              std::string::npos)
        << error;
    EXPECT_EQ(dir_names(d.path), (std::vector<std::string>{"QARFS.DBF.journal",
                                                           "QARFS.DBF.tmp42"}));
  }
}

}  // namespace

}  // namespace molkdb
