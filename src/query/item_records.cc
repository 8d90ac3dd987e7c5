// query/item_records.cc: the definitions that a list over every item of a
// name has taken already (see item_records.h).
#include "query/item_records.h"

#include <cstring>

namespace {

constexpr size_t NAME_SIZE = 300;  // NAME as text

}  // namespace

bool definition_taken_before(const char* name, uint32_t s, int32_t id_d) {
  field_key key = key_number(id_d);
  if (!dbf_find_first(tbl_fs, "ID_D", key, MATCH_EXACT)) {
    return false;
  }
  do {
    if (tbl_fs->current_record >= s) {
      return false;
    }
    char other[NAME_SIZE] = "";
    dbf_get_field(tbl_fs, "NAME", other, sizeof other);
    if (strcmp(other, name) == 0) {
      return true;
    }
  } while (dbf_find_next(tbl_fs, "ID_D", key, MATCH_EXACT));
  return false;
}
