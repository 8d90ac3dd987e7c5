// tools/textdb.cc: writes the four tables of a database from its readable
// description (see examples/example.db): one record per line, the table
// name and then the field values in layout order, separated by '|'.
//   molk-textdb DESCRIPTION OUTDIR
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "editor/freshness.h"
#include "table/db_set.h"
#include "table/dbf_writer.h"

namespace {

// One output table while the description is being read: main collects its rows here in input
// order, and the layout supplies the column definitions only when the file is built.
struct table_out {
  const schema_field* layout;
  const char* file_name;
  std::vector<dbf_row> rows;
};

// Walks the layout up to the entry whose name is null, so a layout array must end with such an
// entry.
std::vector<dbf_column> columns_of(const schema_field* layout) {
  std::vector<dbf_column> cols;
  for (const schema_field* f = layout; f->name != nullptr; ++f) {
    cols.push_back({f->name, f->type, f->length, f->decimals});
  }
  return cols;
}

// Empty fields are kept, so "FD|a||b" gives "FD", "a", "", "b". A line without a bar comes back as
// a single part, which means parts[0] always exists. There is no escape for '|' inside a value.
std::vector<std::string> split(const std::string& line) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t bar; (bar = line.find('|', start)) != std::string::npos; start = bar + 1) {
    parts.push_back(line.substr(start, bar - start));
  }
  parts.push_back(line.substr(start));
  return parts;
}

// The FTIME or SIZE of a file, as the freshness check of molk compares
// them: the seconds count of its modification time under GMT.
bool file_value(const std::string& path, bool want_time, std::string* value) {
  // On failure *value is left untouched; main relies on this to print the file name from it.
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    return false;
  }
  if (!want_time) {
    *value = std::to_string(st.st_size);
    return true;
  }
  struct tm tm;
  gmtime_r(&st.st_mtime, &tm);
  *value = std::to_string(
      tm_to_seconds(tm.tm_sec, tm.tm_min, tm.tm_hour, tm.tm_yday, tm.tm_year));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: molk-textdb DESCRIPTION OUTDIR\n");
    return 2;
  }
  std::string desc = argv[1];
  // References to files are resolved against the directory of the description, not the working
  // directory. For "/x.db" this is an empty string, and adding "/" later still gives a path under
  // the root.
  std::string base_dir = desc.find('/') == std::string::npos
                             ? std::string(".")
                             : desc.substr(0, desc.rfind('/'));
  std::map<std::string, table_out> tables = {
      {"FS", {FS_LAYOUT, FS_DEFAULT_NAME, {}}},
      {"FD", {FD_LAYOUT, FD_DEFAULT_NAME, {}}},
      {"FE", {FE_LAYOUT, FE_DEFAULT_NAME, {}}},
      {"FF", {FF_LAYOUT, FF_DEFAULT_NAME, {}}},
  };
  std::ifstream in(desc);
  if (!in) {
    fprintf(stderr, "molk-textdb: cannot read %s\n", desc.c_str());
    return 1;
  }
  std::string line;
  // The number also advances on skipped blank and '#' lines, so messages give the real line in the
  // description.
  for (int number = 1; std::getline(in, line); ++number) {
    if (line.empty() || line[0] == '#') {
      continue;
    }
    std::vector<std::string> parts = split(line);
    auto t = tables.find(parts[0]);
    if (t == tables.end()) {
      fprintf(stderr, "%s:%d: unknown table '%s'\n", desc.c_str(), number,
              parts[0].c_str());
      return 1;
    }
    dbf_row row;
    row.values.assign(parts.begin() + 1, parts.end());
    for (size_t i = 0; i < row.values.size(); ++i) {
      std::string& v = row.values[i];
      // Indexes count from after the table name: in an FF record, value 3 written as "@name"
      // becomes that file's time and value 4 its size. Other values pass through as written.
      if (parts[0] == "FF" && (i == 3 || i == 4) && !v.empty() && v[0] == '@' &&
          !file_value(base_dir + "/" + v.substr(1), i == 3, &v)) {
        fprintf(stderr, "%s:%d: cannot read %s\n", desc.c_str(), number,
                v.c_str() + 1);
        return 1;
      }
    }
    t->second.rows.push_back(row);
  }
  // Writing starts only once the whole description has been accepted, so a bad line leaves OUTDIR
  // untouched. Tables without records are written too.
  for (auto& [name, t] : tables) {
    std::string path = std::string(argv[2]) + "/" + t.file_name;
    if (!dbf_write_file(path, dbf_build(columns_of(t.layout), t.rows))) {
      fprintf(stderr, "molk-textdb: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
