// xref/ftime_test.cc: the seconds count of FF.FTIME, worked values and
// file system stamps around the leap-year rule and past 2038.
#include "xref/ftime.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>

#include "platform/platform_testutil.h"

namespace {

// Checks tm_to_seconds against worked counts, chiefly on both sides of a new year. The end of 1996
// gives 852076798 but 1 January 1997 only 851472000, and 31 December 2000 equals 1 January 2001.
// The 2040 row is 2208988800 less 2^32, hence negative.
TEST(TmToSeconds, WorkedValues) {
  const struct {
    const char* date;
    int32_t sec, min, hour, yday, year;
    int32_t want;
  } cases[] = {
      {"1 Jan 1970 00:00:00", 0, 0, 0, 0, 70, 0},
      {"1 Jan 1980 00:00:00", 0, 0, 0, 0, 80, 315532800},
      {"1 Jan 1990 00:00:00", 0, 0, 0, 0, 90, 630720000},
      {"15 Jun 1995 13:45:30", 30, 45, 13, 165, 95, 802705530},
      {"31 Dec 1995 23:59:58", 58, 59, 23, 364, 95, 819935998},
      {"1 Jan 1996 00:00:00", 0, 0, 0, 0, 96, 820454400},
      {"29 Feb 1996 12:34:56", 56, 34, 12, 59, 96, 825597296},
      {"31 Dec 1996 23:59:58", 58, 59, 23, 365, 96, 852076798},
      {"1 Jan 1997 00:00:00", 0, 0, 0, 0, 97, 851472000},
      {"1 Jan 2000 00:00:00", 0, 0, 0, 0, 100, 946080000},
      {"31 Dec 2000 00:00:00", 0, 0, 0, 365, 100, 977616000},
      {"1 Jan 2001 00:00:00", 0, 0, 0, 0, 101, 977616000},
      {"1 Jan 2040 00:00:00", 0, 0, 0, 0, 140, -2085978496},
  };
  for (const auto& c : cases) {
    // Names the date in a failure message; EXPECT_EQ doesn't stop the loop, so the later rows
    // still run.
    SCOPED_TRACE(c.date);
    EXPECT_EQ(tm_to_seconds(c.sec, c.min, c.hour, c.yday, c.year), c.want);
  }
}

}  // namespace
