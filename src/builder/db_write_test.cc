// builder/db_write_test.cc: the four files land under their names, nothing
// else is left behind, the signal settings of the caller survive, and a
// run's claim on the database removes what killed runs left and finishes
// their replacements.
#include "builder/db_write.h"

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
                        "QARFS.DBF.journal.tmp17"};
  const char* kept[] = {"QARFS.DBF",        "QARFS.DBF.tmp",
                        "QARFS.DBF.tmp1x",  "QARFS.DBF.tmp17.bak",
                        "OTHERFS.DBF.tmp1", "QARFX.DBF.tmp1",
                        "notes.tmp3"};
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

TEST(ClaimDatabase, FinishesAReplacementLeftHalfway) {
  temp_dir d;
  // Killed after FD was renamed: FD new, the rest still to come.
  for (const auto& [name, text] :
       std::vector<std::pair<const char*, const char*>>{
           {"QARFS.DBF", "old fs"},
           {"QARFD.DBF", "new fd"},
           {"QARFE.DBF", "old fe"},
           {"QARFF.DBF", "old ff"},
           {"QARFS.DBF.tmp42", "new fs"},
           {"QARFE.DBF.tmp42", "new fe"},
           {"QARFF.DBF.tmp42", "new ff"},
           {"QARFS.DBF.journal", ".tmp42\n"}}) {
    ASSERT_TRUE(write_file(d.at(name), text));
  }
  std::string error;
  database_claim claim;
  ASSERT_TRUE(claim_database(d.path + "/", &claim, &error)) << error;
  EXPECT_EQ(dir_names(d.path),
            (std::vector<std::string>{"QARFD.DBF", "QARFE.DBF", "QARFF.DBF",
                                      "QARFS.DBF"}));
  const std::pair<const char*, const char*> tables[] = {
      {"QARFS.DBF", "new fs"},
      {"QARFD.DBF", "new fd"},
      {"QARFE.DBF", "new fe"},
      {"QARFF.DBF", "new ff"}};
  for (const auto& [name, text] : tables) {
    EXPECT_EQ(read_file(d.at(name)), text) << name;
  }
}

// A rename that fails before any table is in place leaves the old
// database; one that fails after leaves the journal and the tables still to
// come for the next run.
TEST(WriteDatabase, FailedRenameLeavesOldOrJournal) {
  const struct {
    const char* blocked;  // a folder in the table's place: rename fails
    std::vector<std::string> left;
    const char* message;
  } cases[] = {
      {"QARFD.DBF", {"QARFD.DBF", "QARFS.DBF"}, "cannot rename"},
      {"QARFE.DBF",
       {"QARFD.DBF", "QARFE.DBF", "QARFE.DBF.tmp", "QARFF.DBF.tmp", "QARFS.DBF",
        "QARFS.DBF.journal", "QARFS.DBF.tmp"},
       "half replaced until the next molkdb run on it finishes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.blocked);
    temp_dir d;
    ASSERT_TRUE(write_file(d.at("QARFS.DBF"), "old"));
    std::filesystem::create_directories(d.at(c.blocked) + "/x");
    std::string error;
    EXPECT_FALSE(
        write_database(d.path + "/", {"fs", "fd", "fe", "ff"}, &error));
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
