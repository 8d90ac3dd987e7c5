// query/item_records.cc: the definitions that a list over every item of a
// name has taken already, and the sites that tie the foreign items of a
// set's parts to the item they stand for (see item_records.h).
#include "query/item_records.h"

#include <cstring>

namespace {

constexpr size_t NAME_SIZE = 300;  // NAME as text

}  // namespace

bool definition_taken_before(const char* name, uint32_t s, int32_t id_d) {
  bool taken = false;
  for_each_match(tbl_fs, "ID_D", key_number(id_d), MATCH_EXACT,
                 [&](uint32_t n) {
                   if (n >= s) {
                     return false;
                   }
                   char other[NAME_SIZE] = "";
                   dbf_get_field(tbl_fs, "NAME", other, sizeof other);
                   taken = strcmp(other, name) == 0;
                   return !taken;
                 });
  return taken;
}

bool read_site(int32_t id_d, definition_site& site) {
  if (!dbf_read_record(tbl_fd, static_cast<uint32_t>(id_d))) {
    return false;
  }
  site.line = get_number(tbl_fd, "LINE");
  if (!dbf_read_record(tbl_ff,
                       static_cast<uint32_t>(get_number(tbl_fd, "ID_SRC")))) {
    return false;
  }
  build_full_name(site.file, NORMALIZE_WHOLE);
  return true;
}

bool find_copy(char* name, const definition_site& site, int32_t& id_d) {
  bool found = false;
  for_each_match(tbl_fs, "NAME", key_text(name), MATCH_EXACT, [&](uint32_t) {
    id_d = get_number(tbl_fs, "ID_D");
    definition_site here;
    found = foreign_definition(id_d) && read_site(id_d, here) &&
            here.line == site.line && strcmp(here.file, site.file) == 0;
    return !found;
  });
  return found;
}
