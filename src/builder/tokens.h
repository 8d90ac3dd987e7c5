// builder/tokens.h: the identifiers of one C source text that can name a
// function, with their lines. Comments, string and character literals,
// #include operands, the text of #error and #warning, macro names after
// #define, #undef, #ifdef, #ifndef and defined, groups under #if 0, and
// member names after "." or "->" are passed over.
#ifndef MOLK_BUILDER_TOKENS_H_
#define MOLK_BUILDER_TOKENS_H_

#include <cstdint>
#include <string_view>
#include <vector>

namespace molkdb {

struct ident_use {
  std::string_view name;  // points into the scanned text
  uint32_t line;          // from 1
};

// Appends every such identifier of `text` to `out` in text order. Sets
// `line_count` to the number of lines (a last line without a line end
// counts).
void scan_identifiers(std::string_view text, std::vector<ident_use>* out,
                      uint32_t* line_count);

}  // namespace molkdb

#endif  // MOLK_BUILDER_TOKENS_H_
