// driver/pattern.h: turns the search pattern argument into the key and the
// match mode of the lookup: blanks tidied, upper-cased, '*' taken out.
#ifndef MOLK_DRIVER_PATTERN_H_
#define MOLK_DRIVER_PATTERN_H_

#include "table/dbf_search.h"

// Rewrites `text` in place into the search key (never longer) and returns
// its match mode; with `upper` false the key keeps its letter case (the
// key of --case).
match_mode normalize_pattern(char* text, bool upper = true);

// Removes leading and trailing blanks and collapses inner runs of blanks to
// one, in place. Tabs are kept. Null gives null.
char* trim_blanks(char* text);

#endif  // MOLK_DRIVER_PATTERN_H_
