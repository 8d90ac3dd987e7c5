// table/dbf_layout.h: the layout of a table as a program builds it in: its
// fields in order, and the check that an open table has exactly that
// layout.
#ifndef MOLK_TABLE_DBF_LAYOUT_H_
#define MOLK_TABLE_DBF_LAYOUT_H_

#include <cstdint>

#include "table/dbf_file.h"

// One field of a built-in layout. A layout is a constant array of them in
// field order, ended by an entry whose name is null.
struct schema_field {
  const char* name;  // at most 10 characters
  char type;         // 'C' or 'N'
  uint8_t length;
  uint8_t decimals;
};

// True when the open table has exactly `layout`: the field count, a header
// length of 32 * fields + 34, the record length 1 + the field lengths, and
// per field the first 10 name bytes (NUL-filled), type, length, decimals.
bool dbf_check_schema(const dbf_table* t, const schema_field* layout);

#endif  // MOLK_TABLE_DBF_LAYOUT_H_
