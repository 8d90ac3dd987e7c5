// driver/options.cc: the environment defaults, the option table, the
// editor form from the user's VISUAL or EDITOR, and the database base
// (completed, or found above the current folder with its tables or its set
// file). An option is '-' and one
// letter (case matters); the rest of the argument is its value where it
// takes one. Unknown letters are ignored silently.
#include "driver/options.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "driver/pattern.h"
#include "driver/usage.h"
#include "output/out_channel.h"
#include "platform/ascii_case.h"
#include "platform/platform.h"
#include "run/run_state.h"
#include "table/dbf.h"
#include "xref/db_find.h"

namespace {

constexpr const char* DEFAULT_BATCH_FORM = "%s %d";
constexpr const char* DEFAULT_EDITOR_CMD = "b -m\"goto_line %d\" %s";
// The user's editor, when neither MOLKEDIT nor -E gives a form: the first
// of these variables that is set and not empty, its value followed by
// USER_EDITOR_ARGS.
constexpr const char* USER_EDITOR_VARIABLES[] = {"VISUAL", "EDITOR"};
constexpr const char* USER_EDITOR_ARGS = " +%d %s";

// Set when MOLKEDIT (even empty) or an -E with a value gave the form.
bool editor_form_given = false;

// What an option does with the rest of its argument; false stops the run.
using take_value = bool (*)(const char* value);

bool take_batch_form(const char* v) {
  return *v == '\0' || set_text(run.batch_form, v, "the form of -b");
}

bool take_contents_file(const char* v) {
  return *v == '\0' || set_text(run.item_arg, v, "the file name of -D");
}

bool take_editor_cmd(const char* v) {
  if (*v == '\0') {
    return true;
  }
  editor_form_given = true;
  return set_text(run.editor_cmd, v, "the command of -E");
}

bool take_base(const char* v) {
  if (*v == '\0') {
    return true;
  }
  if (!set_text(run.base_text, v, "the database name of -f")) {
    return false;
  }
  run.db_base = run.base_text;
  return true;
}

bool take_output(const char* v) {
  if (!run.output_opened) {
    run.output_opened = out_select_file(v);
  }
  return true;
}

// -R, -C, -c: a quote right after the letter and one at the end are
// dropped, and the item is upper-cased, since the item names are stored
// in upper case; its spelling is kept for --case.
bool take_item(const char* v, const char* what) {
  if (*v == '\0') {
    return true;
  }
  if (*v == '"') {
    ++v;
  }
  if (!set_text(run.item_arg, v, what)) {
    return false;
  }
  size_t n = strlen(run.item_arg);
  if (n > 0 && run.item_arg[n - 1] == '"') {
    run.item_arg[n - 1] = '\0';
  }
  memcpy(run.item_spelled, run.item_arg, sizeof run.item_spelled);
  ascii_upper_in_place(run.item_arg);
  return true;
}

bool take_xref_item(const char* v) { return take_item(v, "the item of -R"); }

bool take_callers_item(const char* v) { return take_item(v, "the item of -C"); }

bool take_callees_item(const char* v) { return take_item(v, "the item of -c"); }

bool take_record_number(const char* v) {
  if (*v != '\0') {
    run.opt_record = true;
    run.record_number = parse_record_number(v);
  }
  return true;
}

struct option_row {
  char letter;
  bool run_state::*setting;  // set whenever the option is met, or null
  take_value take;           // reads the value, or null when it takes none
};

constexpr option_row OPTION_TABLE[] = {
    {'A', &run_state::opt_every, nullptr},
    {'a', &run_state::opt_list_all, nullptr},
    {'B', &run_state::opt_list_records, nullptr},
    {'b', &run_state::opt_batch, take_batch_form},
    {'C', &run_state::opt_callers, take_callers_item},
    {'c', &run_state::opt_callees, take_callees_item},
    {'D', &run_state::opt_contents, take_contents_file},
    {'E', nullptr, take_editor_cmd},
    {'e', &run_state::opt_edit, nullptr},
    {'F', &run_state::opt_files, nullptr},
    {'f', nullptr, take_base},
    {'H', &run_state::opt_host_names, nullptr},
    {'o', nullptr, take_output},
    {'R', &run_state::opt_xref, take_xref_item},
    {'r', nullptr, take_record_number},
};

// True when this run may start the editor: an item lookup with -e that
// is neither a name list nor batch mode.
bool editor_may_start() {
  return run.opt_edit && !run.opt_batch && !run.opt_list_all &&
         !run.opt_list_records && !run.opt_files && !run.opt_xref &&
         !run.opt_contents && !run.opt_callers && !run.opt_callees;
}

// The form "VALUE +%d %s" for an editor variable's value, each '%' of the
// value doubled so that the command receives the value as written.
std::string user_editor_form(const char* value) {
  std::string form;
  for (const char* p = value; *p != '\0'; ++p) {
    form += *p;
    if (*p == '%') {
      form += '%';
    }
  }
  return form + USER_EDITOR_ARGS;
}

const option_row* find_option(char letter) {
  for (const option_row& row : OPTION_TABLE) {
    if (row.letter == letter) {
      return &row;
    }
  }
  return nullptr;
}

}  // namespace

bool set_text(char* buffer, const char* value, const char* what) {
  size_t n = strlen(value);
  if (n >= TEXT_BUF_SIZE) {
    out_printf("error - %s is too long (at most %u characters)\n", what,
               static_cast<unsigned>(TEXT_BUF_SIZE - 1));
    return false;
  }
  memcpy(buffer, value, n + 1);
  return true;
}

int32_t parse_record_number(const char* text) {
  // The same rule as the numeric fields of a table.
  return dbf_parse_number(text);
}

option_result read_environment() {
  set_text(run.batch_form, DEFAULT_BATCH_FORM, "the batch form");
  const char* editor = getenv("MOLKEDIT");
  editor_form_given = editor != nullptr;
  if (editor != nullptr &&
      !set_text(run.editor_cmd, editor, "the value of MOLKEDIT")) {
    return OPTIONS_REFUSED;
  }
  const char* base = getenv("MOLKBASE");
  if (base != nullptr) {
    if (!set_text(run.base_text, base, "the value of MOLKBASE")) {
      return OPTIONS_REFUSED;
    }
    run.db_base = run.base_text;
  }
  return OPTIONS_READ;
}

option_result read_options(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    char* arg = argv[i];
    if (arg[0] == '\0') {
      continue;
    }
    if (arg[0] != '-') {
      run.pattern_given = true;
      run.search_pattern = arg;
      return OPTIONS_READ;
    }
    if (strcmp(arg, "--help") == 0 || arg[1] == '?' || arg[1] == 'h') {
      print_usage();
      if (arg[1] == '-') {
        print_added_options();
      }
      return OPTIONS_USAGE;
    }
    if (strcmp(arg, "--case") == 0) {
      run.opt_case = true;
      continue;
    }
    if (strcmp(arg, "--kind") == 0) {
      run.opt_kind = true;
      continue;
    }
    if (strcmp(arg, "--json") == 0) {
      run.opt_json = true;
      continue;
    }
    if (strcmp(arg, "--text") == 0) {
      run.opt_text = true;
      continue;
    }
    if (strcmp(arg, "--version") == 0) {
      out_printf("%s\n", MOLK_TITLE);
      return OPTIONS_VERSION;
    }
    const option_row* row = find_option(arg[1]);
    if (row == nullptr) {
      continue;  // a lone '-' or an unknown letter
    }
    if (row->setting != nullptr) {
      run.*(row->setting) = true;
    }
    if (row->take != nullptr && !row->take(arg + 2)) {
      return OPTIONS_REFUSED;
    }
  }
  return OPTIONS_READ;
}

void find_database_upward() {
  if (run.db_base != nullptr && run.db_base[0] != '\0') {
    return;
  }
  found_database found = db_find_unnamed();
  for (const std::string& note : found.passed) {
    warn_printf("%s\n", note.c_str());
  }
  if (!found.base.empty() && found.base.size() < TEXT_BUF_SIZE) {
    memcpy(run.base_text, found.base.c_str(), found.base.size() + 1);
    run.db_base = run.base_text;
  }
}

bool complete_base() {
  if (run.db_base == nullptr) {
    return true;
  }
  size_t n = strlen(run.db_base);
  if (n == 0 || (run.db_base[n - 1] != '\\' && run.db_base[n - 1] != '/')) {
    return true;
  }
  if (n + 3 >= TEXT_BUF_SIZE) {
    out_printf(
        "error - the database base path is too long (at most %u "
        "characters with QAR)\n",
        static_cast<unsigned>(TEXT_BUF_SIZE - 1));
    return false;
  }
  memcpy(run.base_buf, run.db_base, n);
  memcpy(run.base_buf + n, "QAR", 4);
  run.db_base = run.base_buf;
  return true;
}

option_result settle_editor_form() {
  if (editor_form_given) {
    return OPTIONS_READ;
  }
  for (const char* variable : USER_EDITOR_VARIABLES) {
    const char* value = getenv(variable);
    if (value == nullptr || *value == '\0') {
      continue;
    }
    std::string form = user_editor_form(value);
    if (form.size() < TEXT_BUF_SIZE) {
      memcpy(run.editor_cmd, form.c_str(), form.size() + 1);
      return OPTIONS_READ;
    }
    if (editor_may_start()) {
      out_printf(
          "error - the editor form from %s is too long (at most %u "
          "characters)\n",
          variable, static_cast<unsigned>(TEXT_BUF_SIZE - 1));
      return OPTIONS_REFUSED;
    }
    break;  // never used in this run
  }
  set_text(run.editor_cmd, DEFAULT_EDITOR_CMD, "the editor form");
  return OPTIONS_READ;
}
