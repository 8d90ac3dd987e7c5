// tests/fuzz/fuzz_lsp.cc: molk-lsp's message reader on any bytes. Byte 0
// sets the size of the reads the bytes arrive in and byte 1 the body limit
// in steps of 16 bytes (small, so that the bodies over it are met), the
// rest is the stream.
// Each body taken goes through the URI reader and the name under a cursor,
// and is handled as the server handles a message, by a session that is
// initialized already: its documents lie in a folder that does not exist
// and its molk cannot be run, so that no input reaches a file or starts a
// program, while every request and notification runs its parsing of the
// params. The reader may never hold more than it was fed, a message's body
// never passes the limit, and every request gets one answer.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "lsp/db_update.h"
#include "lsp/frame.h"
#include "lsp/server.h"
#include "lsp/text_pos.h"
#include "lsp/uri.h"

namespace {

void check(bool ok) {
  if (!ok) {
    __builtin_trap();
  }
}

constexpr const char* NOWHERE = "/nonexistent-molk-fuzz";

// A session as initialize leaves it, with nothing outside reachable.
void set_up(lsp_server* s, std::size_t* answers) {
  s->initialized = true;
  s->have_db = true;
  s->setup.molk = std::string(NOWHERE) + "/molk";
  s->setup.molkdb = std::string(NOWHERE) + "/molkdb";
  s->setup.base = std::string(NOWHERE) + "/QAR";
  s->setup.folder = NOWHERE;
  s->root = NOWHERE;
  s->mapped = {std::string(NOWHERE) + "/"};
  s->drives.dir[2] = NOWHERE;
  s->update = std::make_shared<db_update>();  // its thread never started
  s->send = [answers](const nlohmann::json& m) {
    check(!m.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
               .empty());
    if (m.is_object() && m.contains("id") && !m.contains("method")) {
      ++*answers;
    }
  };
}

void take(lsp_server* s, std::size_t* answers, const std::string& body) {
  nlohmann::json msg = nlohmann::json::parse(body, nullptr, false);
  if (!msg.is_discarded() && !(msg.is_object() && msg.contains("method") &&
                               msg["method"] == "initialize")) {
    bool request = msg.is_object() && msg.contains("id") &&
                   msg.contains("method") && msg["method"].is_string() &&
                   (msg["id"].is_string() || msg["id"].is_number_integer());
    std::size_t before = *answers;
    server_handle(s, msg, nullptr);
    check(!request || *answers == before + 1);
  }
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
  r.body_limit = std::size_t{data[1]} * 16;
  std::size_t answers = 0;
  lsp_server session;
  set_up(&session, &answers);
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
        take(&session, &answers, body);
      }
    }
    check(r.buf.size() <= fed);
  }
  return 0;
}
