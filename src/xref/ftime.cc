// xref/ftime.cc: the seconds count of FF.FTIME.
#include "xref/ftime.h"

#include <ctime>

#include "platform/platform.h"

// Computes the count from date fields; stamp_to_seconds first breaks a stamp down to Greenwich
// fields and leaves `t` unset if that fails.
int32_t tm_to_seconds(int32_t sec, int32_t min, int32_t hour, int32_t yday,
                      int32_t year) {
  // Unsigned arithmetic wraps modulo 2^32 as the count requires.
  uint32_t y = static_cast<uint32_t>(year);
  uint32_t t = ((y - 70u) * 365u + static_cast<uint32_t>(yday)) * 86400u +
               static_cast<uint32_t>(hour) * 3600u +
               static_cast<uint32_t>(min) * 60u + static_cast<uint32_t>(sec);
  // Year 96 adds (96 - 72) / 4 = 6 days, giving 9496 days or 820454400 seconds; year 97 adds none,
  // so the count drops back at that new year.
  if (year % 4 == 0 && (1900 + int64_t{year}) % 400 != 0) {
    t += static_cast<uint32_t>((int64_t{year} - 72) / 4) * 86400u;
  }
  return static_cast<int32_t>(t);
}

bool stamp_to_seconds(int64_t mtime, int32_t* t) {
  tm broken = {};
  if (!utc_broken_down(mtime, &broken)) {
    return false;
  }
  *t = tm_to_seconds(broken.tm_sec, broken.tm_min, broken.tm_hour,
                     broken.tm_yday, broken.tm_year);
  return true;
}
