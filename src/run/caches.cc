// run/caches.cc: the one instance of the caches of the queries and the
// editor (run/caches.h says what makes each stale).
#include "run/caches.h"

molk_caches caches;
