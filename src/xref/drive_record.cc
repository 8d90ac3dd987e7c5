// xref/drive_record.cc: the drive record's text written and read.
#include "xref/drive_record.h"

#include <utility>

#include "xref/db_set.h"

namespace {

// Converts a drive_map to the record's text and back. drive_record_read loads the file and passes
// its text to drive_map_of_record, which checks the head and hands each later non-empty line to
// record_line. Both directions split at this one character, so a CR stays part of its line and
// spoils the head.
constexpr char RECORD_LINE_END = '\n';

bool is_ascii_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

int drive_index(char letter) {
  return (letter >= 'a' ? letter - 'a' : letter - 'A');
}

// One "LETTER=DIR" line of a record (without its newline) into `drives`.
// False when it is none, or names a mapped letter again.
bool record_line(const std::string& line, drive_map* drives,
                 bool* letter_seen) {
  // The size test comes first so that both indexes are valid; "C=" has two characters and is
  // refused.
  if (line.size() < 3 || !is_ascii_letter(line[0]) || line[1] != '=') {
    return false;
  }
  int d = drive_index(line[0]);
  // Case is folded by drive_index: "C=/a" and then "c=/b" both give 2, so the second line fails.
  if (letter_seen[d]) {
    return false;
  }
  // Marked before the path is judged, so a relative folder still uses up its letter.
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
  // Collects the lines apart from `drives`, which is replaced whole at the end; letters the record
  // doesn't name end up empty.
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
    // Without a last newline this is one past the size, which still ends the loop.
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

small_file drive_record_read(char* base, char* path, drive_map* drives) {
  db_table_path_of(base, path, DR_DEFAULT_NAME, DR_SUFFIX);
  std::string text;
  small_file read = host_read_small_file(path, DRIVE_RECORD_LIMIT, &text);
  if (read == small_file::READ && !drive_map_of_record(text, drives)) {
    return small_file::REFUSED;
  }
  return read;
}
