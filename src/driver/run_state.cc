// driver/run_state.cc: the one run state of the process and its start
// values.
#include "driver/run_state.h"

#include <cstring>

#include "output/out_channel.h"

run_state run;

namespace {

char empty_pattern[1];  // the pattern text when only -F, -R or -D was given

}  // namespace

void reset_run_state() {
  memset(&run, 0, sizeof run);
  run.exit_status = EXIT_NOT_FOUND;
  run.match_mode = MATCH_EXACT;
  empty_pattern[0] = '\0';
  run.search_pattern = empty_pattern;
  out_reset();
}
