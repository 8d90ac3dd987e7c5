// platform/drive_map.cc: the drive mappings of MOLKDRIVES, the drives of
// the run, and the split of a DOS
// name into a mapped directory and the part to look up below it. Pure
// text work; the directory lookups are in host_path_posix.cc.
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/platform.h"

namespace {

constexpr char DRIVE_SEPARATOR = ';';  // between two entries of MOLKDRIVES
constexpr const char* DRIVES_VARIABLE = "MOLKDRIVES";

bool is_ascii_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

int drive_index(char letter) {
  return (letter >= 'a' ? letter - 'a' : letter - 'A');
}

void note_unreadable(const char* entry, size_t len, drive_map* drives) {
  std::string text(entry, len);
  for (const std::string& seen : drives->unreadable) {
    if (seen == text) {
      return;
    }
  }
  drives->unreadable.push_back(std::move(text));
}

// One "LETTER=DIR" entry of `len` bytes.
void parse_entry(const char* entry, size_t len, drive_map* drives) {
  if (len == 0) {
    return;
  }
  if (len < 3 || !is_ascii_letter(entry[0]) || entry[1] != '=') {
    note_unreadable(entry, len, drives);
    return;
  }
  std::string& dir = drives->dir[drive_index(entry[0])];
  if (dir.empty()) {
    dir.assign(entry + 2, len - 2);
  }
}

// The drives of the run, while `run_scope` is not 0 (one of the caches
// that run/caches.h lists).
drive_map run_drives;
uint32_t run_scope = 0;
uint32_t last_scope = 0;

}  // namespace

void host_drives_use(const drive_map& drives) {
  run_drives = drives;
  run_scope = ++last_scope;
  if (run_scope == 0) {
    run_scope = ++last_scope;  // 0 is no scope
  }
}

void host_drives_end() {
  run_drives = drive_map{};
  run_scope = 0;
}

const drive_map& host_drives_now(drive_map* scratch, uint32_t* scope) {
  *scope = run_scope;
  if (run_scope != 0) {
    return run_drives;
  }
  *scratch = drive_map_of_environment();
  return *scratch;
}

drive_map drive_map_parse(const char* text) {
  drive_map drives;
  if (text == nullptr) {
    return drives;
  }
  while (*text != '\0') {
    const char* end = strchr(text, DRIVE_SEPARATOR);
    size_t len =
        end != nullptr ? static_cast<size_t>(end - text) : strlen(text);
    parse_entry(text, len, &drives);
    text += len;
    if (*text == DRIVE_SEPARATOR) {
      ++text;
    }
  }
  return drives;
}

drive_map drive_map_of_environment() {
  return drive_map_parse(getenv(DRIVES_VARIABLE));
}

bool dos_name_split(const drive_map& drives, const char* dos_name,
                    host_name_parts* parts) {
  std::string dir;
  const char* rest = dos_name;
  if (is_ascii_letter(dos_name[0]) && dos_name[1] == ':') {
    dir = drives.dir[drive_index(dos_name[0])];
    if (dir.empty()) {
      return false;
    }
    rest = dos_name + 2;
    while (*rest == '\\' || *rest == '/') {
      ++rest;
    }
  } else if (dos_name[0] == ':') {
    rest = dos_name + 1;
  }
  parts->dir = dir;
  parts->rest = rest;
  for (char& c : parts->rest) {
    if (c == '\\') {
      c = '/';
    }
  }
  return true;
}
