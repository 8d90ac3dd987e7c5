// output/json_line.cc: the JSON lines of --json, built and escaped by
// nlohmann's JSON library (a header only).
#include "output/json_line.h"

#include <nlohmann/json.hpp>
#include <string>

#include "output/out_channel.h"

namespace {

// The length of the UTF-8 sequence that starts with `lead`, or 0 for a
// byte that starts none.
size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) {
    return 1;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    return 2;
  }
  if (lead >= 0xE0 && lead <= 0xEF) {
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    return 4;
  }
  return 0;
}

// True when the `n` bytes after the lead at `p` continue a sequence that
// stands for a character: no overlong form, no surrogate, none past
// U+10FFFF.
bool continues(const unsigned char* p, size_t n) {
  for (size_t i = 1; i < n; ++i) {
    if ((p[i] & 0xC0) != 0x80) {
      return false;
    }
  }
  if (n == 3) {
    return !(p[0] == 0xE0 && p[1] < 0xA0) && !(p[0] == 0xED && p[1] >= 0xA0);
  }
  if (n == 4) {
    return !(p[0] == 0xF0 && p[1] < 0x90) && !(p[0] == 0xF4 && p[1] >= 0x90);
  }
  return true;
}

// Each byte of `text` as the Latin-1 character of its value, in UTF-8.
std::string latin1_to_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out += c;
    } else {
      out += static_cast<char>(0xC0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return out;
}

}  // namespace

bool json_valid_utf8(std::string_view text) {
  auto p = reinterpret_cast<const unsigned char*>(text.data());
  size_t size = text.size();
  for (size_t i = 0; i < size;) {
    size_t n = sequence_length(p[i]);
    if (n == 0 || n > size - i || !continues(p + i, n)) {
      return false;
    }
    i += n;
  }
  return true;
}

void json_write_line(const json_field* fields, size_t count) {
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  nlohmann::ordered_json latin1 = nlohmann::ordered_json::array();
  for (size_t i = 0; i < count; ++i) {
    const json_field& f = fields[i];
    if (f.numeric) {
      object[f.key] = f.number;
    } else if (json_valid_utf8(f.text)) {
      object[f.key] = std::string(f.text);
    } else {
      object[f.key] = latin1_to_utf8(f.text);
      latin1.push_back(f.key);
    }
  }
  if (!latin1.empty()) {
    object["latin1"] = std::move(latin1);
  }
  std::string line = object.dump();
  out_printf("%s\n", line.c_str());
}
