// query/source_list.cc: -F, every source file of the database in FF record
// order, the pseudo locations passed over; in a set, part after part, the
// foreign copies of files passed over too.
#include <cstring>
#include <string>

#include "output/out_channel.h"
#include "query/location.h"
#include "query/parts.h"
#include "query/queries.h"
#include "run/run_state.h"
#include "xref/db_set.h"

namespace {

void list_files_of_part() {
  // The location is built at the start of the full name, FNAME appended
  // where it ends: one line is a few copies, not a formatted print.
  char file_name[FULL_NAME_SIZE];
  char fname[FNAME_SIZE];
  for (uint32_t n = 1; dbf_read_record(tbl_ff, n); ++n) {
    build_location(file_name);
    read_fname(fname);
    if (location_absent(file_name) || foreign_file()) {
      continue;
    }
    run.exit_status = EXIT_FOUND;
    normalize_location(file_name);
    size_t used = strlen(file_name);  // < LOCATION_SIZE
    memcpy(file_name + used, fname, strnlen(fname, FNAME_SIZE - 1) + 1);
    out_printf("%s\n", shown_file_name(file_name));
  }
}

}  // namespace

void list_source_files() {
  if (!use_every_part()) {
    return;
  }
  for (size_t i = 0; i < part_count(); ++i) {
    if (!use_part(i)) {
      return;
    }
    list_files_of_part();
  }
}
