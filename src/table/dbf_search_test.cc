// table/dbf_search_test.cc: the field search over one small table: what
// matches under each mode, where the current record stands after success
// and failure, and the keys and names trimmed in place.
#include "table/dbf_search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "table/dbf_testutil.h"

namespace {

// Six records; NUM 0 is stored blank in record 3 and as "0" in record 5.
test_table search_table() {
  return make_table(
      {{"NAME", 'C', 10, 0}, {"NUM", 'N', 5, 0}, {"DAY", 'D', 8, 0}},
      {{{"FOO", "1"}},
       {{"FOOBAR", "2"}},
       {{" FOO", ""}},
       {{"BAR", "2"}},
       {{"foo", "0"}},
       {{"", "7"}}});
}

struct search_fixture : ::testing::Test {
  temp_dir dir;
  std::string path;
  dbf_table* t = nullptr;
  void SetUp() override {
    path = write_table(dir, "T.DBF", search_table());
    t = dbf_open(path.c_str());
    ASSERT_NE(t, nullptr);
  }
  void TearDown() override { dbf_close(t); }

  // Every record that find_first and then find_next report, in order.
  std::vector<uint32_t> all_matches(const char* field, field_key key,
                                    match_mode mode) {
    std::vector<uint32_t> found;
    for (bool ok = dbf_find_first(t, field, key, mode); ok;
         ok = dbf_find_next(t, field, key, mode)) {
      found.push_back(t->current_record);
      if (found.size() > 10) {
        break;  // a search that does not move on
      }
    }
    return found;
  }
};

using DbfFindText = search_fixture;
using DbfFindNumber = search_fixture;
using DbfFindState = search_fixture;

TEST_F(DbfFindText, MatchesUnderEachMode) {
  const auto BAD_MODE = static_cast<match_mode>(3);
  // clang-format off
  const struct {
    const char* key;
    match_mode mode;
    std::vector<uint32_t> want;
  } cases[] = {
      {"FOO", MATCH_EXACT, {1}},
      {"FOO", MATCH_PREFIX, {1, 2}},
      {"FOO", MATCH_SUBSTRING, {1, 2, 3}},
      {"FOO  ", MATCH_EXACT, {1}},  // the key loses its trailing blanks
      {" FOO", MATCH_EXACT, {3}},   // leading blanks count
      {" FOO", MATCH_PREFIX, {3}},
      {"foo", MATCH_EXACT, {5}},    // case counts
      {"OOB", MATCH_SUBSTRING, {2}},
      {"OOB", MATCH_PREFIX, {}},
      {"FOOBARX", MATCH_PREFIX, {}},
      {"", MATCH_EXACT, {6}},
      {"", MATCH_PREFIX, {1, 2, 3, 4, 5, 6}},
      {"", MATCH_SUBSTRING, {1, 2, 3, 4, 5, 6}},
      {"FOO", BAD_MODE, {}},
      {"", BAD_MODE, {}},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("key \"") + c.key + "\" mode " +
                 std::to_string(c.mode));
    std::string key = c.key;
    EXPECT_EQ(all_matches("NAME", key_text(key.data()), c.mode), c.want);
    // The search that failed compared every record up to the last.
    EXPECT_EQ(t->current_record, 6u);
  }
}

// A field whose values rise in byte order is searched by halving for a
// whole value or a beginning: the same records as the walk, in the same
// order, and after a search that fails the last record is current, as
// after the walk; a search from a record in the middle too.
TEST(DbfFindSorted, HalvingFindsWhatTheWalkFinds) {
  temp_dir dir;
  std::string path =
      write_table(dir, "S.DBF",
                  make_table({{"NAME", 'C', 10, 0}}, {{{""}},
                                                      {{" FOO"}},
                                                      {{"BAR"}},
                                                      {{"FOO"}},
                                                      {{"FOO"}},
                                                      {{"FOOBAR"}},
                                                      {{"FOX"}},
                                                      {{"foo"}}}));
  auto matches = [&](const char* sorted, const std::string& key,
                     match_mode mode, uint32_t from) {
    dbf_table* t = dbf_open(path.c_str());
    EXPECT_NE(t, nullptr);
    t->sorted_field = sorted;
    std::vector<uint32_t> found;
    std::string k = key;
    bool ok = from == 0
                  ? dbf_find_first(t, "NAME", key_text(k.data()), mode)
                  : dbf_read_record(t, from) &&
                        dbf_find_next(t, "NAME", key_text(k.data()), mode);
    for (; ok && found.size() < 10;
         ok = dbf_find_next(t, "NAME", key_text(k.data()), mode)) {
      found.push_back(t->current_record);
    }
    found.push_back(t->current_record);  // where the failed search ends
    dbf_close(t);
    return found;
  };
  for (const char* key : {"FOO", "FO", "FOO  ", "BAR", "", " ", "A", "FOOBARX",
                          "ZZZ", "foo", "fop"}) {
    for (match_mode mode : {MATCH_EXACT, MATCH_PREFIX}) {
      for (uint32_t from : {0u, 1u, 4u, 8u}) {
        SCOPED_TRACE(std::string("key \"") + key + "\" mode " +
                     std::to_string(mode) + " from " + std::to_string(from));
        std::vector<uint32_t> walk = matches(nullptr, key, mode, from);
        EXPECT_EQ(matches("NAME", key, mode, from), walk);
        EXPECT_EQ(walk.back(), 8u);
      }
    }
  }
}

TEST_F(DbfFindNumber, MatchesByValueWhateverTheMode) {
  const struct {
    int32_t key;
    std::vector<uint32_t> want;
  } cases[] = {{2, {2, 4}}, {0, {3, 5}}, {7, {6}}, {99, {}}};
  for (const auto& c : cases) {
    for (int mode : {0, 1, 2, 9}) {
      SCOPED_TRACE("key " + std::to_string(c.key) + " mode " +
                   std::to_string(mode));
      EXPECT_EQ(
          all_matches("NUM", key_number(c.key), static_cast<match_mode>(mode)),
          c.want);
    }
  }
}

TEST_F(DbfFindState, KeyTextAndFieldNameTrimmedInPlace) {
  char name[] = "NAME   ";
  char key[] = "BAR  ";
  ASSERT_TRUE(dbf_find_first(t, name, key_text(key), MATCH_EXACT));
  EXPECT_EQ(t->current_record, 4u);
  EXPECT_STREQ(name, "NAME");
  EXPECT_STREQ(key, "BAR");
  // A constant name with trailing blanks is looked up the same way.
  char again[] = "FOO";
  EXPECT_TRUE(dbf_find_first(t, "NAME  ", key_text(again), MATCH_EXACT));
  EXPECT_EQ(t->current_record, 1u);
}

TEST_F(DbfFindState, NumberKeyLeavesTextUntouched) {
  char name[] = "NUM ";
  ASSERT_TRUE(dbf_find_first(t, name, key_number(7), MATCH_EXACT));
  EXPECT_EQ(t->current_record, 6u);
}

TEST_F(DbfFindState, NextOnFreshTableStartsAtRecordOne) {
  char key[] = "FOO";
  ASSERT_TRUE(dbf_find_next(t, "NAME", key_text(key), MATCH_PREFIX));
  EXPECT_EQ(t->current_record, 1u);
}

TEST_F(DbfFindState, NextContinuesAfterWhateverRecordIsCurrent) {
  char key[] = "FOO";
  ASSERT_TRUE(dbf_read_record(t, 1));
  ASSERT_TRUE(dbf_find_next(t, "NAME", key_text(key), MATCH_SUBSTRING));
  EXPECT_EQ(t->current_record, 2u);
  // Another table on the same file does not move this one's start.
  dbf_table* other = dbf_open(path.c_str());
  ASSERT_TRUE(dbf_read_record(other, 6));
  ASSERT_TRUE(dbf_find_next(t, "NAME", key_text(key), MATCH_SUBSTRING));
  EXPECT_EQ(t->current_record, 3u);
  dbf_close(other);
  // Reading a record of this table moves it.
  ASSERT_TRUE(dbf_read_record(t, 1));
  ASSERT_TRUE(dbf_find_next(t, "NAME", key_text(key), MATCH_SUBSTRING));
  EXPECT_EQ(t->current_record, 2u);
}

TEST_F(DbfFindState, ScanReadsOnWithoutPositioning) {
  char key[] = "";
  ASSERT_TRUE(dbf_find_first(t, "NAME", key_text(key), MATCH_EXACT));
  EXPECT_EQ(t->current_record, 6u);
  EXPECT_EQ(t->seek_count, 1u);  // record 1, from where the open left it
  EXPECT_FALSE(dbf_find_next(t, "NAME", key_text(key), MATCH_EXACT));
  EXPECT_EQ(t->seek_count, 1u);
}

TEST_F(DbfFindState, NextAtLastRecordReadsNothing) {
  ASSERT_TRUE(dbf_read_record(t, 6));
  uint32_t seeks = t->seek_count;
  char key[] = "";
  EXPECT_FALSE(dbf_find_next(t, "NAME", key_text(key), MATCH_PREFIX));
  EXPECT_EQ(t->current_record, 6u);
  EXPECT_EQ(t->seek_count, seeks);
}

TEST_F(DbfFindState, FieldNotFoundReadsNothing) {
  ASSERT_TRUE(dbf_read_record(t, 2));
  char key[] = "FOO";
  EXPECT_FALSE(dbf_find_first(t, "NONE", key_text(key), MATCH_PREFIX));
  EXPECT_FALSE(dbf_find_next(t, "NAMEX", key_text(key), MATCH_PREFIX));
  EXPECT_EQ(t->current_record, 2u);
  // A text search without a key text reads nothing either.
  EXPECT_FALSE(dbf_find_first(t, "NAME", key_number(0), MATCH_PREFIX));
  EXPECT_EQ(t->current_record, 2u);
}

TEST_F(DbfFindState, OtherFieldTypeFailsAfterFirstRecordOfScan) {
  char key[] = "20260101";
  EXPECT_FALSE(dbf_find_first(t, "DAY", key_text(key), MATCH_EXACT));
  EXPECT_EQ(t->current_record, 1u);
  ASSERT_TRUE(dbf_read_record(t, 3));
  EXPECT_FALSE(dbf_find_next(t, "DAY", key_text(key), MATCH_EXACT));
  EXPECT_EQ(t->current_record, 4u);
}

TEST(DbfFindMissing, CountBeyondRecordsPresentStopsAtFirstMissing) {
  temp_dir dir;
  test_table table = search_table();
  table.record_count = 9;
  std::string path = write_table(dir, "T.DBF", table);
  dbf_table* t = dbf_open(path.c_str());
  ASSERT_NE(t, nullptr);
  char key[] = "ZZZ";
  EXPECT_FALSE(dbf_find_first(t, "NAME", key_text(key), MATCH_EXACT));
  EXPECT_EQ(t->current_record, 6u);  // the last record read
  // After the failed read the next search starts after record 6 again,
  // from an explicit position, and fails the same way.
  EXPECT_FALSE(dbf_find_next(t, "NAME", key_text(key), MATCH_EXACT));
  EXPECT_EQ(t->current_record, 6u);
  char foo[] = "FOO";
  EXPECT_TRUE(dbf_find_first(t, "NAME", key_text(foo), MATCH_EXACT));
  EXPECT_EQ(t->current_record, 1u);
  dbf_close(t);
}

}  // namespace
