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

#endif  // MOLK_EDITOR_FRESHNESS_H_
