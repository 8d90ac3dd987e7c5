// lsp/text_pos.cc: columns in UTF-16 code units or bytes, and names in a
// line.
#include "lsp/text_pos.h"

namespace {

bool ends_with(std::string_view s, std::string_view tail) {
  // The size test must come first: with a longer tail the unsigned subtraction would wrap and
  // substr would throw.
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// Only ASCII letters count, so a byte of a multibyte UTF-8 character ends a name.
bool is_word_start(char c, ident_rules rules) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
         (c == '$' && rules == IDENT_DOLLAR);
}

bool is_word_char(char c, ident_rules rules) {
  return is_word_start(c, rules) || (c >= '0' && c <= '9');
}

// The length of the UTF-8 sequence at `i` and its UTF-16 code units; a
// byte that begins none is one byte and one unit.
std::size_t sequence_at(std::string_view s, std::size_t i, uint32_t* units) {
  auto b = static_cast<unsigned char>(s[i]);
  // 0xC0 and 0xC1 could only begin overlong forms, and 0xF5 and up would pass U+10FFFF, so they
  // count as single bytes, like a stray continuation byte.
  std::size_t n = b < 0x80                ? 1
                  : b >= 0xC2 && b < 0xE0 ? 2
                  : b >= 0xE0 && b < 0xF0 ? 3
                  : b >= 0xF0 && b < 0xF5 ? 4
                                          : 1;
  // This keeps the loop below inside the line: a final E2 82 announces three bytes but has two, so
  // each is counted alone.
  if (i + n > s.size()) {
    n = 1;
  }
  for (std::size_t k = 1; k < n; ++k) {
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) {
      n = 1;
    }
  }
  *units = n == 4 ? 2 : 1;
  return n;
}

}  // namespace

ident_rules ident_rules_of(std::string_view path) {
  for (std::string_view ext : {".java", ".js", ".jsx", ".mjs"}) {
    if (ends_with(path, ext)) {
      return IDENT_DOLLAR;
    }
  }
  return IDENT_PLAIN;
}

// The result is a view into `text` and lives no longer than it does; each call scans from the
// start.
std::string_view text_line(std::string_view text, uint32_t line) {
  std::size_t at = 0;
  for (uint32_t n = 0; n < line; ++n) {
    std::size_t nl = text.find('\n', at);
    if (nl == std::string_view::npos) {
      return {};
    }
    at = nl + 1;
  }
  std::size_t nl = text.find('\n', at);
  std::string_view s = text.substr(
      at, nl == std::string_view::npos ? std::string_view::npos : nl - at);
  if (!s.empty() && s.back() == '\r') {
    s.remove_suffix(1);
  }
  return s;
}

std::size_t byte_of_column(std::string_view line, uint32_t column, bool utf8) {
  if (utf8) {
    return column < line.size() ? column : line.size();
  }
  std::size_t i = 0;
  uint32_t at = 0;
  // A column inside a surrogate pair lands after the whole character: with three units before a
  // four-byte character, column 4 takes `at` from 3 to 5.
  while (i < line.size() && at < column) {
    uint32_t units = 1;
    i += sequence_at(line, i, &units);
    at += units;
  }
  return i;
}

uint32_t column_of_byte(std::string_view line, std::size_t byte, bool utf8) {
  if (byte > line.size()) {
    byte = line.size();
  }
  if (utf8) {
    return static_cast<uint32_t>(byte);
  }
  std::size_t i = 0;
  uint32_t at = 0;
  // A byte offset inside a sequence likewise counts the whole character.
  while (i < byte) {
    uint32_t units = 1;
    i += sequence_at(line, i, &units);
    at += units;
  }
  return at;
}

bool word_at(std::string_view line, std::size_t byte, ident_rules rules,
             std::size_t* begin, std::size_t* end) {
  if (byte > line.size()) {
    return false;
  }
  std::size_t b = byte;
  // A cursor just after a name steps back onto it: in "x = helper(1);" byte 10 is '(', so b
  // becomes 9. The size test comes first so that line[b] is not read at the line's end.
  if ((b == line.size() || !is_word_char(line[b], rules)) && b > 0 &&
      is_word_char(line[b - 1], rules)) {
    --b;
  }
  if (b == line.size() || !is_word_char(line[b], rules)) {
    return false;
  }
  while (b > 0 && is_word_char(line[b - 1], rules)) {
    --b;
  }
  std::size_t e = b;
  while (e < line.size() && is_word_char(line[e], rules)) {
    ++e;
  }
  // A word that begins with a digit is a number, not a name.
  if (!is_word_start(line[b], rules)) {
    // `begin` and `end` are written only on success.
    return false;
  }
  *begin = b;
  *end = e;
  return true;
}

std::size_t find_word(std::string_view line, std::string_view name,
                      ident_rules rules) {
  if (name.empty()) {
    return std::string_view::npos;
  }
  // A match inside a longer word is passed over: in "helpers(helper_x, helper)" those at 0 and 8
  // fail on the 's' and '_' that follow, and 18 is returned.
  for (std::size_t at = line.find(name); at != std::string_view::npos;
       at = line.find(name, at + 1)) {
    std::size_t after = at + name.size();
    if ((at == 0 || !is_word_char(line[at - 1], rules)) &&
        (after == line.size() || !is_word_char(line[after], rules))) {
      return at;
    }
  }
  return std::string_view::npos;
}
