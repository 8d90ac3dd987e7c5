// serve/percent.cc: %XX escapes, decoded and written.
#include "serve/percent.h"

namespace {

// Turns %XX escapes into bytes and back, each way in one pass with no state kept between calls.
int hex_value(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

bool unreserved(unsigned char c, bool keep_slash) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
         c == '~' || (c == '/' && keep_slash);
}

}  // namespace

bool percent_decode(std::string_view text, bool plus_is_blank,
                    std::string* out) {
  out->clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      // The second digit stands at i + 2: for "%4" that is 2, the size, so a cut-off escape fails
      // before any read past the end.
      if (i + 2 >= text.size()) {
        return false;
      }
      int hi = hex_value(text[i + 1]);
      int lo = hex_value(text[i + 2]);
      if (hi < 0 || lo < 0) {
        return false;
      }
      // %2F gives 2 * 16 + 15 = 47, a slash. The result is not examined again, so %2B stays a
      // plus.
      c = static_cast<char>(hi * 16 + lo);
      i += 2;
    } else if (c == '+' && plus_is_blank) {
      c = ' ';
    }
    *out += c;
  }
  return true;
}

std::string percent_encode(std::string_view text, bool keep_slash) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    // Unsigned, so that bytes above 127 keep both indexes within 0 to 15: 0xE9 gives 14 and 9,
    // written %E9.
    auto b = static_cast<unsigned char>(c);
    if (unreserved(b, keep_slash)) {
      out += c;
    } else {
      out += '%';
      out += digits[b >> 4];
      out += digits[b & 15];
    }
  }
  return out;
}
