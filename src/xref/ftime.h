// xref/ftime.h: the seconds count that FF.FTIME holds, the tool's own
// count of a file's date and time, and how a file system stamp becomes one.
// The rule is part of the file format: the builder writes FTIME with it and
// the freshness check compares with it.
#ifndef MOLK_XREF_FTIME_H_
#define MOLK_XREF_FTIME_H_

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

#endif  // MOLK_XREF_FTIME_H_
