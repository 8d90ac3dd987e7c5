// query/xref_lists.cc: the cross-reference list (every reference to one
// item, -R; with -A, to every item of the name) and the contents list
// (every item defined in one source file, -D), which follow the
// record-number links between the four tables.
#include <cstdio>
#include <cstring>

#include "output/out_channel.h"
#include "query/item_records.h"
#include "query/location.h"
#include "query/queries.h"
#include "run/run_state.h"
#include "table/db_set.h"
#include "table/dbf_search.h"

namespace {

constexpr size_t TEXT_SIZE = 300;         // NAME and TYPE
constexpr uint32_t STATUS_DEFINED = 0x1;  // bit 0: listed by the contents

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
  char location[LOCATION_SIZE];
  char fname[FNAME_SIZE];
  build_location(location);
  read_fname(fname);
  if (location_absent(location)) {
    return true;
  }
  int32_t line = get_number(tbl_fe, "LINE");
  normalize_location(location);
  out_printf("%s%s\t%u\n", location, fname,
             static_cast<unsigned>(static_cast<uint16_t>(line)));
  run.exit_status = EXIT_FOUND;
  return true;
}

bool same_ignoring_ascii_case(const char* a, const char* b) {
  auto fold = [](unsigned char c) {
    return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
  };
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    if (fold(static_cast<unsigned char>(*a)) !=
        fold(static_cast<unsigned char>(*b))) {
      return false;
    }
  }
  return *a == *b;
}

// The number of the first FF record whose file name equals `name` without
// regard to letter case, or 0.
uint32_t find_source_file(const char* name) {
  char location[LOCATION_SIZE];
  char fname[FNAME_SIZE];
  char file_name[FULL_NAME_SIZE];
  size_t name_length = strlen(name);
  for (uint32_t n = 1; dbf_read_record(tbl_ff, n); ++n) {
    read_fname(fname);
    // The file name ends in FNAME as stored: a record whose FNAME does not
    // end `name` cannot match, and its location need not be built.
    size_t fname_length = strlen(fname);
    if (fname_length > name_length ||
        !same_ignoring_ascii_case(name + name_length - fname_length, fname)) {
      continue;
    }
    build_location(location);
    normalize_location(location);
    snprintf(file_name, sizeof file_name, "%s%s", location, fname);
    if (same_ignoring_ascii_case(name, file_name)) {
      return n;
    }
  }
  return 0;
}

// Writes the items of FS that share the definition `p` defined at `line`.
void write_items_of(uint32_t p, int32_t line) {
  field_key key = key_number(static_cast<int32_t>(p));
  if (!dbf_find_first(tbl_fs, "ID_D", key, MATCH_EXACT)) {
    return;
  }
  do {
    char name[TEXT_SIZE] = "";
    dbf_get_field(tbl_fs, "NAME", name, sizeof name);
    if (strcmp(name, PSEUDO_ITEM_NAME) == 0) {
      continue;
    }
    if (static_cast<uint32_t>(get_number(tbl_fs, "STATUS")) & STATUS_DEFINED) {
      run.exit_status = EXIT_FOUND;
      out_printf("%s\t%u\n", name,
                 static_cast<unsigned>(static_cast<uint16_t>(line)));
    }
  } while (dbf_find_next(tbl_fs, "ID_D", key, MATCH_EXACT));
}

// Writes the references to every FS record whose definition is `id_d`.
// False when a link cannot be followed, which ends the list.
bool write_references_of(int32_t id_d) {
  field_key definition = key_number(id_d);
  if (!dbf_find_first(tbl_fs, "ID_D", definition, MATCH_EXACT)) {
    return true;
  }
  do {
    field_key item = key_number(static_cast<int32_t>(tbl_fs->current_record));
    if (dbf_find_first(tbl_fe, "ID_S", item, MATCH_EXACT)) {
      do {
        if (!write_reference()) {
          return false;
        }
      } while (dbf_find_next(tbl_fe, "ID_S", item, MATCH_EXACT));
    }
  } while (dbf_find_next(tbl_fs, "ID_D", definition, MATCH_EXACT));
  return true;
}

}  // namespace

// The references to the first item of the name and to the items that
// share its definition; with -A, the same for every item of the name, each
// definition once.
void list_cross_references() {
  if (run.opt_every) {
    for_each_item_named(run.item_arg, [](uint32_t s) {
      int32_t id_d = get_number(tbl_fs, "ID_D");
      return definition_taken_before(run.item_arg, s, id_d) ||
             write_references_of(id_d);
    });
    return;
  }
  if (!dbf_find_first(tbl_fs, "NAME", key_text(run.item_arg), MATCH_EXACT)) {
    return;
  }
  write_references_of(get_number(tbl_fs, "ID_D"));
}

void list_contents() {
  uint32_t n = find_source_file(run.item_arg);
  if (n == 0) {
    return;
  }
  field_key file = key_number(static_cast<int32_t>(n));
  if (!dbf_find_first(tbl_fd, "ID_SRC", file, MATCH_EXACT)) {
    return;
  }
  do {
    write_items_of(tbl_fd->current_record, get_number(tbl_fd, "LINE"));
  } while (dbf_find_next(tbl_fd, "ID_SRC", file, MATCH_EXACT));
}
