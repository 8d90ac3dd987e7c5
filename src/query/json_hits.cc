// query/json_hits.cc: the objects of --json. The host name is found here,
// the source line by query/source_text.cc, and the object is written by
// output/json_line.cc.
#include "query/json_hits.h"

#include <cstring>
#include <string>
#include <string_view>

#include "output/json_line.h"
#include "platform/platform.h"
#include "query/item_kind.h"
#include "query/location.h"
#include "query/source_text.h"
#include "run/run_state.h"

namespace {

// KIND C16 and the NUL.
constexpr size_t KIND_SIZE = 17;

}  // namespace

const char* json_item_asked() {
  return run.opt_case ? run.item_spelled : run.item_arg;
}

void write_json_hit(const json_hit& hit) {
  // At most nine of the ten slots are filled: query, item, name, kind, record, file, host, line
  // and text.
  json_field fields[10];
  size_t n = 0;
  fields[n++] = json_text("query", hit.query);
  if (hit.item != nullptr) {
    fields[n++] = json_text("item", hit.item);
  }
  // Declared outside the block that fills it, so its bytes still exist when json_write_line runs.
  char kind[KIND_SIZE];
  if (hit.name != nullptr) {
    fields[n++] = json_text(hit.name_key, hit.name);
    // FS record 0 means none was given, and the name then goes out without a kind. Otherwise the
    // part that holds the record must still be current.
    if (hit.fs_record != 0 &&
        item_kind_known(hit.fs_record, kind, sizeof kind)) {
      fields[n++] = json_text("kind", kind);
    }
  }
  if (hit.record >= 0) {
    fields[n++] = json_number("record", hit.record);
  }
  std::string shown;
  std::string_view text;
  bool has_text = false;
  if (hit.file != nullptr) {
    fields[n++] = json_text("file", hit.file);
    // Only the beginning is compared, because build_full_name puts FNAME directly after the
    // marker.
    bool pseudo =
        strncmp(hit.file, NO_SOURCE_PATH, strlen(NO_SOURCE_PATH)) == 0;
    if (!pseudo && host_shown_name_of(hit.file, &shown)) {
      fields[n++] = json_text("host", shown);
      // The text is fetched only once a host name is found, but added after the line number to
      // keep the field order.
      has_text = hit.line >= 0 && source_line_text(hit.file, hit.line, &text);
    }
  }
  if (hit.line >= 0) {
    fields[n++] = json_number("line", hit.line);
  }
  if (has_text) {
    fields[n++] = json_text("text", text);
  }
  json_write_line(fields, n);
}
