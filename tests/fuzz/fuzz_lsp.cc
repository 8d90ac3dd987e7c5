// tests/fuzz/fuzz_lsp.cc: molk-lsp's message reader on any bytes. Byte 0
// sets the size of the reads the bytes arrive in and byte 1 the body limit
// (small, so that the bodies over it are met), the rest is the stream.
// Each body taken is parsed as JSON and, as the server would read a
// request, its text goes through the URI reader and the name under a
// cursor. The reader may never hold more than it was fed, and a message's
// body never passes the limit.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "lsp/frame.h"
#include "lsp/text_pos.h"
#include "lsp/uri.h"

namespace {

void check(bool ok) {
  if (!ok) {
    __builtin_trap();
  }
}

void take(const std::string& body) {
  nlohmann::json msg = nlohmann::json::parse(body, nullptr, false);
  check(msg.is_discarded() ||
        !msg.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
             .empty());
  std::string path;
  if (uri_to_path(body, &path)) {
    check(!path.empty() && path[0] == '/');
  }
  std::string_view line = text_line(body, 0);
  for (uint32_t column = 0; column <= line.size() + 1; column += 7) {
    std::size_t byte = byte_of_column(line, column, false);
    check(byte <= line.size());
    check(column_of_byte(line, byte, false) <= column + 1 ||
          byte == line.size());
    std::size_t b = 0, e = 0;
    if (word_at(line, byte, IDENT_DOLLAR, &b, &e)) {
      check(b < e && e <= line.size() && b <= byte && byte <= e);
      check(find_word(line, line.substr(b, e - b), IDENT_DOLLAR) <= b);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) {
    return 0;
  }
  std::size_t step = data[0] % 64 + 1;
  frame_reader r;
  r.body_limit = data[1];
  const char* bytes = reinterpret_cast<const char*>(data) + 2;
  std::size_t n = size - 2;
  std::size_t fed = 0;
  for (std::size_t at = 0; at < n; at += step) {
    std::size_t chunk = step < n - at ? step : n - at;
    frame_feed(&r, bytes + at, chunk);
    fed += chunk;
    std::string body;
    for (frame_status st; (st = frame_next(&r, &body)) != FRAME_MORE;) {
      if (st == FRAME_LOST) {
        return 0;
      }
      if (st == FRAME_MESSAGE) {
        check(body.size() <= r.body_limit);
        take(body);
      }
    }
    check(r.buf.size() <= fed);
  }
  return 0;
}
