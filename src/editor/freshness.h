// editor/freshness.h: whether a source file still has the size and the time
// that the database recorded for it. Times are the tool's own seconds count,
// tm_to_seconds of the file's recorded date and time under TZ=GMT0.
#ifndef MOLK_EDITOR_FRESHNESS_H_
#define MOLK_EDITOR_FRESHNESS_H_

#include <cstdint>

#include "xref/ftime.h"

// True when ftime lies within 5 seconds either way of t, t - 3600 or
// t + 3600, all in signed 32-bit arithmetic with wrap-around.
bool ftime_matches(int32_t ftime, int32_t t);

// True when the file that `path` (a DOS full file name, found on the host
// through MOLKDRIVES) names has another size than `size`, or a time that
// ftime_matches does not accept, or a stamp that has no date. A file that
// cannot be statted, or whose drive is not mapped, counts as unchanged.
bool source_changed(const char* path, int32_t ftime, uint32_t size);

// True when the file status of `path` (a DOS full file name) can be read.
bool source_exists(const char* path);

#endif  // MOLK_EDITOR_FRESHNESS_H_
