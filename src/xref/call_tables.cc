// xref/call_tables.cc: the check of an FC table beside its FE table, and
// the reading of one call mark, one role and one kind.
#include "xref/call_tables.h"

#include <cstring>

#include "xref/call_marks.h"
#include "xref/spellings.h"

bool db_open_call_marks = false;
dbf_table* tbl_fc = nullptr;

namespace {

constexpr size_t KIND_SIZE = 17;  // KIND C16 as text

// The current FN record has a KIND: an older molkdb left it blank.
bool kind_of_current(char* kind, size_t size) {
  kind[0] = '\0';
  return dbf_get_field(tbl_fn, "KIND", kind, size) && kind[0] != '\0';
}

}  // namespace

bool call_marks_fit(const dbf_table* t, uint32_t fe_records) {
  const field_desc* call = t == nullptr ? nullptr : dbf_find_field(t, "CALL");
  return call != nullptr && strncmp(call->name, "CALL", DBF_NAME_SIZE) == 0 &&
         call->type == 'C' && call->length == 1 &&
         dbf_record_count(t) == fe_records;
}

char db_call_mark(uint32_t e) {
  char mark[2] = "";
  if (tbl_fc == nullptr || !dbf_read_record(tbl_fc, e) ||
      !dbf_get_field(tbl_fc, "CALL", mark, sizeof mark)) {
    return ' ';
  }
  return mark[0] == CALL_MARK || mark[0] == CALL_THROUGH ? mark[0] : ' ';
}

char db_role(uint32_t s) {
  char kind[KIND_SIZE];
  char role[2] = "";
  if (tbl_fn == nullptr || !dbf_read_record(tbl_fn, s) ||
      !kind_of_current(kind, sizeof kind) ||
      !dbf_get_field(tbl_fn, "ROLE", role, sizeof role) || role[0] == '\0') {
    return ROLE_UNKNOWN;
  }
  return role[0];
}

void db_kind(uint32_t s, char* dest, size_t size) {
  if (tbl_fn == nullptr || !dbf_read_record(tbl_fn, s) ||
      !kind_of_current(dest, size)) {
    dest[0] = '\0';
  }
}
