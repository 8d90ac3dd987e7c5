// platform/civil_time_test.cc: the Greenwich date by arithmetic (the
// Windows build's) against the C library's gmtime_r, from far before 1970
// to the last years that fit an int.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace {

void expect_same_as_gmtime(int64_t stamp) {
  SCOPED_TRACE("stamp " + std::to_string(stamp));
  time_t t = static_cast<time_t>(stamp);
  tm want = {};
  bool want_ok = gmtime_r(&t, &want) != nullptr;
  tm got = {};
  got.tm_year = -12345;  // kept on failure
  bool ok = utc_broken_down_by_arithmetic(stamp, &got);
  ASSERT_EQ(ok, want_ok);
  if (!ok) {
    EXPECT_EQ(got.tm_year, -12345);
    return;
  }
  EXPECT_EQ(got.tm_year, want.tm_year);
  EXPECT_EQ(got.tm_mon, want.tm_mon);
  EXPECT_EQ(got.tm_mday, want.tm_mday);
  EXPECT_EQ(got.tm_hour, want.tm_hour);
  EXPECT_EQ(got.tm_min, want.tm_min);
  EXPECT_EQ(got.tm_sec, want.tm_sec);
  EXPECT_EQ(got.tm_wday, want.tm_wday);
  EXPECT_EQ(got.tm_yday, want.tm_yday);
}

TEST(UtcBrokenDownByArithmetic, SameAsTheCLibrary) {
  const std::vector<int64_t> stamps = {
      0,
      -1,
      86399,
      86400,
      -86400,
      -86401,
      951782400,    // 2000-02-29, a leap day of a 400th year
      951868800,    // 2000-03-01
      4107542399,   // 2100-02-28 23:59:59, no leap day that year
      4107542400,   // 2100-03-01
      -2203891200,  // 1900-03-01
      2147483647,   // the last second of a signed 32-bit count
      2147483648,
      2208988800,          // 2040-01-01
      32503680000,         // 3001-01-01, past the Windows library's range
      -62135596800,        // 0001-01-01
      -62135596801,        // the last second of the year 0
      67768036191676799,   // the last second whose year fits an int
      67768036191676800,   // the first that does not
      -67768040609740800,  // the first second whose year fits an int
      -67768040609740801,  // the last that does not
      INT64_MAX,
      INT64_MIN,
  };
  for (int64_t stamp : stamps) {
    expect_same_as_gmtime(stamp);
  }
  // A day and a few seconds apart over 900 years on either side of 1970,
  // so every month of many leap and common years comes by.
  for (int64_t stamp = -30000000000; stamp < 30000000000; stamp += 86407 * 3) {
    expect_same_as_gmtime(stamp);
    if (HasFailure()) {
      return;
    }
  }
}

TEST(UtcBrokenDown, ThisSystemsConversion) {
  tm got = {};
  ASSERT_TRUE(utc_broken_down(803223930, &got));  // 1995-06-15 13:45:30
  EXPECT_EQ(got.tm_year, 95);
  EXPECT_EQ(got.tm_yday, 165);
  EXPECT_EQ(got.tm_hour, 13);
  EXPECT_EQ(got.tm_min, 45);
  EXPECT_EQ(got.tm_sec, 30);
}

}  // namespace
