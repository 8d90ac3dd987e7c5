// query/source_text.cc: source lines for --json and --text. A source is
// read whole through its host name, once for the hits of one file that
// follow each other (caches.source_lines).
#include "query/source_text.h"

#include <cstring>
#include <string>

#include "output/out_channel.h"
#include "platform/platform.h"
#include "query/location.h"
#include "run/caches.h"
#include "run/run_state.h"

namespace {

// Sources longer than this are not read for their lines.
constexpr size_t SOURCE_LIMIT = size_t{64} << 20;

// The source named `host` in caches.source_lines, read unless it is the
// one read last in this run.
const source_lines_cache& source_of(const std::string& host) {
  source_lines_cache& kept = caches.source_lines;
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

}  // namespace

bool source_line_text(const char* file, int32_t line, std::string_view* text) {
  std::string host;
  if (strncmp(file, NO_SOURCE_PATH, strlen(NO_SOURCE_PATH)) == 0 ||
      !host_name_of(file, &host)) {
    return false;
  }
  const source_lines_cache& source = source_of(host);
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

void write_text_column(const char* file, int32_t line) {
  std::string_view text;
  if (!run.opt_text || !source_line_text(file, line, &text)) {
    return;
  }
  out_printf("\t");
  out_write(text.data(), text.size());
}
