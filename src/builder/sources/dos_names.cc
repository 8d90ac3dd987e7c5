// builder/sources/dos_names.cc: host paths to DOS names, the table file names
// of a database base, and the settings that molk needs for both.
#include "builder/sources/dos_names.h"

#include <cctype>
#include <filesystem>
#include <vector>

#include "platform/ascii_case.h"
#include "platform/platform.h"
#include "xref/db_set.h"
#include "xref/drive_record.h"

namespace molkdb {

namespace {

// Both slashes count because a database base may end in either; `molk_settings` asks this to tell
// a folder from the start of a file name.
bool is_separator(char c) { return c == '/' || c == '\\'; }

// True when `path` is `root` itself or lies below it; `rest` gets the part
// after the root without a leading slash.
bool under_root(const std::string& path, const std::string& root,
                std::string* rest) {
  // The root "/" needs its own case: the test below wants a slash right after the root, and
  // "/src/a.c" has an 's' there.
  if (root == "/") {
    *rest = path.substr(1);
    return true;
  }
  // The slash after the root keeps neighbours out: "/home/me/srcs/a.c" begins with "/home/me/src",
  // but index 12 holds 's'. The size test comes before that index is read, and a path equal to
  // such a root gives false.
  if (path.compare(0, root.size(), root) != 0 || path.size() <= root.size() ||
      path[root.size()] != '/') {
    return false;
  }
  *rest = path.substr(root.size() + 1);
  return true;
}

// Why `rest` (slash-separated, below the root) cannot be stored; empty when
// it can.
std::string unstorable_reason(const std::string& rest) {
  for (char c : rest) {
    if (c == '\\') {
      return "its name holds a backslash, the DOS separator";
    }
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and UTF-8 names
    // would be refused as control characters.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      return "its name holds a control character";
    }
  }
  size_t slash = rest.find_last_of('/');
  std::string base = slash == std::string::npos ? rest : rest.substr(slash + 1);
  // The name is empty when `rest` is, as for the host path "/", so this is tested before `back()`.
  if (base.empty() || base.back() == ' ') {
    return "its name ends in a blank, which a table field cannot keep";
  }
  return "";
}

}  // namespace

std::string host_absolute(const std::string& path) {
  // This works on the text alone: symbolic links are not resolved and the file need not exist.
  // Normalizing "/a/b/." leaves "/a/b/", hence the loop, which stops at one character to keep "/".
  std::string s = std::filesystem::absolute(path).lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') {
    s.pop_back();
  }
  return s;
}

bool parse_drive_map(const std::string& text, drive_map* out,
                     std::string* error) {
  if (text.size() < 3 || text[1] != '=' ||
      !isalpha(static_cast<unsigned char>(text[0]))) {
    *error = "--drive wants LETTER=FOLDER, for example C=/home/me/src, not '" +
             text + "'";
    return false;
  }
  // `drive_record` uses the letter minus 'A' as an index, so it must be a capital here.
  out->letter = static_cast<char>(toupper(static_cast<unsigned char>(text[0])));
  out->root = host_absolute(text.substr(2));
  return true;
}

bool host_to_dos(const std::string& host_path,
                 const std::vector<drive_map>& maps, bool upper, dos_name* out,
                 std::string* error) {
  const drive_map* best = nullptr;
  std::string rest;
  for (const drive_map& m : maps) {
    std::string r;
    // With C=/home/me and D=/home/me/src, "/home/me/src/a.c" goes to D whatever the order of the
    // maps. Of two equal roots the first stays.
    if (under_root(host_path, m.root, &r) &&
        (best == nullptr || m.root.size() > best->root.size())) {
      best = &m;
      rest = r;
    }
  }
  if (best == nullptr) {
    *error = "it lies outside every --drive folder";
    return false;
  }
  std::string why = unstorable_reason(rest);
  if (!why.empty()) {
    *error = why;
    return false;
  }
  if (upper) {
    rest = ascii_upper(rest);
  }
  size_t slash = rest.find_last_of('/');
  // The last slash stays with the directory: "src/lib/main.c" gives the path "\src\lib\" and the
  // name "main.c", while a file right in the root gets the path "\".
  std::string dir = slash == std::string::npos ? "" : rest.substr(0, slash + 1);
  out->drive = std::string(1, best->letter);
  out->path = "\\";
  for (char c : dir) {
    out->path += c == '/' ? '\\' : c;
  }
  out->fname = slash == std::string::npos ? rest : rest.substr(slash + 1);
  // `out` is already filled when this fails, so callers must go by the result.
  if (dos_full_name(*out).size() > DOS_FULL_NAME_MAX) {
    *error = "its DOS name is longer than " +
             std::to_string(DOS_FULL_NAME_MAX) + " characters";
    return false;
  }
  return true;
}

std::string dos_full_name(const dos_name& n) {
  return n.drive + ":" + n.path + n.fname;
}

std::string drive_record(const std::vector<drive_map>& drives,
                         std::string* left_out) {
  ::drive_map record;
  for (const drive_map& d : drives) {
    std::string& dir = record.dir[d.letter - 'A'];
    // The first folder given for a letter wins; later ones are ignored.
    if (dir.empty()) {
      dir = d.root;
    }
  }
  return drive_record_text(record, left_out);
}

std::string molk_settings(const std::string& base,
                          const std::vector<drive_map>& drives) {
  std::string absolute = host_absolute(base.empty() ? "." : base);
  // `host_absolute` drops the final slash, and "/db" would then read as a file name's start
  // instead of a folder, so it is put back.
  if ((base.empty() || is_separator(base.back())) && absolute.back() != '/') {
    absolute += '/';
  }
  std::filesystem::path record =
      host_absolute(table_file_name(base, DR_DEFAULT_NAME, DR_SUFFIX));
  std::string no_record;
  // Only the letters left out are wanted here; the record's text is dropped.
  drive_record(drives, &no_record);
  // molk finds a database of the default name in the folders above its own.
  std::string text =
      record.filename() == DR_DEFAULT_NAME
          ? "# molk in " + record.parent_path().string() +
                " or a folder below it needs no setting"
          : std::string(
                "# molk given this database by MOLKBASE or -f needs "
                "no MOLKDRIVES");
  text += ": the drives are recorded in " + record.string() + "\n";
  for (char letter : no_record) {
    text += std::string(
                "# left out of the record, as a line cannot hold a "
                "newline: drive ") +
            letter + "\n";
  }
  std::string mapped, left_out;
  for (const drive_map& d : drives) {
    std::string entry = std::string(1, d.letter) + "=" + d.root;
    // A ';' separates the entries of MOLKDRIVES, so a folder holding one would be split in two.
    std::string& list =
        d.root.find(';') == std::string::npos ? mapped : left_out;
    list += (list.empty() ? "" : ";") + entry;
  }
  text += "# from any folder molk finds this database and its sources with:\n";
  text += "export MOLKBASE=" + shell_word(absolute.c_str()) + "\n";
  text += "export MOLKDRIVES=" + shell_word(mapped.c_str()) + "\n";
  if (!left_out.empty()) {
    text += "# left out, as MOLKDRIVES cannot hold a ';': " + left_out + "\n";
  }
  return text;
}
}  // namespace molkdb
