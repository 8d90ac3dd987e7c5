// editor/freshness.cc: the tool's seconds count and the freshness check.
#include "editor/freshness.h"

#include <ctime>

#include "platform/platform.h"

namespace {

// How far FTIME may lie from a reference count and still match, and the
// hour by which a reference may be shifted either way.
constexpr int32_t FTIME_TOLERANCE = 5;
constexpr uint32_t ONE_HOUR = 3600;

}  // namespace

int32_t tm_to_seconds(int32_t sec, int32_t min, int32_t hour, int32_t yday,
                      int32_t year) {
  // Unsigned arithmetic wraps modulo 2^32 as the count requires.
  uint32_t y = static_cast<uint32_t>(year);
  uint32_t t = ((y - 70u) * 365u + static_cast<uint32_t>(yday)) * 86400u +
               static_cast<uint32_t>(hour) * 3600u +
               static_cast<uint32_t>(min) * 60u + static_cast<uint32_t>(sec);
  if (year % 4 == 0 && (1900 + int64_t{year}) % 400 != 0) {
    t += static_cast<uint32_t>((int64_t{year} - 72) / 4) * 86400u;
  }
  return static_cast<int32_t>(t);
}

bool stamp_to_seconds(int64_t mtime, int32_t* t) {
  time_t stamp = static_cast<time_t>(mtime);
  tm broken = {};
  if (gmtime_r(&stamp, &broken) == nullptr) {
    return false;
  }
  *t = tm_to_seconds(broken.tm_sec, broken.tm_min, broken.tm_hour,
                     broken.tm_yday, broken.tm_year);
  return true;
}

bool ftime_matches(int32_t ftime, int32_t t) {
  const uint32_t base = static_cast<uint32_t>(t);
  const uint32_t refs[] = {base, base - ONE_HOUR, base + ONE_HOUR};
  for (uint32_t ref : refs) {
    int32_t d = static_cast<int32_t>(static_cast<uint32_t>(ftime) - ref);
    if (d >= -FTIME_TOLERANCE && d <= FTIME_TOLERANCE) {
      return true;
    }
  }
  return false;
}

bool source_changed(const char* path, int32_t ftime, uint32_t size) {
  file_status st;
  if (!file_status_of(path, &st)) {
    return false;
  }
  if (st.size != size) {
    return true;
  }
  int32_t t;
  return !stamp_to_seconds(st.mtime, &t) || !ftime_matches(ftime, t);
}

bool source_exists(const char* path) {
  file_status st;
  return file_status_of(path, &st);
}
