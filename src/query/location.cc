// query/location.cc: locations of source files: DRIVE, PATH and FNAME of
// an FF record, the helpers that read them, and the file name that is
// shown for them.
#include "query/location.h"

#include <cstring>
#include <string>

#include "editor/drive_hint.h"
#include "platform/platform.h"
#include "run/caches.h"
#include "run/run_state.h"
#include "xref/db_set.h"

namespace {

// The location of the current FF record into `location` (LOCATION_SIZE
// bytes); not normalised.
void build_location(char* location) {
  char drive[DRIVE_SIZE] = "";
  char path[PATH_SIZE] = "";
  dbf_get_field(tbl_ff, "DRIVE", drive, sizeof drive);
  dbf_get_field(tbl_ff, "PATH", path, sizeof path);
  if (strcmp(path, NO_SOURCE_PATH) == 0) {
    memcpy(location, path, strlen(path) + 1);
  } else {
    // DRIVE has 1 character and PATH 255 in the checked layout, so this
    // always fits; the bound only guards the buffer.
    size_t d = strlen(drive);
    size_t p = strnlen(path, LOCATION_SIZE - 2 - d);
    memcpy(location, drive, d);
    location[d] = ':';
    memcpy(location + d + 1, path, p);
    location[d + 1 + p] = '\0';
  }
}

}  // namespace

void normalize_location(char* text) {
  // One pass with a read and a write position: a separator that follows a
  // separator already written is dropped.
  char* w = text;
  for (const char* r = text; *r != '\0'; ++r) {
    char c = *r == '/' ? '\\' : *r;
    if (c == '\\' && w != text && w[-1] == '\\') {
      continue;
    }
    *w++ = c;
  }
  *w = '\0';
}

void read_fname(char* fname) {
  fname[0] = '\0';
  dbf_get_field(tbl_ff, "FNAME", fname, FNAME_SIZE);
}

full_name_parts build_full_name(char* full_name, full_name_form form) {
  full_name_parts parts{};
  build_location(full_name);
  parts.absent = location_absent(full_name);
  if (form == NORMALIZE_LOCATION) {
    normalize_location(full_name);
  }
  // The location holds at most LOCATION_SIZE - 1 characters, so FNAME_SIZE
  // bytes are left for FNAME, read in place.
  char* fname = full_name + strlen(full_name);
  read_fname(fname);
  parts.fname_empty = fname[0] == '\0';
  if (form == NORMALIZE_WHOLE) {
    normalize_location(full_name);
  }
  return parts;
}

int32_t get_number(dbf_table* t, const char* field) {
  int32_t value = 0;
  dbf_get_field(t, field, &value, sizeof value);
  return value;
}

const char* shown_file_name(const char* full_name) {
  if (!run.opt_host_names ||
      strncmp(full_name, NO_SOURCE_PATH, strlen(NO_SOURCE_PATH)) == 0) {
    return full_name;
  }
  // A list names a few files many times, and each name is found on the
  // disk component by component: the names found are kept for the run (no
  // run changes its folder or its drives).
  shown_names_cache& kept = caches.shown_names;
  if (kept.run_serial != run.serial) {
    kept.found.clear();
    kept.run_serial = run.serial;
  }
  auto& found = kept.found;
  auto it = found.find(std::string_view(full_name));
  if (it == found.end()) {
    it = found.try_emplace(full_name).first;
    std::string shown;
    if (host_shown_name_of(full_name, &shown)) {
      it->second = std::move(shown);
    } else {
      note_unmapped_name(full_name);
    }
  }
  if (!it->second) {
    return full_name;  // an unmapped drive
  }
  return it->second->c_str();
}
