// platform/time_win.cc: the process's time zone setting on Windows, which
// the commands it starts inherit, and the Greenwich date of a time. The C
// library's own conversion knows only the years 1970 to 3000, so the date
// comes from civil_time.cc for every time, as POSIX has it.
#include <stdlib.h>
#include <time.h>

#include <string>

#include "platform/platform.h"

void set_time_zone(const char* zone) {
  // Kept for the rest of the run: a C library may keep the entry itself.
  static std::string entry;
  entry = std::string("TZ=") + zone;
  _putenv(entry.c_str());
  _tzset();
}

bool utc_broken_down(int64_t stamp, tm* broken) {
  return utc_broken_down_by_arithmetic(stamp, broken);
}
