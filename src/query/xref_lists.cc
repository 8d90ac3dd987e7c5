// query/xref_lists.cc: the cross-reference list (every reference to one
// item, -R; with -A, to every item of the name) and the contents list
// (every item defined in one source file, -D, named by its DOS name or,
// when that finds nothing, by a host path), which follow the record-number
// links between the four tables. In a set -R lists the references of every
// part: in the part that defines the item and in those that hold it as a
// foreign item; -D the file in the part that holds it.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "output/out_channel.h"
#include "platform/ascii_case.h"
#include "platform/platform.h"
#include "query/item_records.h"
#include "query/json_hits.h"
#include "query/location.h"
#include "query/match_walk.h"
#include "query/own_case.h"
#include "query/parts.h"
#include "query/queries.h"
#include "query/reference_rows.h"
#include "query/source_text.h"
#include "run/run_state.h"
#include "table/dbf_search.h"
#include "xref/db_set.h"
#include "xref/side_index.h"

namespace {

constexpr size_t TEXT_SIZE = 300;         // NAME and TYPE
constexpr uint32_t STATUS_DEFINED = 0x1;  // bit 0: listed by the contents

// --json: the object of a reference at `line` of `file_name` to the item
// of the current FS record.
void write_reference_json(const char* file_name, int32_t line) {
  char name[TEXT_SIZE] = "";
  dbf_get_field(tbl_fs, "NAME", name, sizeof name);
  own_case_name(tbl_fs->current_record, name, sizeof name);
  json_hit hit;
  hit.query = "R";
  hit.item = json_item_asked();
  hit.name = name;
  hit.fs_record = tbl_fs->current_record;
  hit.file = file_name;
  hit.line = line;
  write_json_hit(hit);
}

// Writes a reference at `line` of `file_name` to the item of the current
// FS record.
void write_reference_line(const char* file_name, int32_t line) {
  if (run.opt_json) {
    write_reference_json(file_name, line);
  } else {
    out_printf("%s\t%d", shown_file_name(file_name), static_cast<int>(line));
    write_text_column(file_name, line);
    out_printf("\n");
  }
  run.exit_status = EXIT_FOUND;
}

// Writes the current FE record when it is a reference of TYPE 'E' in a
// source file. False when its definition or source file cannot be made
// current, which ends the whole list.
bool write_reference() {
  char type[TEXT_SIZE] = "";
  dbf_get_field(tbl_fe, "TYPE", type, sizeof type);
  if (type[0] != 'E') {
    return true;
  }
  if (!dbf_read_record(tbl_fd,
                       static_cast<uint32_t>(get_number(tbl_fe, "ID_D")))) {
    return false;
  }
  if (!dbf_read_record(tbl_ff,
                       static_cast<uint32_t>(get_number(tbl_fd, "ID_SRC")))) {
    return false;
  }
  char file_name[FULL_NAME_SIZE];
  if (build_full_name(file_name, NORMALIZE_LOCATION).absent) {
    return true;
  }
  write_reference_line(file_name, get_number(tbl_fe, "LINE"));
  return true;
}

// Writes reference `r` as write_reference does.
bool write_reference_at(const reference_at& r) {
  if (!r.row) {
    return write_reference();
  }
  const char* file_name = nullptr;
  list_file got = list_file_name(r.ff, &file_name);
  if (got == list_file::LISTED) {
    write_reference_line(file_name, r.line);
  }
  return got != list_file::UNREADABLE;
}

// With the index of the current part: the FF records, rising, whose FNAME
// in capitals is the last `length` characters of `name` in capitals, for
// each length from `shortest` up to that of `name`, and with `irregular`
// those whose FNAME is empty or holds a separator. False without an index
// (every record may be one).
bool files_ending(const std::string& name, size_t shortest, bool irregular,
                  std::vector<uint32_t>* records) {
  if (tbl_ix == nullptr) {
    return false;
  }
  std::string upper = ascii_upper(name);
  for (size_t length = shortest; length <= upper.size(); ++length) {
    if (ix_has_fname_length(tbl_ix, length) &&
        !ix_files_named(tbl_ix, tbl_ff, upper.substr(upper.size() - length),
                        records)) {
      return false;
    }
  }
  if (irregular) {
    ix_irregular_files(tbl_ix, records);
  }
  std::sort(records->begin(), records->end());
  records->erase(std::unique(records->begin(), records->end()), records->end());
  return true;
}

// The FF records to look at in turn, rising: `candidates` when `indexed`,
// else every record, until one cannot be read. False when none is left.
struct ff_walk {
  bool indexed;
  std::vector<uint32_t> candidates;
  size_t next = 0;
  uint32_t n = 0;

  bool step() {
    if (!indexed) {
      return dbf_read_record(tbl_ff, ++n);
    }
    if (next >= candidates.size()) {
      return false;
    }
    n = candidates[next++];
    return dbf_read_record(tbl_ff, n);
  }
};

// The number of the first FF record whose file name equals `name` without
// regard to letter case, or 0.
uint32_t find_source_file(const char* name) {
  char fname[FNAME_SIZE];
  char file_name[FULL_NAME_SIZE];
  size_t name_length = strlen(name);
  // The FNAME of a match is the end of `name`: the index lists those.
  ff_walk walk;
  walk.indexed = files_ending(name, 0, false, &walk.candidates);
  while (walk.step()) {
    uint32_t n = walk.n;
    read_fname(fname);
    // The file name ends in FNAME as stored: a record whose FNAME does not
    // end `name` cannot match, and its full name need not be built.
    size_t fname_length = strlen(fname);
    if (fname_length > name_length ||
        !ascii_same_ignoring_case(name + name_length - fname_length, fname) ||
        foreign_file()) {
      continue;
    }
    build_full_name(file_name, NORMALIZE_LOCATION);
    if (ascii_same_ignoring_case(name, file_name)) {
      return n;
    }
  }
  return 0;
}

// The last component of a DOS or host name: what follows its last separator
// once separators at its end are left aside.
std::string last_component(const std::string& name) {
  size_t end = name.find_last_not_of("\\/");
  if (end == std::string::npos) {
    return "";
  }
  size_t start = name.find_last_of("\\/", end);
  start = start == std::string::npos ? 0 : start + 1;
  return name.substr(start, end + 1 - start);
}

// `path` as the file system spells it, made absolute against each name of
// the current folder when it is relative (host_path_on_disk).
std::vector<std::string> on_disk_forms(
    const std::string& path, const std::vector<std::string>& folders) {
  std::vector<std::string> forms;
  if (path.empty() || host_path_is_absolute(path)) {
    forms.push_back(host_path_on_disk(path, "/"));
    return forms;
  }
  for (const std::string& folder : folders) {
    std::string form = host_path_on_disk(path, folder);
    if (std::find(forms.begin(), forms.end(), form) == forms.end()) {
      forms.push_back(form);
    }
  }
  return forms;
}

// The number of the first FF record whose host name (MOLKDRIVES) is, as a
// path, the host path `name`: both absolute, lexical and spelled as the
// file system spells them (on_disk_forms), then compared byte for byte; or,
// when that differs, names the same existing file (through a symbolic
// link). Records in the pseudo location or on an unmapped drive never
// match. 0 when none does.
uint32_t find_source_by_host_path(const char* name) {
  if (name[0] == '\0') {
    return 0;
  }
  std::vector<std::string> folders = host_current_folders();
  std::vector<std::string> wanted = on_disk_forms(name, folders);
  if (wanted.empty()) {
    return 0;
  }
  // The file names differ from the wanted one at most in letter case in
  // their last component; other records need no lookup on the host.
  std::string last = last_component(wanted[0]);
  char file_name[FULL_NAME_SIZE];
  std::string host;
  // A file name's last component ends in its FNAME unless that is empty
  // or holds a separator: the index lists the records that may match.
  ff_walk walk;
  walk.indexed = files_ending(last, 1, true, &walk.candidates);
  while (walk.step()) {
    uint32_t n = walk.n;
    if (foreign_file() ||
        build_full_name(file_name, NORMALIZE_LOCATION).absent) {
      continue;
    }
    if (!ascii_same_ignoring_case(last_component(file_name), last) ||
        !host_name_of(file_name, &host)) {
      continue;
    }
    for (const std::string& form : on_disk_forms(host, folders)) {
      if (std::find(wanted.begin(), wanted.end(), form) != wanted.end() ||
          host_same_file(form, wanted[0])) {
        return n;
      }
    }
  }
  return 0;
}

// Writes the items of FS that share the definition `p` defined at `line`
// of the file `file_name` (for --json and --text).
void write_items_of(uint32_t p, int32_t line, const char* file_name) {
  field_key key = key_number(static_cast<int32_t>(p));
  for_each_match(tbl_fs, "ID_D", key, MATCH_EXACT, [=](uint32_t s) {
    char name[TEXT_SIZE] = "";
    dbf_get_field(tbl_fs, "NAME", name, sizeof name);
    if (strcmp(name, PSEUDO_ITEM_NAME) != 0 &&
        (static_cast<uint32_t>(get_number(tbl_fs, "STATUS")) &
         STATUS_DEFINED) != 0) {
      own_case_name(s, name, sizeof name);
      run.exit_status = EXIT_FOUND;
      if (run.opt_json) {
        json_hit hit;
        hit.query = "D";
        hit.name = name;
        hit.fs_record = s;
        hit.file = file_name;
        hit.line = line;
        write_json_hit(hit);
      } else {
        out_printf("%s\t%d", name, static_cast<int>(line));
        write_text_column(file_name, line);
        out_printf("\n");
      }
    }
    return true;
  });
}

// Writes the references to every FS record whose definition is `id_d`.
// False when a link cannot be followed, which ends the whole list.
bool write_references_of(int32_t id_d) {
  return for_each_match(
      tbl_fs, "ID_D", key_number(id_d), MATCH_EXACT,
      [](uint32_t s) { return for_each_reference_to(s, write_reference_at); });
}

// The first item named `name`, in part order, that is no foreign copy:
// its part becomes current and `id_d` is its definition. False when no
// part holds one. In a single database: the first FS record of the name.
bool find_item(char* name, int32_t& id_d) {
  field_key key = key_text(name);
  for (size_t i = 0; i < part_count(); ++i) {
    // The walk stops at the first item that is no foreign copy.
    if (part_may_hold(i, name) && use_part(i) &&
        !for_each_match(tbl_fs, "NAME", key, MATCH_EXACT, [&](uint32_t s) {
          if (!case_fits(s, run.item_spelled, MATCH_EXACT)) {
            return true;
          }
          id_d = get_number(tbl_fs, "ID_D");
          return foreign_definition(id_d);
        })) {
      return true;
    }
  }
  return false;
}

using file_finder = uint32_t (*)(const char* name);

// The record of the first file that `find` finds, in part order, its part
// made current; 0 when no part holds one, or (with `failed` set) when a
// part cannot be opened.
uint32_t find_in_parts(file_finder find, bool& failed) {
  // A set's files index tells which parts hold a file of the name's last
  // component; a record of any other cannot match either way.
  std::vector<char> wanted;
  bool indexed = parts_holding_file(run.item_arg, &wanted);
  for (size_t i = 0; i < part_count(); ++i) {
    if (indexed && wanted[i] == 0) {
      continue;
    }
    if (!use_part(i)) {
      failed = true;
      return 0;
    }
    uint32_t n = find(run.item_arg);
    if (n != 0) {
      return n;
    }
  }
  return 0;
}

// The references to the item of FS record `s` of the current part, whose
// definition is `id_d`, and to the items that share its definition; in a
// set, in every part that holds the item. False when a link cannot be
// followed, which ends the whole list.
bool write_item_references(uint32_t s, int32_t id_d) {
  return for_item_in_every_part(run.item_arg, s, id_d, [](uint32_t, int32_t d) {
    return write_references_of(d);
  });
}

// -A: the references to every item of the name, each definition once, in
// the order of the items; a foreign item is listed with the item it
// stands for.
void write_every_item_references() {
  for (size_t i = 0; i < part_count(); ++i) {
    if (!part_may_hold(i, run.item_arg)) {
      continue;
    }
    if (!use_part(i) || !for_each_item_named(run.item_arg, [](uint32_t s) {
          int32_t id_d = get_number(tbl_fs, "ID_D");
          return foreign_definition(id_d) ||
                 definition_taken_before(run.item_arg, s, id_d) ||
                 write_item_references(s, id_d);
        })) {
      return;
    }
  }
}

}  // namespace

// The references to the first item of the name (in part order, no
// foreign copy) and to the items that share its definition; with -A, the
// same for every item of the name.
void list_cross_references() {
  // A part that holds no item of the name holds no reference to it.
  std::vector<char> which;
  bool indexed = parts_holding_name(run.item_arg, &which);
  if (!use_every_part(indexed ? &which : nullptr)) {
    return;
  }
  if (run.opt_every) {
    write_every_item_references();
    return;
  }
  int32_t id_d = 0;
  if (find_item(run.item_arg, id_d)) {
    write_item_references(tbl_fs->current_record, id_d);
  }
}

void list_contents() {
  bool failed = false;
  uint32_t n = find_in_parts(find_source_file, failed);
  if (n == 0 && !failed) {
    n = find_in_parts(find_source_by_host_path, failed);
  }
  if (n == 0) {
    return;
  }
  // The file's DOS name, as -R would write it, for --json and --text.
  char file_name[FULL_NAME_SIZE] = "";
  if ((run.opt_json || run.opt_text) && dbf_read_record(tbl_ff, n)) {
    build_full_name(file_name, NORMALIZE_LOCATION);
  }
  field_key file = key_number(static_cast<int32_t>(n));
  for_each_match(tbl_fd, "ID_SRC", file, MATCH_EXACT, [&](uint32_t d) {
    write_items_of(d, get_number(tbl_fd, "LINE"), file_name);
    return true;
  });
}
