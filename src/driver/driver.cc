// driver/driver.cc: the run in order: run state, recovery point, time basis,
// environment and options, pattern, the database or set of parts (named,
// in the current folder, or found above it), the drives of the run (from
// MOLKDRIVES or the drive record beside the database), one query, exit
// path. A fatal stop arrives here as recovery_point and leads to the exit
// path.
#include "driver/driver.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "driver/options.h"
#include "driver/pattern.h"
#include "driver/usage.h"
#include "output/out_channel.h"
#include "platform/platform.h"
#include "query/queries.h"
#include "run/run_state.h"
#include "xref/call_tables.h"
#include "xref/database.h"
#include "xref/db_set.h"
#include "xref/drive_record.h"
#include "xref/spellings.h"

namespace {

// The time basis: "TZ=GMT0" in the environment, replacing any inherited TZ,
// taken up by the time conversions at once and inherited by every command
// that the run starts. The freshness check reads file times under it.
void time_setup() { set_time_zone("GMT0"); }

// Reads the settings of the run. False when the run ends with status 0
// (usage screen, --version, no pattern); sets `refused` when a value did not
// fit, which ends the run through the exit path.
bool read_settings(int argc, char** argv, bool& refused) {
  time_setup();
  option_result r = read_environment();
  if (r == OPTIONS_READ) {
    r = read_options(argc, argv);
  }
  if (r == OPTIONS_REFUSED) {
    refused = true;
    return true;
  }
  if (r != OPTIONS_READ) {
    return false;
  }
  if (!run.pattern_given && !run.opt_files && !run.opt_xref &&
      !run.opt_contents && !run.opt_callers && !run.opt_callees) {
    out_printf("no search pattern specified\n");
    return false;
  }
  refused = settle_editor_form() == OPTIONS_REFUSED;
  return true;
}

constexpr const char* DRIVES_VARIABLE = "MOLKDRIVES";

// True when MOLKDRIVES is set and not empty: then it maps the drives, and
// no drive record is read.
bool drives_in_environment() {
  const char* value = getenv(DRIVES_VARIABLE);
  return value != nullptr && value[0] != '\0';
}

// Names each MOLKDRIVES entry that cannot be read, once, on stderr.
void warn_unreadable_drives() {
  for (const std::string& entry : drive_map_of_environment().unreadable) {
    warn_printf("MOLKDRIVES: cannot read entry '%s'\n", entry.c_str());
  }
}

// The drives of the run, once its database is open: those of MOLKDRIVES
// when it is set and not empty, else those of the drive record beside the
// database (a set's record beside its set file, where the tables of the
// same base would lie). A record that cannot be read maps nothing and is
// named on stderr; without a record nothing is mapped and -H and -e say
// how to map the drives.
void settle_drives() {
  if (drives_in_environment()) {
    host_drives_use(drive_map_of_environment());
    return;
  }
  char path[DB_PATH_SIZE];
  drive_map drives;
  small_file read = drive_record_read(run.db_base, path, &drives);
  if (read == small_file::MISSING) {
    run.drives_unset = true;
  } else if (read == small_file::REFUSED) {
    warn_printf("cannot read the drive record %s: no drive is mapped\n", path);
  }
  host_drives_use(drives);
}

// True when the run lists callers or callees (run_query's order): they
// read the call marks and the roles beside the four tables.
bool lists_calls() {
  return !run.opt_files && !run.opt_xref && !run.opt_contents &&
         (run.opt_callers || run.opt_callees);
}

void run_query() {
  if (run.opt_files) {
    list_source_files();
  } else if (run.opt_xref) {
    list_cross_references();
  } else if (run.opt_contents) {
    list_contents();
  } else if (run.opt_callers) {
    list_callers();
  } else if (run.opt_callees) {
    list_callees();
  } else {
    item_lookup();
  }
}

// The exit path: the tables and the output file are closed, and the run's
// drives given up.
int run_exit() {
  host_drives_end();
  db_close_all();
  out_close_file();
  return run.exit_status;
}

}  // namespace

int driver_run(int argc, char** argv) {
  reset_run_state();
  tbl_fs = tbl_fd = tbl_fe = tbl_ff = tbl_fn = tbl_fc = nullptr;
  try {
    if (argc < 2) {
      print_usage();
      return 0;
    }
    bool refused = false;
    if (!read_settings(argc, argv, refused)) {
      out_close_file();
      return 0;
    }
    if (refused) {
      return run_exit();
    }
    warn_unreadable_drives();
    snprintf(run.pattern_spelled, sizeof run.pattern_spelled, "%s",
             run.search_pattern);
    normalize_pattern(run.pattern_spelled, false);
    run.match_mode = normalize_pattern(run.search_pattern);
    if (!complete_base()) {
      return run_exit();
    }
    find_database_upward();
    db_open_spellings =
        run.opt_case || run.opt_kind || run.opt_json || lists_calls();
    db_open_call_marks = lists_calls();
    if (!db_open(run.db_base, true)) {
      out_printf("%s", DB_OPEN_FAILED);
      return run_exit();
    }
    settle_drives();
    run_query();
  } catch (const recovery_point&) {
    // A fatal stop: its message is out; the exit path follows.
  }
  return run_exit();
}
