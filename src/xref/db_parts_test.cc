// xref/db_parts_test.cc: the set of parts: a set opened part by part
// under the set file's lock, and its indexes.
#include "xref/db_parts.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "output/out_channel_testutil.h"
#include "platform/platform.h"
#include "xref/database.h"
#include "xref/db_parts_testutil.h"

namespace {

using namespace std::string_literals;

// Two parts of one item each.
std::vector<test_database> two_parts() {
  return databases_of({
      {.fs = {{"FOO", 1}}, .fd = {{1, 10}}, .ff = {{"A.C"}}},
      {.fs = {{"BAR", 1}}, .fd = {{1, 20}}, .ff = {{"B.C"}}},
  });
}

TEST(DbOpenParts, PartsOpenWhenUsed) {
  temp_dir dir;
  std::string set = write_set(dir, two_parts());
  channel_capture out;
  ASSERT_TRUE(db_open_parts(set.c_str(), true));
  EXPECT_TRUE(db_parts_open());
  EXPECT_EQ(db_part_count(), 2u);
  EXPECT_EQ(db_current_part(), 0u);
  dbf_table* first = tbl_fs;
  ASSERT_NE(first, nullptr);
  // The second part is opened only now: its FS table, gone since, is
  // missed.
  std::string fs2 = part_base(dir, 2) + "FS.DBF";
  ASSERT_EQ(remove(fs2.c_str()), 0);
  EXPECT_FALSE(db_use_part(1));
  EXPECT_EQ(out.text(), "error: cannot open database file " + fs2 + "\n");
  EXPECT_FALSE(db_use_part(1));  // at once, without a second message
  EXPECT_EQ(out.text(), "error: cannot open database file " + fs2 + "\n");
  EXPECT_FALSE(db_use_part(2));
  EXPECT_TRUE(db_use_part(0));
  EXPECT_EQ(tbl_fs, first);
  db_close_all();
  EXPECT_FALSE(db_parts_open());
  EXPECT_EQ(tbl_fs, nullptr);
}

TEST(DbOpenParts, SetFileLockedWhileOpen) {
  temp_dir dir;
  std::string set = write_set(dir, two_parts());
  channel_capture out;
  ASSERT_TRUE(db_open_parts(set.c_str(), true));
  ASSERT_TRUE(db_use_part(1));
  exclusive_lock lock;
  EXPECT_EQ(file_lock_exclusive(set.c_str(), 0, &lock), lock_result::BUSY);
  db_close_all();
  EXPECT_EQ(file_lock_exclusive(set.c_str(), 0, &lock), lock_result::HELD);
  lock_release(&lock);
  EXPECT_EQ(out.text(), "");
}

TEST(DbOpenParts, SetFileThatCannotBeRead) {
  temp_dir dir;
  std::string bad = dir.at("BAD.SET");
  ASSERT_TRUE(write_file(bad, "MOLK SET 1\nPART 1/\n"));
  std::string missing = dir.at("NONE.SET");
  const struct {
    std::string path;
    std::string message;
  } cases[] = {
      {missing, "error: cannot open database file " + missing + "\n"},
      {bad, "error: internal structure database file " + bad + " incorrect\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    channel_capture out;
    EXPECT_FALSE(db_open_parts(c.path.c_str(), true));
    EXPECT_EQ(out.text(), c.message);
    EXPECT_FALSE(db_parts_open());
    db_close_all();
  }
}

TEST(DbOpenParts, WithoutASetOnePart) {
  db_close_all();
  EXPECT_FALSE(db_parts_open());
  EXPECT_EQ(db_part_count(), 1u);
  EXPECT_TRUE(db_use_part(0));
  EXPECT_FALSE(db_use_part(1));
  EXPECT_EQ(db_current_part(), 0u);
}

}  // namespace

// The parts that the names and files indexes give: a whole name, a
// beginning (the union of its names' parts), a name between lines or past
// the last, letter case of a file name; a missing or foreign index leaves
// every part possible.
TEST(DbOpenParts, IndexesNameTheParts) {
  temp_dir dir;
  std::string set = write_set(dir, two_parts());
  ASSERT_TRUE(
      write_file(dir.at("NAMES"), "MOLK NAMES 1\nBAR\t2\nFOO\t1\nFOOD\t1,2\n"));
  ASSERT_TRUE(write_file(dir.at("FILES"), "MOLK FILES 1\nA.C\t1\nB.C\t2\n"));
  std::string text = read_file(set);
  text.insert(text.find('\n') + 1, "SORTED\nNAMES NAMES\nFILES FILES\n");
  ASSERT_TRUE(write_file(set, text));
  using parts = std::vector<char>;
  // clang-format off
  const struct {
    const char* key;
    match_mode mode;
    parts want;
  } cases[] = {
      {"FOO", MATCH_EXACT, {1, 0}},  {"FOO", MATCH_PREFIX, {1, 1}},
      {"BAR ", MATCH_EXACT, {0, 1}}, {"FO", MATCH_EXACT, {0, 0}},
      {"FOX", MATCH_PREFIX, {0, 0}}, {"ZZZ", MATCH_PREFIX, {0, 0}},
      {"", MATCH_PREFIX, {1, 1}},
  };
  // clang-format on
  ASSERT_TRUE(db_open_parts(set.c_str(), true));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    parts got;
    ASSERT_TRUE(db_parts_defining(c.key, c.mode, &got));
    EXPECT_EQ(got, c.want);
  }
  parts got;
  EXPECT_FALSE(db_parts_defining("FOO", MATCH_SUBSTRING, &got));
  ASSERT_TRUE(db_parts_holding("b.c", &got));
  EXPECT_EQ(got, (parts{0, 1}));
  ASSERT_TRUE(db_parts_holding("C.C", &got));
  EXPECT_EQ(got, (parts{0, 0}));
  db_close_all();
  ASSERT_TRUE(write_file(dir.at("NAMES"), "MOLK NAMES 2\nFOO\t1\n"));
  ASSERT_EQ(remove(dir.at("FILES").c_str()), 0);
  ASSERT_TRUE(db_open_parts(set.c_str(), true));
  EXPECT_FALSE(db_parts_defining("FOO", MATCH_EXACT, &got));
  EXPECT_FALSE(db_parts_holding("A.C", &got));
  db_close_all();
}
