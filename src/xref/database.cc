// xref/database.cc: opens the set or the four tables of a base, and
// closes them.
#include "xref/database.h"

#include <initializer_list>

#include "platform/platform.h"
#include "xref/call_tables.h"
#include "xref/db_parts.h"
#include "xref/db_set.h"
#include "xref/set_file.h"
#include "xref/side_index.h"
#include "xref/spellings.h"

// Picks between a set of parts and a single database by whether the set file exists, and closes
// either through the same handles.
bool db_open(char* base, bool verify) {
  char set_file[SET_PATH_SIZE];
  db_set_file_of(base, set_file);
  if (host_file_exists(set_file)) {
    return db_open_parts(set_file, verify);
  }
  return db_open_all(base, verify);
}

void db_close_all() {
  // Must come first: it nulls the handles of an open set, so the current part is not closed twice.
  db_parts_close();
  side_index_close(tbl_ix, tbl_fs, tbl_fd, tbl_fe, tbl_ff);
  tbl_ix = nullptr;
  for (dbf_table** handle :
       {&tbl_fs, &tbl_fd, &tbl_fe, &tbl_ff, &tbl_fn, &tbl_fc}) {
    dbf_close(*handle);
    *handle = nullptr;
  }
}
