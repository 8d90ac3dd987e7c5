// driver/options.cc: the environment defaults and the option table. An
// option is '-' and one letter (case matters); the rest of the argument is
// its value where it takes one. Unknown letters are ignored silently.
#include "driver/options.h"

#include <cstdlib>
#include <cstring>

#include "driver/pattern.h"
#include "driver/usage.h"
#include "output/out_channel.h"
#include "run/run_state.h"
#include "table/dbf.h"

namespace {

constexpr const char* DEFAULT_BATCH_FORM = "%s %d";
constexpr const char* DEFAULT_EDITOR_CMD = "b -m\"goto_line %d\" %s";

// What an option does with the rest of its argument; false stops the run.
using take_value = bool (*)(const char* value);

bool take_batch_form(const char* v) {
  return *v == '\0' || set_text(run.batch_form, v, "the form of -b");
}

bool take_contents_file(const char* v) {
  return *v == '\0' || set_text(run.item_arg, v, "the file name of -D");
}

bool take_editor_cmd(const char* v) {
  return *v == '\0' || set_text(run.editor_cmd, v, "the command of -E");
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
// in upper case.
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
  upper_ascii(run.item_arg);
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
    {'o', nullptr, take_output},
    {'R', &run_state::opt_xref, take_xref_item},
    {'r', nullptr, take_record_number},
};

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
  if (!set_text(run.editor_cmd, editor ? editor : DEFAULT_EDITOR_CMD,
                "the value of MOLKEDIT")) {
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
