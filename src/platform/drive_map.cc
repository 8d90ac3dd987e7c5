// platform/drive_map.cc: the drive mappings of MOLKDRIVES and of the drive
// record beside a database, the drives of the run, and the split of a DOS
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

constexpr char RECORD_LINE_END = '\n';

// The drives of the run, while `run_scope` is not 0 (one of the caches
// that run/caches.h lists).
drive_map run_drives;
uint32_t run_scope = 0;
uint32_t last_scope = 0;

// One "LETTER=DIR" line of a record (without its newline) into `drives`.
// False when it is none, or names a mapped letter again.
bool record_line(const std::string& line, drive_map* drives,
                 bool* letter_seen) {
  if (line.size() < 3 || !is_ascii_letter(line[0]) || line[1] != '=') {
    return false;
  }
  int d = drive_index(line[0]);
  if (letter_seen[d]) {
    return false;
  }
  letter_seen[d] = true;
  std::string dir = line.substr(2);
  if (host_path_is_absolute(dir)) {
    drives->dir[d] = std::move(dir);
  }
  return true;
}

}  // namespace

std::string drive_record_text(const drive_map& drives, std::string* left_out) {
  std::string text = std::string(DRIVE_RECORD_HEAD) + RECORD_LINE_END;
  for (int d = 0; d < 26; ++d) {
    const std::string& dir = drives.dir[d];
    char letter = static_cast<char>('A' + d);
    if (dir.empty()) {
      continue;
    }
    if (dir.find(RECORD_LINE_END) != std::string::npos) {
      *left_out += letter;
      continue;
    }
    text += std::string(1, letter) + "=" + dir + RECORD_LINE_END;
  }
  return text;
}

bool drive_map_of_record(const std::string& text, drive_map* drives) {
  drive_map read;
  bool letter_seen[26] = {};
  size_t at = 0;
  bool first = true;
  while (at < text.size()) {
    size_t end = text.find(RECORD_LINE_END, at);
    if (end == std::string::npos) {
      end = text.size();
    }
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (first) {
      if (line != DRIVE_RECORD_HEAD) {
        return false;
      }
      first = false;
    } else if (!line.empty() && !record_line(line, &read, letter_seen)) {
      return false;
    }
  }
  if (first) {
    return false;  // no first line
  }
  *drives = std::move(read);
  return true;
}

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
