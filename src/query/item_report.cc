// query/item_report.cc: the item lookup. Each FS record whose NAME matches
// the pattern is followed to its definition (FD) and source file (FF) and
// reported as a plain line, a name list entry, a batch line, or an editor
// start after a question; with --case only the items of the pattern's own
// spelling, under their own. An exact pattern stops at the first item it
// reports, or with -A goes on through every item of the name. In a set
// the parts are searched in part order, their foreign items passed over.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "editor/freshness.h"
#include "editor/location_cmd.h"
#include "output/out_channel.h"
#include "query/item_kind.h"
#include "query/json_hits.h"
#include "query/location.h"
#include "query/match_walk.h"
#include "query/own_case.h"
#include "query/parts.h"
#include "query/queries.h"
#include "query/source_text.h"
#include "run/caches.h"
#include "run/run_state.h"
#include "table/dbf_search.h"
#include "xref/db_set.h"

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
  const char* shown_name = full_name;  // what is printed (shown_file_name)
  std::string shown_buffer;
};

// What the lookup takes of FF record `id_src` into `f`. False when it
// cannot be made current.
bool read_file_facts(int32_t id_src, lookup_file& f) {
  if (!dbf_read_record(tbl_ff, static_cast<uint32_t>(id_src))) {
    return false;
  }
  if (foreign_file()) {
    f.skip = true;
    return true;
  }
  char full_name[FULL_NAME_SIZE];
  if (build_full_name(full_name, NORMALIZE_WHOLE).fname_empty) {
    f.skip = true;
    return true;
  }
  f.ftime = get_number(tbl_ff, "FTIME");
  f.size = get_number(tbl_ff, "SIZE");
  f.full_name = full_name;
  f.shown_name = shown_file_name(full_name);
  return true;
}

// Reads the definition of FD record `id_d`. False when that record or its
// FF record cannot be made current; `skip` is set when the FNAME is empty
// and, in a set, when the file is a foreign copy: another part reports it.
// What it finds for a file is kept for the lookup, by part and FF record
// (caches.lookup.files_read).
bool read_definition(int32_t id_d, definition& def, bool& skip) {
  if (!dbf_read_record(tbl_fd, static_cast<uint32_t>(id_d))) {
    return false;
  }
  def.line = get_number(tbl_fd, "LINE");
  int32_t id_src = get_number(tbl_fd, "ID_SRC");
  uint64_t key =
      (uint64_t{current_part()} << 32) | static_cast<uint32_t>(id_src);
  auto& files_read = caches.lookup.files_read;
  auto it = files_read.find(key);
  if (it == files_read.end()) {
    lookup_file f;
    if (!read_file_facts(id_src, f)) {
      return false;
    }
    it = files_read.emplace(key, std::move(f)).first;
  }
  const lookup_file& f = it->second;
  if (f.skip) {
    skip = true;
    return true;
  }
  def.ftime = f.ftime;
  def.size = f.size;
  snprintf(def.full_name, sizeof def.full_name, "%s", f.full_name.c_str());
  def.shown_buffer = f.shown_name;
  def.shown_name = def.shown_buffer.c_str();
  return true;
}

// The report line of a definition, its line number in full (with --text
// its source line after a tab).
void write_report_line(const char* name, const definition& def) {
  out_printf("%s: %s(%d)", name, def.shown_name, static_cast<int>(def.line));
  write_text_column(def.full_name, def.line);
  out_printf("\n");
}

// --json: the object of a definition that the current FS record's item
// `name` names, in the lookup ("lookup") or in batch mode ("b").
void write_definition_json(const char* query, const char* name,
                           const definition& def) {
  json_hit hit;
  hit.query = query;
  hit.name = name;
  hit.fs_record = tbl_fs->current_record;
  hit.file = def.full_name;
  hit.line = def.line;
  write_json_hit(hit);
}

// --json: the object of a name list entry (-a), or with its definition
// record `id_d` (-B), for the current FS record's item `name`.
void write_name_json(const char* name, int32_t id_d) {
  json_hit hit;
  hit.query = run.opt_list_all ? "a" : "B";
  hit.name = name;
  hit.fs_record = tbl_fs->current_record;
  if (!run.opt_list_all) {
    hit.record = static_cast<int64_t>(record_key(id_d));
  }
  write_json_hit(hit);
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
    out_printf("error, file '%s' not found\n", def.shown_name);
  } else if (source_changed(def.full_name, def.ftime,
                            static_cast<uint32_t>(def.size))) {
    out_printf(
        "file '%s' has changed, database may be not up-to-date - "
        "continue? (Y[es] N[o] Q[uit]) ",
        def.shown_name);
    answer = ask_yes_no_quit();
    if (answer != 'Y') {
      return answer == 'Q' ? END_LOOKUP : NEXT_MATCH;
    }
  }
  run_location_command(def.full_name, def.shown_name, def.line, run.editor_cmd,
                       true);
  return REPORTED;
}

// What the freshness check of batch lines found for a file with a
// recorded time and size is kept for the lookup
// (caches.lookup.batch_checked): a pattern reports many items of one file,
// and no editor runs meanwhile to change it.
bool batch_source_changed(const definition& def) {
  std::string key = std::to_string(def.ftime) + " " + std::to_string(def.size) +
                    " " + def.full_name;
  auto [it, fresh] =
      caches.lookup.batch_checked.try_emplace(std::move(key), false);
  if (fresh) {
    it->second = source_changed(def.full_name, def.ftime,
                                static_cast<uint32_t>(def.size));
  }
  return it->second;
}

// Handles the current FS record, which matched the pattern.
match_outcome handle_match() {
  char name[NAME_SIZE] = "";
  dbf_get_field(tbl_fs, "NAME", name, sizeof name);
  if (strcmp(name, PSEUDO_ITEM_NAME) == 0) {
    return NEXT_MATCH;
  }
  own_case_name(tbl_fs->current_record, name, sizeof name);
  int32_t id_d = get_number(tbl_fs, "ID_D");
  int32_t status = get_number(tbl_fs, "STATUS");
  if (run.opt_list_all || run.opt_list_records) {
    if ((static_cast<uint32_t>(status) & STATUS_LISTED) == 0) {
      return NEXT_MATCH;
    }
    char kind[KIND_COLUMN_SIZE];
    kind_column(tbl_fs->current_record, kind);
    if (run.opt_json) {
      write_name_json(name, id_d);
    } else if (run.opt_list_all) {
      out_printf("%s%s\n", name, kind);
    } else {
      out_printf("%s\t%lld%s\n", name, static_cast<long long>(record_key(id_d)),
                 kind);
    }
    return NEXT_MATCH;
  }
  if (run.opt_batch && run.opt_record && run.record_number != 0 &&
      record_key(id_d) != run.record_number) {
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
    if (run.opt_json) {
      write_definition_json("b", name, def);
    } else {
      location_extras extras;
      extras.name = name;
      if (run.opt_text) {
        source_line_text(def.full_name, def.line, &extras.text);
      }
      run_location_command(def.full_name, def.shown_name, def.line,
                           run.batch_form, false,
                           run.opt_text ? &extras : nullptr);
    }
    if (batch_source_changed(def)) {
      run.exit_status = EXIT_CHANGED;
    }
    return REPORTED;
  }
  if (!run.opt_edit) {
    if (run.opt_json) {
      write_definition_json("lookup", name, def);
    } else {
      write_report_line(name, def);
    }
    return REPORTED;
  }
  return edit_definition(name, def);
}

// True when an exact pattern ends the lookup at the first item it
// reports (a plain line, a batch line, an editor start), in part order;
// with -A it goes on through every item of the name.
bool stops_at_first_report() {
  return run.match_mode == MATCH_EXACT && !run.opt_every;
}

// True when the lookup may end before it has read every part, which it
// then opens as it reaches them: an exact pattern answered by the first
// part reads nothing of the others.
bool may_stop_early() {
  return stops_at_first_report() && !run.opt_list_all && !run.opt_list_records;
}

// True when the lookup is a plain name list: -a without --json, --kind
// or --case, of an exact pattern or a beginning, so that each listed item
// prints its NAME as the record holds it, and nothing else.
bool plain_name_list() {
  return run.opt_list_all && !run.opt_json && !run.opt_kind && !run.opt_case &&
         (run.match_mode == MATCH_EXACT || run.match_mode == MATCH_PREFIX);
}

// A text field of the current record of `t` as dbf_get_field gives it to
// a buffer of NAME_SIZE bytes: up to its first NUL, trailing blanks off.
std::string_view text_in_record(const dbf_table* t, const field_desc* f) {
  const char* bytes = reinterpret_cast<const char*>(t->record_buf + f->offset);
  size_t n =
      strnlen(bytes, f->length < NAME_SIZE - 1 ? f->length : NAME_SIZE - 1);
  while (n > 0 && bytes[n - 1] == ' ') {
    --n;
  }
  return std::string_view(bytes, n);
}

// A number field of the current record of `t` as get_number gives it.
int32_t number_in_record(const dbf_table* t, const field_desc* f) {
  char text[256];
  memcpy(text, t->record_buf + f->offset, f->length);
  text[f->length] = '\0';
  int32_t v = dbf_parse_number(text);
  switch (f->length) {
    case 1:
      return static_cast<int8_t>(v);
    case 2:
      return static_cast<int16_t>(v);
    case 3:
      return 0;  // a width that get_number does not read
    default:
      return v;
  }
}

// The plain name list of the current part when its FS is in NAME order:
// the matches lie together from the first on, and each is read from the
// record in place rather than found by a search of its own and fetched
// field by field. Where a record past the first does not match, the
// search goes on as for_each_match's would from there. False when the
// table's layout is not the one this reads (the caller walks as usual).
bool list_sorted_part(field_key key, bool& matched) {
  dbf_table* t = tbl_fs;
  const field_desc* name_f = dbf_find_field(t, "NAME");
  const field_desc* status_f = dbf_find_field(t, "STATUS");
  if (t->sorted_field == nullptr || strcmp(t->sorted_field, "NAME") != 0 ||
      name_f == nullptr || status_f == nullptr || name_f->type != 'C' ||
      status_f->type != 'N' ||
      size_t{name_f->offset} + name_f->length > dbf_record_length(t) ||
      size_t{status_f->offset} + status_f->length > dbf_record_length(t)) {
    return false;
  }
  if (!dbf_find_first(t, "NAME", key, run.match_mode)) {
    return true;
  }
  matched = true;
  raise_exit_status(EXIT_FOUND);
  std::string_view k(key.text);  // the search trimmed it
  std::string lines;
  uint32_t count = dbf_record_count(t);
  for (uint32_t n = t->current_record;;) {
    std::string_view name = text_in_record(t, name_f);
    if (name != PSEUDO_ITEM_NAME &&
        (static_cast<uint32_t>(number_in_record(t, status_f)) &
         STATUS_LISTED) != 0) {
      lines.append(name);
      lines.push_back('\n');
      if (lines.size() >= 64 * 1024) {
        out_write(lines.data(), lines.size());
        lines.clear();
      }
    }
    if (n >= count || !dbf_read_record(t, n + 1)) {
      break;
    }
    ++n;
    name = text_in_record(t, name_f);
    if (run.match_mode == MATCH_EXACT ? name == k : name.starts_with(k)) {
      continue;
    }
    dbf_read_record(t, n - 1);
    if (!dbf_find_next(t, "NAME", key, run.match_mode)) {
      break;
    }
    n = t->current_record;
  }
  out_write(lines.data(), lines.size());
  return true;
}

// The matches of the current part; `matched` is set at the first. False
// when the lookup ends here.
bool lookup_in_part(field_key key, bool& matched) {
  if (plain_name_list() && list_sorted_part(key, matched)) {
    return true;
  }
  bool first = true;
  return for_each_match(tbl_fs, "NAME", key, run.match_mode, [&](uint32_t s) {
    if (!case_fits(s, run.pattern_spelled, run.match_mode)) {
      return true;
    }
    if (first) {
      first = false;
      matched = true;
      raise_exit_status(EXIT_FOUND);
    }
    match_outcome outcome = handle_match();
    return outcome == NEXT_MATCH ||
           (outcome == REPORTED && !stops_at_first_report());
  });
}

}  // namespace

void item_lookup() {
  caches.lookup.batch_checked.clear();
  caches.lookup.files_read.clear();
  // A set's names index tells which parts define a whole name or a
  // beginning; the others hold none of its items (foreign ones aside,
  // which a lookup passes over) and are not read.
  std::vector<char> wanted;
  bool indexed = parts_defining(run.search_pattern, &wanted);
  if (!may_stop_early() && !use_every_part(indexed ? &wanted : nullptr)) {
    return;
  }
  field_key key = key_text(run.search_pattern);
  bool matched = false;
  for (size_t i = 0; i < part_count(); ++i) {
    if (indexed && wanted[i] == 0) {
      continue;
    }
    if (!use_part(i) || !lookup_in_part(key, matched)) {
      return;
    }
  }
  if (!matched && !run.opt_batch && !run.opt_json) {
    out_printf("'%s' not found",
               run.opt_case ? run.pattern_spelled : run.search_pattern);
  }
}
