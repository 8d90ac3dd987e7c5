// run/run_state.h: the settings of one run, which the driver fills from
// the environment and the command line and the queries only read. One
// process-wide instance, `run`.
#ifndef MOLK_RUN_RUN_STATE_H_
#define MOLK_RUN_RUN_STATE_H_

#include <cstddef>
#include <cstdint>

#include "table/dbf_search.h"

constexpr int16_t EXIT_NOT_FOUND = 100;
constexpr int16_t EXIT_FOUND = 101;
constexpr int16_t EXIT_CHANGED = 102;

// The driver's message after a table's own when the database (or a part of
// a set) cannot be opened.
constexpr const char* DB_OPEN_FAILED = "error opening database\n";

// Size of the driver's text buffers: at most 299 characters and the NUL.
constexpr size_t TEXT_BUF_SIZE = 300;

struct run_state {
  uint32_t serial;  // which run since the program started, from 1
  int16_t exit_status;
  bool opt_list_all;        // -a
  bool opt_list_records;    // -B
  bool opt_batch;           // -b
  bool opt_edit;            // -e
  bool opt_files;           // -F
  bool opt_xref;            // -R
  bool opt_contents;        // -D
  bool opt_callers;         // -C
  bool opt_callees;         // -c
  bool opt_every;           // -A: every item of an exact name
  bool opt_record;          // -r with a value
  bool opt_host_names;      // -H
  bool opt_case;            // --case: names compared and shown as spelled
  bool case_fallback_said;  // --case met a part without spellings
  bool opt_kind;            // --kind: -a, -B, -C and -c add each item's kind
  bool kind_missing_said;   // --kind met a part without kinds
  bool opt_json;            // --json: one JSON object a hit
  bool opt_text;            // --text: lines end in the source line's text
  bool pattern_given;
  bool output_opened;     // -o opened its file
  bool drives_unset;      // no MOLKDRIVES, no drive record: -H hint
  int32_t record_number;  // the number of -r
  char editor_cmd[TEXT_BUF_SIZE];
  char batch_form[TEXT_BUF_SIZE];
  char item_arg[TEXT_BUF_SIZE];      // the item of -R, -C, -c or the file of -D
  char item_spelled[TEXT_BUF_SIZE];  // the item of -R, -C, -c as given
  char pattern_spelled[TEXT_BUF_SIZE];  // the search key, letter case kept
  char base_buf[TEXT_BUF_SIZE];   // a base ending in a separator, plus "QAR"
  char base_text[TEXT_BUF_SIZE];  // our copy of MOLKBASE or of -f's value
  char* db_base;                  // base_text, base_buf, or null for none
  char* search_pattern;           // normalised in place; never null once set
  ::match_mode match_mode;
};

extern run_state run;

// Sets the run state to its start values, stdout the channel again.
void reset_run_state();

// Raises run.exit_status to `status` unless it is higher already, so a
// query over the parts of a set ends with the highest status one gave.
void raise_exit_status(int16_t status);

// The file name of one table of this run's database: db_table_path_of with
// run.db_base, whose backslashes it turns into slashes.
void db_table_path(char* dest, const char* default_name, const char* suffix);

#endif  // MOLK_RUN_RUN_STATE_H_
