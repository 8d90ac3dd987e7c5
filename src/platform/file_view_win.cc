// platform/file_view_win.cc: no mapped views on this host yet; the tables
// are then read in blocks, which gives the same results.
#include "platform/platform.h"

bool file_view_open(int, uint64_t, size_t, file_view*) { return false; }

void file_view_close(file_view* view) { *view = file_view{}; }
