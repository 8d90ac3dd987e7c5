// query/own_case.cc: the --case comparison and the names it prints, and
// the one message of a database without spellings.
#include "query/own_case.h"

#include <cstdio>
#include <cstring>

#include "output/out_channel.h"
#include "run/run_state.h"
#include "xref/spellings.h"

namespace {

constexpr size_t NAME_SIZE = 300;

// The spelling of FS record `s` into `name`; false where the current part
// has none, which --case says once a run.
bool spelling_of(uint32_t s, char* name, size_t size) {
  if (db_spelling(s, name, size)) {
    return true;
  }
  if (run.opt_case && !run.case_fallback_said) {
    run.case_fallback_said = true;
    warn_printf(
        "--case: the database holds no spellings of its names, so "
        "they are compared and printed in capitals (build it again with "
        "molkdb to keep them)\n");
  }
  return false;
}

}  // namespace

bool case_fits(uint32_t s, const char* spelled, match_mode mode) {
  char name[NAME_SIZE];
  if (!run.opt_case || !spelling_of(s, name, sizeof name)) {
    return true;
  }
  switch (mode) {
    case MATCH_EXACT:
      return strcmp(name, spelled) == 0;
    case MATCH_PREFIX:
      return strncmp(name, spelled, strlen(spelled)) == 0;
    default:
      return strstr(name, spelled) != nullptr;
  }
}

void own_case_name(uint32_t s, char* name, size_t size) {
  char spelled[NAME_SIZE];
  if ((run.opt_case || run.opt_json) &&
      spelling_of(s, spelled, sizeof spelled)) {
    snprintf(name, size, "%s", spelled);
  }
}
