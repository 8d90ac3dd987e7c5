// query/call_lists.cc: the callers list (-C, every call of an item, with
// the item in whose definition it stands) and the callees list (-c, every
// reference that lies in an item's definition, with the item it names).
// Both follow the link of each FE record to the FD record in which the
// reference lies (FE.ID_D): the definition of the enclosing item (a
// function, or a macro or type whose lines hold it), or an entry of the
// file that no item points at for a use outside every definition, which
// is no call. A part with call marks is listed by marked_calls.cc (calls
// only, macros seen through); one without them here, every reference. On
// a set of parts both answer as one database of every part would. The
// callers of a part with the index's reference rows are read from them
// (query/reference_rows.h), the same list without a record of FE, FD or
// FS per reference.
#include "query/call_lists.h"

#include <charconv>
#include <cstring>
#include <string>

#include "output/out_channel.h"
#include "query/item_kind.h"
#include "query/item_records.h"
#include "query/json_hits.h"
#include "query/location.h"
#include "query/match_walk.h"
#include "query/own_case.h"
#include "query/parts.h"
#include "query/queries.h"
#include "query/source_text.h"
#include "run/run_state.h"
#include "table/dbf_search.h"
#include "xref/call_tables.h"
#include "xref/db_set.h"

bool build_call_file_name(char* file) {
  return !build_full_name(file, NORMALIZE_LOCATION).absent;
}

void write_call(const char* name, const char* file, int32_t line, uint32_t s) {
  char kind[KIND_COLUMN_SIZE];
  kind_column(s, kind);
  if (run.opt_json) {
    json_hit hit;
    // Of -C and -c the first runs (run_query).
    hit.query = run.opt_callers ? "C" : "c";
    hit.item = json_item_asked();
    hit.name_key = run.opt_callers ? "caller" : "callee";
    hit.name = name;
    hit.fs_record = s;
    hit.file = file;
    hit.line = line;
    write_json_hit(hit);
  } else {
    // Written as they stand: a long list writes many lines.
    std::string text = name;
    text += '\t';
    text += shown_file_name(file);
    text += '\t';
    char number[16];
    text.append(number, std::to_chars(number, number + sizeof number,
                                      static_cast<int>(line))
                            .ptr);
    text += kind;
    out_write(text.data(), text.size());
    write_text_column(file, line);
    out_write("\n", 1);
  }
  raise_exit_status(EXIT_FOUND);
}

bool is_reference() {
  char type[CALL_TEXT_SIZE] = "";
  dbf_get_field(tbl_fe, "TYPE", type, sizeof type);
  return type[0] == 'E';
}

bool read_definition_file(int32_t id_d) {
  return dbf_read_record(tbl_fd, static_cast<uint32_t>(id_d)) &&
         dbf_read_record(tbl_ff,
                         static_cast<uint32_t>(get_number(tbl_fd, "ID_SRC")));
}

bool for_each_reference_in(
    int32_t id_d,
    const std::function<bool(const char*, uint32_t)>& on_reference) {
  bool file_read = false;
  bool file_listed = false;
  bool failed = false;
  char file[FULL_NAME_SIZE];
  for_each_match(tbl_fe, "ID_D", key_number(id_d), MATCH_EXACT,
                 [&](uint32_t e) {
                   if (!is_reference()) {
                     return true;
                   }
                   if (!file_read) {
                     if (!read_definition_file(id_d)) {
                       failed = true;
                       return false;
                     }
                     file_read = true;
                     file_listed = build_call_file_name(file);
                   }
                   if (!file_listed) {
                     return false;  // a source that is no file: nothing to list
                   }
                   failed = !on_reference(file, e);
                   return !failed;
                 });
  return !failed;
}

bool caller_of(const reference_at& r, uint32_t* s, char* name) {
  if (!r.row) {
    return item_of_definition(get_number(tbl_fe, "ID_D"), s, name);
  }
  if (r.caller == 0) {
    return false;
  }
  name[0] = '\0';
  const char* held = nullptr;
  size_t length = 0;
  bool known = ix_caller_name(tbl_ix, r.caller, &held, &length) &&
               length < CALL_TEXT_SIZE;
  if (known) {
    memcpy(name, held, length);
    name[length] = '\0';
  }
  if ((known || (dbf_read_record(tbl_fs, r.caller) &&
                 dbf_get_field(tbl_fs, "NAME", name, CALL_TEXT_SIZE))) &&
      strcmp(name, PSEUDO_ITEM_NAME) != 0) {
    own_case_name(r.caller, name, CALL_TEXT_SIZE);
    *s = r.caller;
    return true;
  }
  // The first item of the definition is the pseudo one: the walk decides.
  return dbf_read_record(tbl_fe, r.e) &&
         item_of_definition(get_number(tbl_fe, "ID_D"), s, name);
}

list_file file_of(const reference_at& r, char* built, const char** file) {
  if (r.row) {
    return list_file_name(r.ff, file);
  }
  if (!read_definition_file(get_number(tbl_fe, "ID_D"))) {
    return list_file::UNREADABLE;
  }
  *file = built;
  return build_call_file_name(built) ? list_file::LISTED : list_file::NO_FILE;
}

bool item_of_definition(int32_t id_d, uint32_t* s, char* name) {
  // The walk stops at the first item that is not the pseudo one.
  return !for_each_match(tbl_fs, "ID_D", key_number(id_d), MATCH_EXACT,
                         [s, name](uint32_t n) {
                           name[0] = '\0';
                           dbf_get_field(tbl_fs, "NAME", name, CALL_TEXT_SIZE);
                           if (strcmp(name, PSEUDO_ITEM_NAME) == 0) {
                             return true;
                           }
                           own_case_name(n, name, CALL_TEXT_SIZE);
                           *s = n;
                           return false;
                         });
}

namespace {

// Writes reference `r` as a call when it lies in the definition of an
// item. False when its FD or FF record cannot be read, which ends the
// list.
bool write_caller(const reference_at& r) {
  if (!r.row && !is_reference()) {
    return true;
  }
  char built[FULL_NAME_SIZE];
  const char* file = nullptr;
  list_file got = file_of(r, built, &file);
  char caller[CALL_TEXT_SIZE];
  uint32_t s = 0;
  if (got == list_file::LISTED && caller_of(r, &s, caller)) {
    write_call(caller, file, r.row ? r.line : get_number(tbl_fe, "LINE"), s);
  }
  return got != list_file::UNREADABLE;
}

// The references that lie in FD record `id_d`, the definition of an item
// of the name. False when a link cannot be followed, which ends the list.
bool write_callees_of(int32_t id_d) {
  return for_each_reference_in(id_d, [](const char* file, uint32_t) {
    if (!dbf_read_record(tbl_fs,
                         static_cast<uint32_t>(get_number(tbl_fe, "ID_S")))) {
      return false;
    }
    char callee[CALL_TEXT_SIZE] = "";
    dbf_get_field(tbl_fs, "NAME", callee, sizeof callee);
    if (strcmp(callee, PSEUDO_ITEM_NAME) != 0) {
      own_case_name(tbl_fs->current_record, callee, sizeof callee);
      write_call(callee, file, get_number(tbl_fe, "LINE"),
                 tbl_fs->current_record);
    }
    return true;
  });
}

// The calls of FS record `s` of the current part: every reference to it
// in the definition of an item where the part has no call marks. False
// when a link cannot be followed, which ends the list.
bool write_callers_of(uint32_t s) {
  if (tbl_fc != nullptr) {
    return write_marked_callers_of(s);
  }
  return for_each_reference_to(s, write_caller);
}

// The callees in FD record `id_d`: every reference where the part has no
// call marks.
bool write_callees_in(int32_t id_d) {
  return tbl_fc != nullptr ? write_marked_callees_of(id_d)
                           : write_callees_of(id_d);
}

}  // namespace

// In a set the items of the name are taken in part order; the calls of
// one lie in every part that refers to it, where a foreign item stands
// for it, and are listed in part order.
void list_callers() {
  marked_calls_begin();
  std::vector<char> which;
  bool indexed = parts_holding_name(run.item_arg, &which);
  if (!use_every_part(indexed ? &which : nullptr)) {
    return;
  }
  for (size_t i = 0; i < part_count(); ++i) {
    if (indexed && which[i] == 0) {
      continue;  // it holds no item of the name
    }
    if (!use_part(i) || !for_each_item_named(run.item_arg, [](uint32_t s) {
          int32_t id_d = get_number(tbl_fs, "ID_D");
          return foreign_definition(id_d) ||
                 for_item_in_every_part(run.item_arg, s, id_d,
                                        [](uint32_t here, int32_t) {
                                          return write_callers_of(here);
                                        });
        })) {
      return;
    }
  }
}

// In a set the references that lie in a definition are all in the part
// that defines the item (a foreign item's definition has none), so each
// part lists its own items of the name.
void list_callees() {
  marked_calls_begin();
  std::vector<char> which;
  bool indexed = parts_holding_name(run.item_arg, &which);
  if (!use_every_part(indexed ? &which : nullptr)) {
    return;
  }
  for (size_t i = 0; i < part_count(); ++i) {
    if (indexed && which[i] == 0) {
      continue;  // it holds no item of the name
    }
    if (!use_part(i) || !for_each_item_named(run.item_arg, [](uint32_t s) {
          int32_t id_d = get_number(tbl_fs, "ID_D");
          return foreign_definition(id_d) ||
                 definition_taken_before(run.item_arg, s, id_d) ||
                 write_callees_in(id_d);
        })) {
      return;
    }
  }
}
