// builder/progress.h: the progress line on standard error, shown only once
// a run has taken more than a second and never with -q.
#ifndef MOLK_BUILDER_PROGRESS_H_
#define MOLK_BUILDER_PROGRESS_H_

#include <chrono>
#include <cstddef>

namespace molkdb {

struct progress {
  bool quiet = false;
  bool tty = false;    // stderr is a terminal: the line is rewritten
  bool shown = false;  // a progress line has been written
  std::chrono::steady_clock::time_point start, last;
};

void progress_start(progress* p, bool quiet);
// Reports the counts when the time has come for it.
void progress_update(progress* p, const char* phase, size_t files_done,
                     size_t files, size_t definitions, size_t references);
// Ends a rewritten line.
void progress_end(progress* p);
// True after more than a second (then a summary is worth printing).
bool progress_long_run(const progress& p);

}  // namespace molkdb

#endif  // MOLK_BUILDER_PROGRESS_H_
