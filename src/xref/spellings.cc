// xref/spellings.cc: the FN layout, the check of an FN table beside its FS
// table, and the reading of one spelling.
#include "xref/spellings.h"

#include <cstring>

const schema_field FN_LAYOUT[] = {
    {"NAME", 'C', 80, 0},
    {"KIND", 'C', 16, 0},
    {"ROLE", 'C', 1, 0},
    {nullptr, 0, 0, 0},
};

bool db_open_spellings = false;
dbf_table* tbl_fn = nullptr;

bool spellings_fit(const dbf_table* t, uint32_t fs_records) {
  const field_desc* name = t == nullptr ? nullptr : dbf_find_field(t, "NAME");
  return name != nullptr && strncmp(name->name, "NAME", DBF_NAME_SIZE) == 0 &&
         name->type == 'C' && name->length == 80 &&
         dbf_record_count(t) == fs_records;
}

bool db_spelling(uint32_t s, char* dest, size_t size) {
  return tbl_fn != nullptr && dbf_read_record(tbl_fn, s) &&
         dbf_get_field(tbl_fn, "NAME", dest, size);
}
