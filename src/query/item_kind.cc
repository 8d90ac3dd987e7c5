// query/item_kind.cc: the kind column of --kind, and the one message of a
// database that records no kinds.
#include "query/item_kind.h"

#include <cstdio>

#include "output/out_channel.h"
#include "run/run_state.h"
#include "xref/call_tables.h"
#include "xref/spellings.h"

namespace {

// True when the current part records kinds: it has a spellings table
// with the field KIND. Said once a run where it has none.
bool part_has_kinds() {
  if (tbl_fn != nullptr && dbf_find_field(tbl_fn, "KIND") != nullptr) {
    return true;
  }
  if (!run.kind_missing_said) {
    run.kind_missing_said = true;
    warn_printf(
        "--kind: the database records no kinds of its items, so each is "
        "shown as - (build it again with molkdb to record them)\n");
  }
  return false;
}

}  // namespace

bool item_kind_known(uint32_t s, char* kind, size_t size) {
  kind[0] = '\0';
  if (tbl_fn == nullptr || dbf_find_field(tbl_fn, "KIND") == nullptr) {
    return false;
  }
  db_kind(s, kind, size);
  return kind[0] != '\0';
}

const char* kind_column(uint32_t s, char* column) {
  column[0] = '\0';
  if (!run.opt_kind) {
    return column;
  }
  char kind[KIND_COLUMN_SIZE - 1] = "";
  if (part_has_kinds()) {
    db_kind(s, kind, sizeof kind);
  }
  snprintf(column, KIND_COLUMN_SIZE, "\t%s", kind[0] != '\0' ? kind : "-");
  return column;
}
