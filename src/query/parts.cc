// query/parts.cc: parts made current for the queries, the part that fails
// to open reported as the database that fails to open, the numbers of -B
// across parts, and the mark of a foreign item.
#include "query/parts.h"

#include <string>

#include "output/out_channel.h"
#include "query/location.h"
#include "run/run_state.h"
#include "xref/db_parts.h"

// Sits between the queries and the part set: it switches the current part, asks the indexes which
// parts to read, and tests records for foreign items. A false from either index query means that
// no part may be skipped.
size_t part_count() { return db_part_count(); }

size_t current_part() { return db_current_part(); }

bool use_part(size_t i) {
  if (db_use_part(i)) {
    return true;
  }
  out_printf("%s", DB_OPEN_FAILED);
  run.exit_status = EXIT_NOT_FOUND;
  return false;
}

bool use_every_part(const std::vector<char>* which) {
  size_t current = current_part();
  for (size_t i = 0; i < part_count(); ++i) {
    if (which != nullptr && (*which)[i] == 0) {
      continue;
    }
    if (!use_part(i)) {
      return false;
    }
  }
  // Opening a part also makes it current, so the earlier one is restored here; after a failure it
  // is not.
  return use_part(current);
}

bool parts_defining(const char* pattern, std::vector<char>* which) {
  return db_parts_open() &&
         db_parts_defining(pattern, static_cast<match_mode>(run.match_mode),
                           which);
}

namespace {

std::string trimmed(const char* name) {
  std::string n = name;
  while (!n.empty() && n.back() == ' ') {
    n.pop_back();
  }
  return n;
}

}  // namespace

bool parts_holding_name(const char* name, std::vector<char>* which) {
  // A name with a tab or a line end has no line of its own in the index.
  std::string key = trimmed(name);
  return db_parts_open() && key.find_first_of("\t\n") == std::string::npos &&
         db_parts_holding_name(key.c_str(), which);
}

bool part_may_hold(size_t i, const char* name) {
  std::vector<char> parts;
  return !parts_holding_name(name, &parts) || i >= parts.size() ||
         parts[i] != 0;
}

bool parts_holding_file(const char* name, std::vector<char>* which) {
  if (!db_parts_open()) {
    return false;
  }
  std::string last = name;
  while (!last.empty() && (last.back() == '\\' || last.back() == '/')) {
    last.pop_back();
  }
  size_t cut = last.find_last_of("\\/:");
  if (cut != std::string::npos) {
    last.erase(0, cut + 1);
  }
  return !last.empty() && db_parts_holding(last.c_str(), which);
}

int64_t record_key(int32_t id_d) {
  if (!db_parts_open()) {
    return id_d;
  }
  // Part index 1 with id_d 7 gives 2 * 100,000 + 7 = 200007.
  int64_t part = static_cast<int64_t>(db_current_part()) + 1;
  return part * SET_PART_SPAN + id_d;
}

bool foreign_file() {
  return db_parts_open() && is_copy_flag(get_number(tbl_ff, "FLAG"));
}

bool foreign_definition(int32_t id_d) {
  // The order matters: ID_SRC is read from the FD record just made current, and foreign_file then
  // reads the FF record it names.
  return db_parts_open() &&
         dbf_read_record(tbl_fd, static_cast<uint32_t>(id_d)) &&
         dbf_read_record(tbl_ff,
                         static_cast<uint32_t>(get_number(tbl_fd, "ID_SRC"))) &&
         foreign_file();
}
