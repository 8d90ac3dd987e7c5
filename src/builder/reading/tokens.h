// builder/reading/tokens.h: the identifiers of one source text that can name an
// item, with their lines, under the lexical rules of its language.
// Comments and string literals are passed over in every language; so are,
// in C and C++, #include operands, the text of #error and #warning, and
// groups under #if 0. Macro names after #define, #undef, #ifdef, #ifndef
// and defined, and member names after "." or "->" (C and C++), are handed
// on with their place, so that they can name only a macro or a member.
#ifndef MOLK_BUILDER_READING_TOKENS_H_
#define MOLK_BUILDER_READING_TOKENS_H_

#include <cstdint>
#include <string_view>
#include <vector>

namespace molkdb {

// The lexical rules of a language (builder/sources/languages.cc says which
// ctags language follows which).
enum class syntax : uint8_t {
  C,
  CPP,
  CSHARP,
  JAVA,
  JAVASCRIPT,
  GO,
  RUST,
  PYTHON,
  RUBY,
  PERL,
  SHELL,
  MAKE,
  LUA,
  SQL,
};

// Where a use stands.
enum use_place : uint8_t {
  PLACE_CODE,    // can name any item
  PLACE_MEMBER,  // after "." or "->" in C or C++: names only a member
  PLACE_MACRO,   // after #define, #undef, #ifdef, #ifndef, defined
};

struct ident_use {
  std::string_view name;  // points into the scanned text
  uint32_t line;          // from 1
  uint8_t place = PLACE_CODE;
};

// Appends every such identifier of `text` to `out` in text order. Sets
// `line_count` to the number of lines (a last line without a line end
// counts). With `includes`, appends to it the operand of each #include,
// #include_next and #import line of C and C++ outside groups under #if 0
// that is a literal "path" or <path>, with its quotes or angle brackets;
// a macro operand is passed over.
void scan_identifiers(std::string_view text, std::vector<ident_use>* out,
                      uint32_t* line_count, syntax lang,
                      std::vector<std::string_view>* includes = nullptr);

}  // namespace molkdb

#endif  // MOLK_BUILDER_READING_TOKENS_H_
