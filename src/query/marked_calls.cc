// query/marked_calls.cc: the callers and callees lists of a part whose
// references carry call marks (FC, xref/call_marks.h) and whose items
// carry roles (FN.ROLE). Only a reference marked as a call is a call, and
// macros are seen through:
//   -C  a caller that is a macro is replaced by the macro's own callers,
//       at their lines; a macro is never listed as a caller.
//   -c  a function or prototype called, or a function-like macro called,
//       is listed; every macro expanded (one without parameters wherever
//       it is named, one with them where it is called) is followed into
//       its definition, whose calls are calls of the item at the line of
//       its use.
// What a use of a macro must be to call the item through it (see `reach`)
// goes down the chain of macros, to a depth of MACRO_DEPTH. The callers
// list follows each macro once; the callees list follows a macro once from
// each use of the listed item's own (each its own line). Each line is
// written once. On a set of parts
// a macro's definition and its uses may lie in other parts than the item:
// a foreign item stands for the item of every part that refers to it
// (query/item_records.h), and is followed to the part that defines it.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_set>
#include <utility>
#include <vector>

#include "query/call_lists.h"
#include "query/item_records.h"
#include "query/location.h"
#include "query/match_walk.h"
#include "query/own_case.h"
#include "query/parts.h"
#include "table/dbf_search.h"
#include "xref/call_marks.h"
#include "xref/call_tables.h"
#include "xref/db_set.h"
#include "xref/part_layout.h"
#include "xref/spellings.h"

namespace {

// How deep a chain of macros is followed: the item's own reference is at
// depth 0, a use of the macro that holds it at 1, and so on.
constexpr int MACRO_DEPTH = 16;

// The lines a list has written, as "name TAB file TAB line": a set of
// views into blocks that hold the text of each, none moved or freed
// before the list ends.
struct written_lines {
  static constexpr size_t BLOCK = 64 * 1024;
  std::unordered_set<std::string_view> seen;
  std::vector<std::unique_ptr<char[]>> blocks;
  size_t used = 0, capacity = 0;

  // True the first time `key` is added.
  bool add(std::string_view key) {
    if (seen.count(key) != 0) {
      return false;
    }
    if (capacity - used < key.size()) {
      capacity = std::max(BLOCK, key.size());
      blocks.push_back(std::make_unique<char[]>(capacity));
      used = 0;
    }
    char* at = blocks.back().get() + used;
    memcpy(at, key.data(), key.size());
    used += key.size();
    seen.insert(std::string_view(at, key.size()));
    return true;
  }
};

// What one list has done: the macros followed (the part that defines one,
// from 0, and its FS record there) and the lines written.
struct marked_list {
  std::set<std::pair<size_t, uint32_t>> macros;
  // The callees list: the macros followed from the use at hand of the
  // listed item's own (the part, the FS record, and whether it was called).
  std::set<std::tuple<size_t, uint32_t, bool>> expanded;
  written_lines lines;
};

marked_list the_list;

bool is_macro(char role) {
  return role == ROLE_MACRO_ARGS || role == ROLE_MACRO;
}

// Roles that are never called: types, variables, constants, members and
// other items. A function, a prototype, a macro and an item whose role is
// not known may be.
bool never_called(char role) {
  return role == ROLE_TYPE || role == ROLE_VARIABLE || role == ROLE_CONSTANT ||
         role == ROLE_MEMBER || role == ROLE_OTHER;
}

// Writes one line of a list (the item of FS record `s` of the current
// part) unless the list has written it already.
void write_once(const char* name, const char* file, int32_t line, uint32_t s) {
  char key[CALL_TEXT_SIZE + FULL_NAME_SIZE + 16];
  size_t name_length = strnlen(name, CALL_TEXT_SIZE);
  size_t file_length = strnlen(file, FULL_NAME_SIZE);
  char* at = key;
  at = std::copy(name, name + name_length, at);
  *at++ = '\t';
  at = std::copy(file, file + file_length, at);
  *at++ = '\t';
  at = std::to_chars(at, key + sizeof key, static_cast<int>(line)).ptr;
  if (the_list.lines.add(
          std::string_view(key, static_cast<size_t>(at - key)))) {
    write_call(name, file, line, s);
  }
}

// True the first time a list reaches the macro of FS record `s` of part
// `part` within MACRO_DEPTH: it is to be followed then.
bool first_visit(size_t part, uint32_t s, int depth) {
  return depth < MACRO_DEPTH && the_list.macros.insert({part, s}).second;
}

// Makes part `part` and its FE record `e` current again after a walk
// through other records and parts. False when either fails, which ends
// the list.
bool come_back(size_t part, uint32_t e) {
  return use_part(part) && dbf_read_record(tbl_fe, e);
}

// ---- -C ----

// Which uses of an item count as calls of the item listed: for the item
// itself a use marked as a call (CALLED); through a macro whose body ends
// with it (CALL_THROUGH), a use of that macro marked as a call (CALLED
// again); through a macro whose body calls it, every use of the macro
// (ANY); NONE where nothing does.
enum class reach { NONE, CALLED, ANY };

// The reach of the uses of the macro that holds a use marked `mark`, made
// with `r`.
reach through(reach r, char mark) {
  if (r == reach::ANY || mark == CALL_MARK) {
    return reach::ANY;
  }
  return mark == CALL_THROUGH ? reach::CALLED : reach::NONE;
}

bool callers_of(uint32_t s, reach r, int depth);

// Reference `at`, a use of the item (or of a macro through which it is
// called) with reach `r`: its caller written, or the callers of the macro
// that holds it. False when a link cannot be followed.
bool marked_caller(const reference_at& at, reach r, int depth) {
  if (!at.row && !is_reference()) {
    return true;
  }
  uint32_t e = at.e;
  int32_t line = at.row ? at.line : get_number(tbl_fe, "LINE");
  reach use = through(r, db_call_mark(e));
  char built[FULL_NAME_SIZE];
  const char* file = nullptr;
  list_file got = file_of(at, built, &file);
  if (got == list_file::UNREADABLE) {
    return false;
  }
  char caller[CALL_TEXT_SIZE];
  uint32_t s = 0;
  if (use == reach::NONE || got == list_file::NO_FILE ||
      !caller_of(at, &s, caller)) {
    return true;
  }
  char role = db_role(s);
  if (!is_macro(role)) {
    if (use == reach::ANY) {
      write_once(caller, file, line, s);
    }
    return true;
  }
  size_t part = current_part();
  if (!first_visit(part, s, depth)) {
    return true;
  }
  // A macro with a parameter list is expanded only where "(" follows its
  // name: only its uses marked as calls reach into its body.
  if (role == ROLE_MACRO_ARGS && use == reach::ANY) {
    use = reach::CALLED;
  }
  if (!dbf_read_record(tbl_fe, e)) {
    return false;
  }
  int32_t id_d = get_number(tbl_fe, "ID_D");
  char name[CALL_TEXT_SIZE] = "";
  dbf_read_record(tbl_fs, s);
  dbf_get_field(tbl_fs, "NAME", name, sizeof name);
  return for_item_in_every_part(name, s, id_d,
                                [use, depth](uint32_t here, int32_t) {
                                  return callers_of(here, use, depth + 1);
                                }) &&
         come_back(part, e);
}

// The uses of FS record `s` of the current part, with reach `r`.
bool callers_of(uint32_t s, reach r, int depth) {
  return for_each_reference_to(s, [r, depth](const reference_at& at) {
    return marked_caller(at, r, depth);
  });
}

// ---- -c ----

// Where a call was made: the file and line of the listed item's own use
// (of the callee, or of the macro through which it is called).
struct call_site {
  const char* file;
  int32_t line;
};

// The item that FS record `s` of the current part stands for: in a set,
// a foreign item's own record in the part that defines it, that part
// current then; else `s` itself in the current part. False (the current
// part then unknown) when the defining part holds no such item or a link
// cannot be followed.
bool own_item(uint32_t s, uint32_t* own, int32_t* own_id_d) {
  if (!dbf_read_record(tbl_fs, s)) {
    return false;
  }
  char name[CALL_TEXT_SIZE] = "";
  dbf_get_field(tbl_fs, "NAME", name, sizeof name);
  int32_t id_d = get_number(tbl_fs, "ID_D");
  *own = s;
  *own_id_d = id_d;
  if (!foreign_definition(id_d)) {
    return true;
  }
  int32_t holder = -get_number(tbl_ff, "FLAG");  // the part, from 1
  definition_site site;
  if (holder < 1 || static_cast<size_t>(holder) > part_count() ||
      !read_site(id_d, site) || !use_part(static_cast<size_t>(holder) - 1)) {
    return false;
  }
  bool found = false;
  for_each_match(tbl_fs, "NAME", key_text(name), MATCH_EXACT, [&](uint32_t n) {
    int32_t d = get_number(tbl_fs, "ID_D");
    definition_site here;
    found = !foreign_definition(d) && read_site(d, here) &&
            here.line == site.line && strcmp(here.file, site.file) == 0;
    *own = n;
    *own_id_d = d;
    return !found;
  });
  return found;
}

// The role of FS record `s` of the current part; a foreign item without
// one takes that of the item it stands for. The current part stays.
char role_of(uint32_t s) {
  char role = db_role(s);
  if (role != ROLE_UNKNOWN || part_count() == 1) {
    return role;
  }
  size_t part = current_part();
  uint32_t own = 0;
  int32_t id_d = 0;
  if (own_item(s, &own, &id_d)) {
    role = db_role(own);
  }
  use_part(part);
  return role;
}

bool callees_in_macro(const call_site& at, uint32_t s, bool called, int depth);

// The current FE record, a reference in the listed definition or in a
// macro followed from it: `counts` when it is a call at `at`. Its item
// is written when it is called and may be, and followed when it is a
// macro. False when a link cannot be followed.
bool marked_callee(const call_site& at, bool counts, int depth) {
  uint32_t e = tbl_fe->current_record;
  uint32_t s = static_cast<uint32_t>(get_number(tbl_fe, "ID_S"));
  if (!dbf_read_record(tbl_fs, s)) {
    return false;
  }
  char callee[CALL_TEXT_SIZE] = "";
  dbf_get_field(tbl_fs, "NAME", callee, sizeof callee);
  if (strcmp(callee, PSEUDO_ITEM_NAME) == 0) {
    return true;
  }
  own_case_name(s, callee, sizeof callee);
  size_t part = current_part();
  char role = role_of(s);
  if (!come_back(part, e)) {
    return false;
  }
  if (counts && !never_called(role) && role != ROLE_MACRO) {
    write_once(callee, at.file, at.line, s);
  }
  // A macro without parameters is expanded wherever it is named, one with
  // them only where it is called.
  bool expanded = role == ROLE_MACRO || (role == ROLE_MACRO_ARGS && counts);
  return !expanded ||
         (callees_in_macro(at, s, counts, depth) && come_back(part, e));
}

// The references in the definition of the macro of FS record `s` of the
// current part, used at `at` (as a call when `called`), as calls of the
// listed item at `at`: a reference marked as a call, and the name that
// ends the macro's body when the macro was called.
bool callees_in_macro(const call_site& at, uint32_t s, bool called, int depth) {
  uint32_t own = 0;
  int32_t id_d = 0;
  if (!own_item(s, &own, &id_d)) {
    return true;
  }
  // Every use of a macro expands it, at its own line: a macro is followed
  // again at each use of the listed item's own, once at each (what it
  // gives there is written at that line however often it is reached).
  if (depth >= MACRO_DEPTH ||
      !the_list.expanded.insert({current_part(), own, called}).second) {
    return true;
  }
  return for_each_match(
      tbl_fe, "ID_D", key_number(id_d), MATCH_EXACT, [&](uint32_t e) {
        if (!is_reference()) {
          return true;
        }
        char mark = db_call_mark(e);
        bool counts = mark == CALL_MARK || (mark == CALL_THROUGH && called);
        return marked_callee(at, counts, depth + 1);
      });
}

}  // namespace

void marked_calls_begin() { the_list = marked_list{}; }

bool write_marked_callers_of(uint32_t s) {
  return callers_of(s, reach::CALLED, 0);
}

bool write_marked_callees_of(int32_t id_d) {
  return for_each_reference_in(id_d, [](const char* file, uint32_t e) {
    call_site at{file, get_number(tbl_fe, "LINE")};
    the_list.expanded.clear();
    return marked_callee(at, db_call_mark(e) == CALL_MARK, 0);
  });
}
