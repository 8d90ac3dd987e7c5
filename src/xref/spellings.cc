// xref/spellings.cc: the FN layout, and the FN tables of an open
// database or set, one per part, opened the first time a part is asked.
#include "xref/spellings.h"

#include <cstring>
#include <vector>

#include "xref/db_parts.h"
#include "xref/db_set.h"

const schema_field FN_LAYOUT[] = {
    {"NAME", 'C', 80, 0},
    {"KIND", 'C', 16, 0},
    {nullptr, 0, 0, 0},
};

namespace {

// The FN table of each part (of the database: part 0), and whether it was
// tried.
struct part_spellings {
  dbf_table* table = nullptr;
  bool tried = false;
};
std::vector<part_spellings> spellings;
std::string single_base;  // of a database that is no set
bool single_named = false;

// The FN table beside the FS table of `base` when its NAME field is C(80)
// and it has a record for each FS record; else null.
dbf_table* open_spellings(const char* base, uint32_t fs_records) {
  std::vector<char> text(base == nullptr ? 1 : strlen(base) + 1, '\0');
  if (base != nullptr) {
    memcpy(text.data(), base, text.size());
  }
  char path[DB_PATH_SIZE];
  db_table_path_of(base == nullptr ? nullptr : text.data(), path,
                   FN_DEFAULT_NAME, FN_SUFFIX);
  dbf_table* t = dbf_open(path);
  const field_desc* name = t == nullptr ? nullptr : dbf_find_field(t, "NAME");
  if (name == nullptr || strncmp(name->name, "NAME", DBF_NAME_SIZE) != 0 ||
      name->type != 'C' || name->length != 80 ||
      dbf_record_count(t) != fs_records) {
    dbf_close(t);
    return nullptr;
  }
  return t;
}

}  // namespace

bool db_spelling(uint32_t s, char* dest, size_t size) {
  size_t part = db_current_part();
  if (part >= spellings.size()) {
    spellings.resize(part + 1);
  }
  part_spellings& p = spellings[part];
  if (!p.tried) {
    p.tried = true;
    if (tbl_fs != nullptr) {
      const char* base = db_parts_open() ? db_part_base(part)
                         : single_named  ? single_base.c_str()
                                         : nullptr;
      p.table = open_spellings(base, dbf_record_count(tbl_fs));
    }
  }
  return p.table != nullptr && dbf_read_record(p.table, s) &&
         dbf_get_field(p.table, "NAME", dest, size);
}

void db_spellings_reset(const char* base) {
  for (part_spellings& p : spellings) {
    dbf_close(p.table);
  }
  spellings.clear();
  single_named = base != nullptr;
  single_base = single_named ? base : "";
}
