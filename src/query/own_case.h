// query/own_case.h: --case, the names in their own letter case. FS.NAME
// holds each name in capitals; the spellings table (xref/spellings.h)
// holds it as the source spells it, record for record. The queries find
// their items by the capital key as without --case, then keep only those
// whose spelling fits the pattern's own, and print the spellings. Where a
// part has no spellings, its items are compared and printed in capitals,
// and the first time that happens it is said on standard error.
#ifndef MOLK_QUERY_OWN_CASE_H_
#define MOLK_QUERY_OWN_CASE_H_

#include <cstddef>
#include <cstdint>

#include "table/dbf_search.h"

// True when FS record `s` of the current part stays a match of the key
// `spelled` (the capital key matched already) under `mode`: always
// without --case, else when its spelling equals `spelled` (MATCH_EXACT),
// begins with it (MATCH_PREFIX) or holds it (MATCH_SUBSTRING), byte for
// byte; true, too, where the part has no spellings.
bool case_fits(uint32_t s, const char* spelled, match_mode mode);

// With --case or --json, the spelling of FS record `s` of the current part
// into `name` (`size` bytes) when the part has one; else `name` stays.
void own_case_name(uint32_t s, char* name, size_t size);

#endif  // MOLK_QUERY_OWN_CASE_H_
