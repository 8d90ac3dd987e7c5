// query/source_list.cc: -F, every source file of the database in FF record
// order, the pseudo locations passed over.
#include <cstring>
#include <string>

#include "output/out_channel.h"
#include "query/location.h"
#include "query/queries.h"
#include "run/run_state.h"
#include "table/db_set.h"

void list_source_files() {
  // The location is built at the start of the full name, FNAME appended
  // where it ends: one line is a few copies, not a formatted print.
  char file_name[FULL_NAME_SIZE];
  char fname[FNAME_SIZE];
  std::string shown;
  for (uint32_t n = 1; dbf_read_record(tbl_ff, n); ++n) {
    build_location(file_name);
    read_fname(fname);
    if (location_absent(file_name)) {
      continue;
    }
    run.exit_status = EXIT_FOUND;
    normalize_location(file_name);
    size_t used = strlen(file_name);  // < LOCATION_SIZE
    memcpy(file_name + used, fname, strnlen(fname, FNAME_SIZE - 1) + 1);
    out_printf("%s\n", shown_file_name(file_name, &shown));
  }
}
