// editor/freshness_test.cc: the freshness check against real files whose
// size and time the test sets.
#include "editor/freshness.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/platform_testutil.h"

namespace {

// The expected counts are not plain Unix time. For 15 Jun 1995 13:45:30 that would be 803223930;
// less the 6 leap days since 1970 (518400 seconds) it gives 802705530.
TEST(StampToSeconds, GreenwichDateThroughTheToolsCount) {
  const struct {
    const char* date;
    time_t stamp;
    int32_t want;
  } cases[] = {
      {"1 Jan 1970", 0, 0},
      {"15 Jun 1995 13:45:30", utc_time(1995, 6, 15, 13, 45, 30), 802705530},
      {"1 Jan 1997", utc_time(1997, 1, 1, 0, 0, 0), 851472000},
      {"31 Dec 2000", utc_time(2000, 12, 31, 0, 0, 0), 977616000},
      {"19 Jan 2038 03:14:08", utc_time(2038, 1, 19, 3, 14, 8), 2146014848},
      {"1 Jan 2040", utc_time(2040, 1, 1, 0, 0, 0), -2085978496},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.date);
    int32_t t = 12345;
    ASSERT_TRUE(stamp_to_seconds(c.stamp, &t));
    EXPECT_EQ(t, c.want);
  }
  int32_t t = 12345;
  EXPECT_FALSE(stamp_to_seconds(INT64_MAX, &t));  // a year past any int
  // A failed conversion must leave the output untouched, which the preset 12345 makes visible.
  EXPECT_EQ(t, 12345);
}

// The difference is formed unsigned and then read as signed, so values on both sides of the wrap
// are neighbours. INT32_MIN + 10 lies 11 past INT32_MAX and is too far; 0 against INT32_MIN gives
// a difference of INT32_MIN, which is below -5.
TEST(FtimeMatches, WindowsWrapAroundThe32BitRange) {
  // clang-format off
  const struct {
    int32_t ftime, t;
    bool want;
  } cases[] = {
      {INT32_MIN + 2, INT32_MAX, true},       // d = 3 across the wrap
      {INT32_MAX, INT32_MIN + 1, true},       // d = -2
      {INT32_MIN + 3594, INT32_MAX, true},    // t + 3600 wraps, d = -5
      {INT32_MAX - 3600, INT32_MIN, true},    // t - 3600 wraps, d = 1
      {INT32_MIN + 10, INT32_MAX, false},
      {0, INT32_MIN, false},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.ftime) + " vs " + std::to_string(c.t));
    EXPECT_EQ(ftime_matches(c.ftime, c.t), c.want);
  }
}

// One source file of ten bytes, C:\SRC\MAIN.C through MOLKDRIVES.
struct source_file {
  // Must stay the first member: the initialisers of `drives` and `host` use it, and members are
  // set up in the order of declaration.
  temp_dir dir;
  env_guard drives{"MOLKDRIVES", ("C=" + dir.path).c_str()};
  // Lower case on the host, while MAIN_C is upper case, so the tests also rely on the name lookup
  // bridging the two.
  std::string host = dir.at("src/main.c");
  source_file() {
    make_dir(dir.at("src"));
    write_file(host, "0123456789");
  }
};

constexpr const char* MAIN_C = "C:\\SRC\\MAIN.C";

// Three windows of 5 seconds either way lie around t, t - 3600 and t + 3600. An offset of 3605 is
// 5 from the upper one and matches, 3606 is 6 away and does not; 1800 falls between windows and
// 7200 beyond them.
TEST(SourceChanged, WindowsAroundTheFilesTime) {
  source_file src;
  ASSERT_TRUE(set_mtime(src.host, utc_time(1995, 6, 15, 13, 45, 30)));
  const int32_t t = 802705530;
  // clang-format off
  const struct {
    int32_t offset;
    bool changed;
  } cases[] = {
      {0, false},     {5, false},     {-5, false},    {6, true},
      {-6, true},     {-3600, false}, {3600, false},  {3605, false},
      {-3605, false}, {3606, true},   {-3606, true},  {7200, true},
      {-7200, true},  {1800, true},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    EXPECT_EQ(source_changed(MAIN_C, t + c.offset, 10), c.changed);
  }
}

// The time matches in every round, so the size alone decides; 10, the true size, is the
// counter-check.
TEST(SourceChanged, OtherSizeIsChangedWhateverTheTime) {
  source_file src;
  ASSERT_TRUE(set_mtime(src.host, utc_time(1995, 6, 15, 13, 45, 30)));
  for (uint32_t size : {0u, 9u, 11u, 10u}) {
    SCOPED_TRACE(size);
    EXPECT_EQ(source_changed(MAIN_C, 802705530, size), size != 10);
  }
}

TEST(SourceChanged, UsesTheToolsCountNotThePlatformsCount) {
  // In 1997 the tool's count is 7 leap days short of the true seconds.
  source_file src;
  time_t stamp = utc_time(1997, 1, 1, 0, 0, 0);
  ASSERT_TRUE(set_mtime(src.host, stamp));
  EXPECT_FALSE(source_changed(MAIN_C, 851472000, 10));
  EXPECT_TRUE(source_changed(MAIN_C, static_cast<int32_t>(stamp), 10));
}

TEST(SourceChanged, StampsPast2038CompareByTheWrappedCount) {
  source_file src;
  ASSERT_TRUE(set_mtime(src.host, utc_time(2040, 1, 1, 0, 0, 0)));
  EXPECT_FALSE(source_changed(MAIN_C, -2085978496, 10));
  EXPECT_FALSE(source_changed(MAIN_C, -2085978496 + 3600, 10));
  EXPECT_TRUE(source_changed(MAIN_C, 0, 10));
  EXPECT_TRUE(source_changed(MAIN_C, INT32_MAX, 10));
}

// A missing file, a drive that MOLKDRIVES does not map and an empty name all count as unchanged,
// although size 12345 and time 0 would not fit the real file. source_exists tells this case apart
// from a true match.
TEST(SourceChanged, FileThatCannotBeStattedIsUnchanged) {
  source_file src;
  for (const char* dos : {"C:\\SRC\\NONE.C", "D:\\SRC\\MAIN.C", ""}) {
    SCOPED_TRACE(dos);
    EXPECT_FALSE(source_changed(dos, 0, 12345));
    EXPECT_FALSE(source_exists(dos));
  }
  EXPECT_TRUE(source_exists(MAIN_C));
  EXPECT_TRUE(source_exists("c:\\src\\main.c"));
}

}  // namespace
