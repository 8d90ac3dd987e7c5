// output/json_line.h: --json, one JSON object a line on the output channel
// (JSON Lines). The fields are written in the order given. Text that is
// valid UTF-8 is written as it is; text that is not is read as Latin-1
// (each byte 0x80-0xFF becomes the character of that code point), and the
// object ends in "latin1": the keys of those fields, so that a reader can
// get every byte back. Control characters are escaped as JSON says (a tab
// as \t). Knows nothing of the tables or of the queries.
#ifndef MOLK_OUTPUT_JSON_LINE_H_
#define MOLK_OUTPUT_JSON_LINE_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

// One field of an object: a key with text, or with a whole number.
struct json_field {
  const char* key;
  std::string_view text;
  int64_t number;
  bool numeric;
};

inline json_field json_text(const char* key, std::string_view text) {
  return {key, text, 0, false};
}
inline json_field json_number(const char* key, int64_t number) {
  return {key, {}, number, true};
}

// Writes the `count` fields as one object and a line end, through
// out_printf (whose failure stops the run).
void json_write_line(const json_field* fields, size_t count);

// True when `text` is valid UTF-8 (no overlong form, no surrogate, at most
// U+10FFFF).
bool json_valid_utf8(std::string_view text);

#endif  // MOLK_OUTPUT_JSON_LINE_H_
