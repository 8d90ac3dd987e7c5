// query/reference_rows.cc: the file names of the lists of references and
// callers, built once per file and run (query/reference_rows.h).
#include "query/reference_rows.h"

#include "query/location.h"
#include "query/parts.h"
#include "run/caches.h"
#include "run/run_state.h"

list_file list_file_name(uint32_t ff, const char** name) {
  list_files_cache& kept = caches.list_files;
  if (kept.run_serial != run.serial) {
    kept.names.clear();
    kept.run_serial = run.serial;
  }
  uint64_t key = uint64_t{current_part()} << 32 | ff;
  auto it = kept.names.find(key);
  if (it == kept.names.end()) {
    if (!dbf_read_record(tbl_ff, ff)) {
      return list_file::UNREADABLE;
    }
    char file[FULL_NAME_SIZE];
    std::optional<std::string> built;
    if (!build_full_name(file, NORMALIZE_LOCATION).absent) {
      built = file;
    }
    it = kept.names.emplace(key, std::move(built)).first;
  }
  if (!it->second) {
    return list_file::NO_FILE;
  }
  *name = it->second->c_str();
  return list_file::LISTED;
}
