// lsp/json_text.cc: locations and responses written as JSON text.
#include "lsp/json_text.h"

#include <charconv>

namespace {

template <typename N>
void append_number(std::string* out, N n) {
  // The longest 32-bit int, -2147483648, takes 11 characters, so to_chars has room enough and r.ec
  // needs no look. It writes no closing null: r.ptr marks the end.
  char digits[24];
  auto r = std::to_chars(digits, digits + sizeof digits, n);
  out->append(digits, r.ptr);
}

void append_position(std::string* out, int line, uint32_t character) {
  out->append("{\"character\":");
  append_number(out, character);
  out->append(",\"line\":");
  append_number(out, line);
  out->push_back('}');
}

}  // namespace

void json_text_location(std::string* out, std::string_view uri, int line,
                        uint32_t start, uint32_t end) {
  out->append("{\"range\":{\"end\":");
  append_position(out, line, end);
  out->append(",\"start\":");
  append_position(out, line, start);
  out->append("},\"uri\":\"");
  out->append(uri);
  out->append("\"}");
}

std::string json_text_of(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string json_text_result(const nlohmann::json& id,
                             std::string_view result) {
  std::string out = "{\"id\":" + json_text_of(id) + ",\"jsonrpc\":\"2.0\",";
  out.append("\"result\":");
  // Copied in unparsed: text that is not one complete JSON value would spoil the whole response.
  out.append(result);
  out.push_back('}');
  return out;
}
