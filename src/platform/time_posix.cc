// platform/time_posix.cc: the process's time zone setting and the C
// library's Greenwich date of a time.
#include <cstdlib>
#include <ctime>

#include "platform/platform.h"

void set_time_zone(const char* zone) {
  setenv("TZ", zone, 1);
  tzset();
}

bool utc_broken_down(int64_t stamp, tm* broken) {
  time_t t = static_cast<time_t>(stamp);
  tm result;
  if (gmtime_r(&t, &result) == nullptr) {
    return false;
  }
  *broken = result;
  return true;
}
