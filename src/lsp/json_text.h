// lsp/json_text.h: JSON text written by hand for the long lists of the
// server (the references of a much used name), byte for byte as
// nlohmann's dump() writes the same values: keys in their sorted order,
// no blanks. A list of thousands of locations is written in a fraction of
// the time that building and dumping its JSON values takes.
#ifndef MOLK_LSP_JSON_TEXT_H_
#define MOLK_LSP_JSON_TEXT_H_

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

// Appends the Location {"range":{"end":...,"start":...},"uri":URI} of the
// columns `start` to `end` on `line` (from 0). `uri` must need no escapes
// (a file URI as path_to_uri writes it: letters, digits, "-._~/:%").
void json_text_location(std::string* out, std::string_view uri, int line,
                        uint32_t start, uint32_t end);

// The text of a value as the server writes every message: invalid UTF-8
// replaced, not thrown for.
std::string json_text_of(const nlohmann::json& value);

// The text of the response {"id":ID,"jsonrpc":"2.0","result":RESULT} for
// a result already written as JSON text.
std::string json_text_result(const nlohmann::json& id, std::string_view result);

#endif  // MOLK_LSP_JSON_TEXT_H_
