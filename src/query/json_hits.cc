// query/json_hits.cc: the objects of --json. The host name and the source
// line are found here, the object is written by output/json_line.cc. A
// source is read whole through its host name, once for the hits of one
// file that follow each other (caches.json_source).
#include "query/json_hits.h"

#include <cstring>
#include <string>
#include <string_view>

#include "output/json_line.h"
#include "platform/platform.h"
#include "query/item_kind.h"
#include "query/location.h"
#include "run/caches.h"
#include "run/run_state.h"

namespace {

// Sources longer than this are not read for their lines.
constexpr size_t SOURCE_LIMIT = size_t{64} << 20;
// KIND C16 and the NUL.
constexpr size_t KIND_SIZE = 17;

// The source named `host` in caches.json_source, read unless it is the
// one read last in this run.
const json_source_cache& source_of(const std::string& host) {
  json_source_cache& kept = caches.json_source;
  if (kept.run_serial == run.serial && kept.host == host) {
    return kept;
  }
  kept.run_serial = run.serial;
  kept.host = host;
  kept.bytes.clear();
  kept.starts.clear();
  kept.readable = host_read_small_file(host.c_str(), SOURCE_LIMIT,
                                       &kept.bytes) == small_file::READ;
  if (kept.readable) {
    kept.starts.push_back(0);
    for (size_t i = 0; i < kept.bytes.size(); ++i) {
      if (kept.bytes[i] == '\n' && i + 1 < kept.bytes.size()) {
        kept.starts.push_back(i + 1);
      }
    }
  }
  return kept;
}

// Line `line` (from 1) of the source `host` without its line end ("\n",
// or "\r\n") into `text`. False when the file cannot be read or has no
// such line.
bool source_line(const std::string& host, int32_t line,
                 std::string_view* text) {
  const json_source_cache& source = source_of(host);
  if (!source.readable || line < 1 || source.bytes.empty() ||
      static_cast<size_t>(line) > source.starts.size()) {
    return false;
  }
  std::string_view bytes = source.bytes;
  size_t start = source.starts[static_cast<size_t>(line) - 1];
  size_t end = bytes.find('\n', start);
  std::string_view found =
      bytes.substr(start, end == std::string_view::npos ? std::string_view::npos
                                                        : end - start);
  if (!found.empty() && found.back() == '\r' && end != std::string_view::npos) {
    found.remove_suffix(1);
  }
  *text = found;
  return true;
}

}  // namespace

const char* json_item_asked() {
  return run.opt_case ? run.item_spelled : run.item_arg;
}

void write_json_hit(const json_hit& hit) {
  json_field fields[10];
  size_t n = 0;
  fields[n++] = json_text("query", hit.query);
  if (hit.item != nullptr) {
    fields[n++] = json_text("item", hit.item);
  }
  char kind[KIND_SIZE];
  if (hit.name != nullptr) {
    fields[n++] = json_text(hit.name_key, hit.name);
    if (hit.fs_record != 0 &&
        item_kind_known(hit.fs_record, kind, sizeof kind)) {
      fields[n++] = json_text("kind", kind);
    }
  }
  if (hit.record >= 0) {
    fields[n++] = json_number("record", hit.record);
  }
  std::string shown;
  std::string host;
  std::string_view text;
  bool has_text = false;
  if (hit.file != nullptr) {
    fields[n++] = json_text("file", hit.file);
    bool pseudo =
        strncmp(hit.file, NO_SOURCE_PATH, strlen(NO_SOURCE_PATH)) == 0;
    if (!pseudo && host_shown_name_of(hit.file, &shown)) {
      fields[n++] = json_text("host", shown);
      has_text = hit.line >= 0 && host_name_of(hit.file, &host) &&
                 source_line(host, hit.line, &text);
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
