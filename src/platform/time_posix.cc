// platform/time_posix.cc: the process's time zone setting.
#include <cstdlib>
#include <ctime>

#include "platform/platform.h"

void set_time_zone(const char* zone) {
  setenv("TZ", zone, 1);
  tzset();
}
