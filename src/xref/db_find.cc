// xref/db_find.cc: looks for the database of the current folder and of
// the folders above it.
#include "xref/db_find.h"

#include "platform/platform.h"
#include "xref/db_parts.h"
#include "xref/db_set.h"

namespace {

constexpr const char* DEFAULT_BASE_NAME = "QAR";

}  // namespace

found_database db_find_unnamed() {
  found_database out;
  if (host_file_exists(FS_DEFAULT_NAME) || host_file_exists(SET_DEFAULT_NAME)) {
    return out;
  }
  for (const parent_folder& folder : parent_folders()) {
    // A set comes before a database beside it, as when it is named.
    const char* found = nullptr;
    for (const char* file : {SET_DEFAULT_NAME, FS_DEFAULT_NAME}) {
      if (found == nullptr &&
          host_file_exists((folder.relative + file).c_str())) {
        found = file;
      }
    }
    if (found == nullptr) {
      continue;
    }
    std::string shown = folder.name == "/" ? "/" : folder.name + "/";
    shown += found;
    if (folder.trust == FOLDER_OTHERS_WRITE) {
      out.passed.push_back("not reading " + shown + ": others may write to " +
                           folder.name +
                           " (name it with MOLKBASE or -f to read it)");
    } else if (folder.trust == FOLDER_OTHER_OWNER) {
      out.passed.push_back("not reading " + shown + ": " + folder.name +
                           " belongs to another user (name it with MOLKBASE "
                           "or -f to read it)");
    } else {
      out.base = folder.relative + DEFAULT_BASE_NAME;
      return out;
    }
  }
  return out;
}
