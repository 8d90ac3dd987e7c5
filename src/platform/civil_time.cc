// platform/civil_time.cc: the Greenwich date of a seconds count by
// arithmetic on the proleptic Gregorian calendar, for every count whose
// year fits an int. Pure arithmetic; the eras are the 400-year cycles of
// 146097 days, counted from 1 March of the year 0.
#include <climits>

#include "platform/platform.h"

namespace {

constexpr int64_t SECONDS_PER_DAY = 86400;
constexpr int64_t DAYS_PER_ERA = 146097;
// From 1 March of the year 0 to 1 January 1970.
constexpr int64_t EPOCH_DAY_FROM_ERA_START = 719468;
constexpr int64_t EPOCH_WEEKDAY = 4;  // 1 January 1970 was a Thursday
constexpr int64_t TM_YEAR_BASE = 1900;

int64_t floor_div(int64_t a, int64_t b) {
  int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Days from 1 January 1970 to 1 January of `year`.
int64_t days_to_new_year(int64_t year) {
  // January counts as the eleventh month of the year before.
  int64_t y = year - 1;
  int64_t era = floor_div(y, 400);
  int64_t yoe = y - era * 400;
  constexpr int64_t MARCH_TO_JANUARY = 306;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + MARCH_TO_JANUARY;
  return era * DAYS_PER_ERA + doe - EPOCH_DAY_FROM_ERA_START;
}

}  // namespace

bool utc_broken_down_by_arithmetic(int64_t stamp, tm* broken) {
  // Truncated, then moved down for a negative remainder: no product
  // that could overflow.
  int64_t days = stamp / SECONDS_PER_DAY;
  int64_t secs = stamp % SECONDS_PER_DAY;
  if (secs < 0) {
    secs += SECONDS_PER_DAY;
    --days;
  }
  int64_t z = days + EPOCH_DAY_FROM_ERA_START;
  int64_t era = floor_div(z, DAYS_PER_ERA);
  int64_t doe = z - era * DAYS_PER_ERA;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);  // from 1 March
  int64_t mp = (5 * doy + 2) / 153;
  int64_t mday = doy - (153 * mp + 2) / 5 + 1;
  int64_t month = mp < 10 ? mp + 3 : mp - 9;  // 1..12
  int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  if (year - TM_YEAR_BASE < INT_MIN || year - TM_YEAR_BASE > INT_MAX) {
    return false;
  }
  tm t = {};
  t.tm_sec = static_cast<int>(secs % 60);
  t.tm_min = static_cast<int>(secs / 60 % 60);
  t.tm_hour = static_cast<int>(secs / 3600);
  t.tm_mday = static_cast<int>(mday);
  t.tm_mon = static_cast<int>(month - 1);
  t.tm_year = static_cast<int>(year - TM_YEAR_BASE);
  t.tm_wday = static_cast<int>(days - floor_div(days + EPOCH_WEEKDAY, 7) * 7 +
                               EPOCH_WEEKDAY);
  t.tm_yday = static_cast<int>(days - days_to_new_year(year));
  *broken = t;
  return true;
}
