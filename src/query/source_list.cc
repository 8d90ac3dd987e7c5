// query/source_list.cc: -F, every source file of the database in FF record
// order, the pseudo locations passed over; in a set, part after part, the
// foreign copies of files passed over too.
#include <string>

#include "output/out_channel.h"
#include "query/json_hits.h"
#include "query/location.h"
#include "query/parts.h"
#include "query/queries.h"
#include "run/run_state.h"
#include "xref/db_set.h"

namespace {

void list_files_of_part() {
  char file_name[FULL_NAME_SIZE];
  for (uint32_t n = 1; dbf_read_record(tbl_ff, n); ++n) {
    if (foreign_file() ||
        build_full_name(file_name, NORMALIZE_LOCATION).absent) {
      continue;
    }
    run.exit_status = EXIT_FOUND;
    if (run.opt_json) {
      json_hit hit;
      hit.query = "F";
      hit.file = file_name;
      write_json_hit(hit);
    } else {
      out_printf("%s\n", shown_file_name(file_name));
    }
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
