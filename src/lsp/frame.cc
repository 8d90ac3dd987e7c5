// lsp/frame.cc: reads the header and body of each message from the bytes
// of the stream, and writes a header before each body sent.
#include "lsp/frame.h"

#include <string_view>

namespace {

constexpr std::string_view HEADER_END = "\r\n\r\n";
constexpr std::string_view LENGTH_FIELD = "content-length";

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    if (x >= 'A' && x <= 'Z') {
      x = static_cast<char>(x - 'A' + 'a');
    }
    if (x != b[i]) {
      return false;
    }
  }
  return true;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
    s.remove_prefix(1);
  }
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
    s.remove_suffix(1);
  }
  return s;
}

// A decimal of at most 18 digits: no overflow is possible.
bool parse_length(std::string_view s, std::size_t* n) {
  if (s.empty() || s.size() > 18) {
    return false;
  }
  std::size_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') {
      return false;
    }
    v = v * 10 + static_cast<std::size_t>(c - '0');
  }
  *n = v;
  return true;
}

// The body length that the header lines give; false when they are no
// header or give none.
bool header_length(std::string_view header, std::size_t* length) {
  bool found = false;
  while (!header.empty()) {
    std::size_t end = header.find("\r\n");
    std::string_view line = header.substr(0, end);
    header = end == std::string_view::npos ? std::string_view{}
                                           : header.substr(end + 2);
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
      return false;
    }
    if (same_ignoring_case(trimmed(line.substr(0, colon)), LENGTH_FIELD)) {
      if (found || !parse_length(trimmed(line.substr(colon + 1)), length)) {
        return false;
      }
      found = true;
    }
  }
  return found;
}

// Drops the bytes of a body that is passed over, as far as they are here.
void drop_skipped(frame_reader* r) {
  std::size_t n = r->skip < r->buf.size() ? r->skip : r->buf.size();
  r->buf.erase(0, n);
  r->skip -= n;
}

}  // namespace

void frame_feed(frame_reader* r, const char* data, std::size_t n) {
  r->buf.append(data, n);
  drop_skipped(r);
}

frame_status frame_next(frame_reader* r, std::string* body) {
  drop_skipped(r);
  if (r->skip > 0) {
    return FRAME_MORE;
  }
  std::size_t end = r->buf.find(HEADER_END);
  if (end == std::string::npos) {
    return r->buf.size() >= FRAME_HEADER_LIMIT ? FRAME_LOST : FRAME_MORE;
  }
  if (end + HEADER_END.size() > FRAME_HEADER_LIMIT) {
    return FRAME_LOST;
  }
  std::size_t length = 0;
  std::size_t start = end + HEADER_END.size();
  if (!header_length(std::string_view(r->buf).substr(0, end), &length)) {
    r->buf.erase(0, start);
    return FRAME_BAD_HEADER;
  }
  if (length > r->body_limit) {
    r->buf.erase(0, start);
    r->skip = length;
    drop_skipped(r);
    return FRAME_TOO_LARGE;
  }
  if (r->buf.size() - start < length) {
    return FRAME_MORE;
  }
  body->assign(r->buf, start, length);
  r->buf.erase(0, start + length);
  return FRAME_MESSAGE;
}

std::string frame_of(const std::string& body) {
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}
