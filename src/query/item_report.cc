// query/item_report.cc: the item lookup. Each FS record whose NAME matches
// the pattern is followed to its definition (FD) and source file (FF) and
// reported as a plain line, a name list entry, a batch line, or an editor
// start after a question. An exact pattern stops at the first item it
// reports, or with -A goes on through every item of the name.
#include <cstdio>
#include <cstring>

#include "editor/freshness.h"
#include "editor/location_cmd.h"
#include "output/out_channel.h"
#include "query/location.h"
#include "query/queries.h"
#include "run/run_state.h"
#include "table/db_set.h"
#include "table/dbf_search.h"

namespace {

constexpr size_t NAME_SIZE = 300;
constexpr uint32_t STATUS_LISTED = 0x3;  // bits 0 and 1: a name list entry

// What follows a match.
enum match_outcome {
  NEXT_MATCH,  // passed over: search on
  REPORTED,    // a line, a batch line or an editor start; exact mode stops
               // unless -A asks for every item of the name
  END_LOOKUP,  // an unreadable link or the answer Q
};

// The definition and source file of a match.
struct definition {
  int32_t line = 0;
  int32_t ftime = 0;
  int32_t size = 0;
  char full_name[FULL_NAME_SIZE] = "";
};

// Reads the definition of FD record `id_d`. False when that record or its
// FF record cannot be made current; `skip` is set when the FNAME is empty.
bool read_definition(int32_t id_d, definition& def, bool& skip) {
  if (!dbf_read_record(tbl_fd, static_cast<uint32_t>(id_d))) {
    return false;
  }
  def.line = get_number(tbl_fd, "LINE");
  int32_t id_src = get_number(tbl_fd, "ID_SRC");
  if (!dbf_read_record(tbl_ff, static_cast<uint32_t>(id_src))) {
    return false;
  }
  char fname[FNAME_SIZE];
  read_fname(fname);
  if (fname[0] == '\0') {
    skip = true;
    return true;
  }
  char location[LOCATION_SIZE];
  build_location(location);
  def.ftime = get_number(tbl_ff, "FTIME");
  def.size = get_number(tbl_ff, "SIZE");
  snprintf(def.full_name, sizeof def.full_name, "%s%s", location, fname);
  normalize_location(def.full_name);
  return true;
}

// The report line of a definition.
void write_report_line(const char* name, const definition& def) {
  out_printf("%s: %s(%u)\n", name, def.full_name,
             static_cast<unsigned>(static_cast<uint16_t>(def.line)));
}

// True when an exact pattern goes on through every item of the name (-A).
bool every_item() { return run.opt_every && run.match_mode == MATCH_EXACT; }

// The two questions of editor mode, then the editor. With every item of a
// name offered in turn, each question follows the item's report line, so
// that the user knows which definition it offers.
match_outcome edit_definition(const char* name, const definition& def) {
  if (every_item()) {
    write_report_line(name, def);
  }
  out_printf("'%s' found - edit? (Y[es] N[o] Q[uit]) ", name);
  int answer = ask_yes_no_quit();
  if (answer != 'Y') {
    return answer == 'Q' ? END_LOOKUP : NEXT_MATCH;
  }
  if (!source_exists(def.full_name)) {
    out_printf("error, file '%s' not found\n", def.full_name);
  } else if (source_changed(def.full_name, def.ftime,
                            static_cast<uint32_t>(def.size))) {
    out_printf(
        "file '%s' has changed, database may be not up-to-date - "
        "continue? (Y[es] N[o] Q[uit]) ",
        def.full_name);
    answer = ask_yes_no_quit();
    if (answer != 'Y') {
      return answer == 'Q' ? END_LOOKUP : NEXT_MATCH;
    }
  }
  run_location_command(def.full_name, def.line, run.editor_cmd, true);
  return REPORTED;
}

// Handles the current FS record, which matched the pattern.
match_outcome handle_match() {
  char name[NAME_SIZE] = "";
  dbf_get_field(tbl_fs, "NAME", name, sizeof name);
  if (strcmp(name, PSEUDO_ITEM_NAME) == 0) {
    return NEXT_MATCH;
  }
  int32_t id_d = get_number(tbl_fs, "ID_D");
  int32_t status = get_number(tbl_fs, "STATUS");
  if (run.opt_list_all || run.opt_list_records) {
    if ((static_cast<uint32_t>(status) & STATUS_LISTED) == 0) {
      return NEXT_MATCH;
    }
    if (run.opt_list_all) {
      out_printf("%s\n", name);
    } else {
      out_printf("%s\t%u\n", name,
                 static_cast<unsigned>(static_cast<uint16_t>(id_d)));
    }
    return NEXT_MATCH;
  }
  if (run.opt_batch && run.opt_record && run.record_number != 0 &&
      id_d != run.record_number) {
    return NEXT_MATCH;
  }
  definition def;
  bool skip = false;
  if (!read_definition(id_d, def, skip)) {
    return END_LOOKUP;
  }
  if (skip) {
    return NEXT_MATCH;
  }
  if (run.opt_batch) {
    run_location_command(def.full_name, def.line, run.batch_form, false);
    if (source_changed(def.full_name, def.ftime,
                       static_cast<uint32_t>(def.size))) {
      run.exit_status = EXIT_CHANGED;
    }
    return REPORTED;
  }
  if (!run.opt_edit) {
    write_report_line(name, def);
    return REPORTED;
  }
  return edit_definition(name, def);
}

}  // namespace

void item_lookup() {
  field_key key = key_text(run.search_pattern);
  if (!dbf_find_first(tbl_fs, "NAME", key, run.match_mode)) {
    if (!run.opt_batch) {
      out_printf("'%s' not found", run.search_pattern);
    }
    return;
  }
  run.exit_status = EXIT_FOUND;
  do {
    match_outcome outcome = handle_match();
    if (outcome == END_LOOKUP) {
      return;
    }
    if (outcome == REPORTED && run.match_mode == MATCH_EXACT && !every_item()) {
      return;
    }
  } while (dbf_find_next(tbl_fs, "NAME", key, run.match_mode));
}
