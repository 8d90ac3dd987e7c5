// table/db_set.h: the four tables of a cross-reference database (FS item
// names, FD definitions, FE references, FF source files): their built-in
// layouts, their file names from the base path, opening with the layout
// check, and closing.
#ifndef MOLK_TABLE_DB_SET_H_
#define MOLK_TABLE_DB_SET_H_

#include "table/dbf.h"

// The open tables; null until opened.
extern dbf_table* tbl_fs;
extern dbf_table* tbl_fd;
extern dbf_table* tbl_fe;
extern dbf_table* tbl_ff;

// Opens FS, FD, FE and FF in this order, each compared with its layout when
// `verify` is set. Stops at the first that fails (after its message), the
// tables before it left open; false then.
bool db_open_all(bool verify);
// Closes whichever of the four tables are open.
void db_close_all();

#endif  // MOLK_TABLE_DB_SET_H_
