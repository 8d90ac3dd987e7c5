// xref/set_file.cc: the set file's name from a base, its lines read and
// written, and the lines of its indexes.
#include "xref/set_file.h"

#include <cstdio>
#include <cstring>

#include "platform/ascii_case.h"
#include "xref/db_set.h"

namespace {

// Works out the set file's name and the paths its lines lead to, and reads and writes its text.
// set_parse and set_text have to agree on the order of the lines: head, options, parts, END. A
// part line that set_parse returns is still as written, and set_part_base turns it into a usable
// base. The index writer stands apart and depends on the order in which names are added.
bool is_separator(char c) { return c == '/' || c == '\\'; }

// The decimal number of `text`, which holds digits only; false for none,
// another character or a value above SET_PARTS_MAX.
bool parse_count(const std::string& text, size_t* count) {
  if (text.empty()) {
    return false;
  }
  size_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') {
      return false;
    }
    n = n * 10 + static_cast<size_t>(c - '0');
    // Testing after every digit keeps n at 9999 or less before the next multiplication, so a long
    // run of digits cannot overflow. "10000" is refused at its fifth digit.
    if (n > SET_PARTS_MAX) {
      return false;
    }
  }
  *count = n;
  return true;
}

// The lines of `text`, without their LF and a CR before it. False when
// the last line has no LF.
bool split_lines(const char* text, size_t size, std::vector<std::string>* out) {
  size_t start = 0;
  for (size_t i = 0; i < size; ++i) {
    if (text[i] != '\n') {
      continue;
    }
    // The test of `i > start` keeps an empty line from looking at a byte before its own start.
    size_t end = i > start && text[i - 1] == '\r' ? i - 1 : i;
    out->emplace_back(text + start, end - start);
    start = i + 1;
  }
  // This also holds for empty text, which gives no lines; set_parse turns that away by its minimum
  // of three.
  return start == size;
}

}  // namespace

std::string set_line_path(const char* set_path, const std::string& line) {
  bool absolute = !line.empty() && (is_separator(line[0]) ||
                                    (line.size() >= 2 && line[1] == ':'));
  size_t folder_length = 0;  // the set file's folder, with its separator
  // The last separator wins: "C:\DB\QAR.SET" gives a length of 6, so "P1/" becomes "C:\DB\P1/".
  // For an absolute line the loop does not run and the length stays 0, which leaves the line as it
  // is.
  for (size_t i = 0; !absolute && set_path[i] != '\0'; ++i) {
    if (is_separator(set_path[i])) {
      folder_length = i + 1;
    } else if (i == 1 && set_path[i] == ':') {
      folder_length = 2;  // a drive's current folder
    }
  }
  return std::string(set_path, folder_length) + line;
}

void db_set_file_of(char* base, char* dest) {
  char drive[SPLIT_DRIVE_SIZE] = "";
  char dir[SPLIT_PART_SIZE] = "";
  char name[SPLIT_PART_SIZE] = "";
  char ext[SPLIT_PART_SIZE] = "";
  if (base != nullptr) {
    split_path(base, drive, dir, name, ext);
  }
  if (name[0] == '\0') {
    snprintf(dest, SET_PATH_SIZE, "%s", SET_DEFAULT_NAME);
    return;
  }
  // A matching extension is kept in its own letter case, so "qar.set" stays so, while "QAR.DBF"
  // becomes "QAR.SET".
  const char* extension =
      ascii_same_ignoring_case(ext, SET_EXTENSION) ? ext : SET_EXTENSION;
  snprintf(dest, SET_PATH_SIZE, "%s%s%s%s", drive, dir, name, extension);
}

std::string set_file_name(const std::string& base) {
  // A base that ends in a separator names the folder: QAR in it, as for
  // the tables (table_file_name).
  std::string named = base;
  if (!named.empty() && (named.back() == '/' || named.back() == '\\')) {
    named += SET_DEFAULT_BASE_NAME;
  }
  // db_set_file_of changes its argument, so it gets a writable copy ended by a NUL. "DB/" arrives
  // there as "DB/QAR" and comes back as "DB/QAR.SET".
  std::vector<char> b(named.begin(), named.end());
  b.push_back('\0');
  char dest[SET_PATH_SIZE];
  db_set_file_of(named.empty() ? nullptr : b.data(), dest);
  return dest;
}

bool set_parse(const char* text, size_t size, std::vector<std::string>* lines,
               set_options* options) {
  std::vector<std::string> all;
  if (size > SET_FILE_MAX || memchr(text, '\0', size) != nullptr ||
      !split_lines(text, size, &all) || all.size() < 3 ||
      all.front() != SET_HEAD_LINE) {
    return false;
  }
  set_options found;
  size_t first_part = 1;
  // Each option is tried once, in this order. One that is out of order, repeated or has nothing
  // after its keyword is not skipped, and so fails below as a line that is not a PART.
  if (first_part < all.size() && all[first_part] == SET_SORTED_LINE) {
    found.sorted = true;
    ++first_part;
  }
  size_t names_length = strlen(SET_NAMES_KEYWORD);
  if (first_part < all.size() && all[first_part].size() > names_length &&
      all[first_part].compare(0, names_length, SET_NAMES_KEYWORD) == 0) {
    found.names = all[first_part].substr(names_length);
    ++first_part;
  }
  size_t files_length = strlen(SET_FILES_KEYWORD);
  if (first_part < all.size() && all[first_part].size() > files_length &&
      all[first_part].compare(0, files_length, SET_FILES_KEYWORD) == 0) {
    found.files = all[first_part].substr(files_length);
    ++first_part;
  }
  if (all.size() < first_part + 2) {
    return false;
  }
  // The head, the options and END are taken off: five lines with SORTED among them leave 5 - 1 - 2
  // = 2 parts, which "END 2" must match. As parse_count stops at SET_PARTS_MAX, this match also
  // limits the parts.
  size_t parts = all.size() - 1 - first_part;
  const std::string& end = all.back();
  size_t count = 0;
  size_t end_length = strlen(SET_END_KEYWORD);
  if (end.compare(0, end_length, SET_END_KEYWORD) != 0 ||
      !parse_count(end.substr(end_length), &count) || count != parts) {
    return false;
  }
  size_t part_length = strlen(SET_PART_KEYWORD);
  for (size_t i = first_part; i < first_part + parts; ++i) {
    const std::string& line = all[i];
    if (line.size() <= part_length ||
        line.compare(0, part_length, SET_PART_KEYWORD) != 0) {
      return false;
    }
    // Lines are appended to what the caller passed in, and those before a bad line stay there when
    // false is returned. `options` is set only once all lines have passed.
    lines->push_back(line.substr(part_length));
  }
  if (options != nullptr) {
    *options = std::move(found);
  }
  return true;
}

bool set_part_base(const char* set_path, const std::string& line,
                   std::string* base) {
  if (line.empty()) {
    return false;
  }
  std::string joined = set_line_path(set_path, line);
  if (is_separator(joined.back())) {
    joined += SET_DEFAULT_BASE_NAME;
  }
  // The length is measured after the folder and QAR have been added; on false `base` is left
  // unchanged.
  if (joined.size() > SET_BASE_MAX) {
    return false;
  }
  *base = std::move(joined);
  return true;
}

std::string set_text(const set_options& options,
                     const std::vector<std::string>& bases) {
  std::string text = std::string(SET_HEAD_LINE) + "\n";
  if (options.sorted) {
    text += std::string(SET_SORTED_LINE) + "\n";
  }
  if (!options.names.empty()) {
    text += SET_NAMES_KEYWORD + options.names + "\n";
  }
  if (!options.files.empty()) {
    text += SET_FILES_KEYWORD + options.files + "\n";
  }
  for (const std::string& base : bases) {
    text += SET_PART_KEYWORD + base + "\n";
  }
  text += SET_END_KEYWORD + std::to_string(bases.size()) + "\n";
  return text;
}

void set_index_writer::add(std::string_view name, uint32_t part) {
  // Only the previous name and part are compared, so a name that came back later would get a
  // second line. `any_` lets an empty first name differ from the initial `last_`. Adding A 1, A 1,
  // A 3, B 2 gives "A\t1,3\nB\t2\n".
  if (!any_ || name != last_) {
    if (any_) {
      out_ += '\n';
    }
    out_ += name;
    out_ += '\t';
    out_ += std::to_string(part);
    last_.assign(name);
    any_ = true;
  } else if (part != last_part_) {
    out_ += ',';
    out_ += std::to_string(part);
  }
  last_part_ = part;
}

std::string set_index_writer::finish() {
  // A line's LF is written when the next name arrives, so the last line gets its own here. With no
  // names the head stands alone.
  if (any_) {
    out_ += '\n';
  }
  return std::move(out_);
}
