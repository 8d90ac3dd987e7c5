// editor/freshness.cc: the freshness check of a source file.
#include "editor/freshness.h"

#include "platform/platform.h"

namespace {

// How far FTIME may lie from a reference count and still match, and the
// hour by which a reference may be shifted either way.
constexpr int32_t FTIME_TOLERANCE = 5;
constexpr uint32_t ONE_HOUR = 3600;

}  // namespace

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
