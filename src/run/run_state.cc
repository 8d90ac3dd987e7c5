// run/run_state.cc: the one run state of the process and its start
// values.
#include "run/run_state.h"

#include <cstring>

#include "output/out_channel.h"
#include "xref/db_set.h"

run_state run;

namespace {

char empty_pattern[1];  // the pattern text when only a list was asked for

}  // namespace

void reset_run_state() {
  static uint32_t runs = 0;
  memset(&run, 0, sizeof run);
  run.serial = ++runs;
  run.exit_status = EXIT_NOT_FOUND;
  run.match_mode = MATCH_EXACT;
  empty_pattern[0] = '\0';
  run.search_pattern = empty_pattern;
  out_reset();
}

void raise_exit_status(int16_t status) {
  if (run.exit_status < status) {
    run.exit_status = status;
  }
}

void db_table_path(char* dest, const char* default_name, const char* suffix) {
  db_table_path_of(run.db_base, dest, default_name, suffix);
}
