// editor/drive_hint.cc: the hint for a run without any drive mapping, once
// per run.
#include "editor/drive_hint.h"

#include <cstdint>

#include "output/out_channel.h"
#include "run/caches.h"
#include "run/run_state.h"

void note_unmapped_name(const char* dos_name) {
  if (!run.drives_unset || caches.drive_hint_run == run.serial) {
    return;
  }
  caches.drive_hint_run = run.serial;
  warn_printf(
      "drive %c is mapped to no folder: set MOLKDRIVES=%c=FOLDER (';' "
      "between drives), or build the database again with molkdb, which "
      "records its drives beside it\n",
      dos_name[0], dos_name[0]);
}
