// builder/progress.cc: counts on standard error, at most a few times a
// second on a terminal, once a second elsewhere.
#include "builder/progress.h"

#include <unistd.h>

#include <cstdio>

namespace molkdb {

namespace {
using clock_type = std::chrono::steady_clock;
// Limits how often counts reach standard error, using times kept in the caller's progress:
// progress_start sets them, progress_update tests and moves them, and progress_end closes the
// line. There is no lock, so calls on one progress must not overlap.
constexpr auto FIRST_REPORT = std::chrono::seconds(1);
constexpr auto TTY_INTERVAL = std::chrono::milliseconds(250);
constexpr auto LOG_INTERVAL = std::chrono::seconds(1);
}  // namespace

void progress_start(progress* p, bool quiet) {
  p->quiet = quiet;
  p->tty = isatty(STDERR_FILENO) != 0;
  p->shown = false;
  p->start = p->last = clock_type::now();
}

bool progress_long_run(const progress& p) {
  return clock_type::now() - p.start > FIRST_REPORT;
}

void progress_update(progress* p, const char* phase, size_t files_done,
                     size_t files, size_t definitions, size_t references) {
  auto now = clock_type::now();
  // On a terminal, calls at 0.9, 1.0, 1.1 and 1.25 s print the second and fourth only.
  if (p->quiet || now - p->start < FIRST_REPORT ||
      (p->shown && now - p->last < (p->tty ? TTY_INTERVAL : LOG_INTERVAL))) {
    return;
  }
  p->last = now;
  p->shown = true;
  // On a terminal \r returns to the line start and \033[K erases what a longer earlier line left.
  fprintf(stderr,
          "%smolkdb: %s: %zu/%zu files, %zu definitions, %zu references%s",
          p->tty ? "\r" : "", phase, files_done, files, definitions, references,
          p->tty ? "\033[K" : "\n");
  fflush(stderr);
}

void progress_end(progress* p) {
  if (p->shown && p->tty) {
    fputc('\n', stderr);
  }
}

}  // namespace molkdb
