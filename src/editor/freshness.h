// editor/freshness.h: whether a source file still has the size and the time
// that the database recorded for it. Times are the tool's own seconds count,
// tm_to_seconds of the file's recorded date and time under TZ=GMT0.
#ifndef MOLK_EDITOR_FRESHNESS_H_
#define MOLK_EDITOR_FRESHNESS_H_

#include <cstdint>

// Seconds since 1 January 1970 as if every year had 365 days, plus the leap
// days before the year only when the year itself is a leap year (years
// divisible by 4 except 2000). Computed modulo 2^32, read as signed 32 bits.
// `year` counts from 1900, `yday` from 0 for 1 January.
int32_t tm_to_seconds(int32_t sec, int32_t min, int32_t hour, int32_t yday,
                      int32_t year);

// The count of a file system stamp (seconds since 1970 Greenwich time): its
// Greenwich date and time, which under TZ=GMT0 are the local ones, given to
// tm_to_seconds. A stamp past 2038 is converted like any other, so its count
// wraps around as a builder's FTIME does. False only when the stamp has no
// date (a year beyond the range of int).
bool stamp_to_seconds(int64_t mtime, int32_t* t);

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
