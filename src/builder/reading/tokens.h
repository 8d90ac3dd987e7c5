// builder/reading/tokens.h: the identifiers of one source text that can name an
// item, with their lines, under the lexical rules of its language.
// Comments and string literals are passed over in every language; so are,
// in C and C++, #include operands, the text of #error and #warning, and
// groups under #if 0. Macro names after #define, #ifdef, #ifndef and
// defined, member names after "." or "->" and tag names after struct,
// union or enum (C and C++), are handed on with their place, so that they
// can name only a macro, a member, or a tag or a macro. Two names are no
// uses, as no expansion takes place there: that after #undef, and that of
// an #ifndef whose next token is a #define of the same name (a header's
// guard, a default definition), which belongs to that definition.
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
  PLACE_TAG,     // after struct, union or enum in C or C++ (attributes
                 // passed over): names only a struct, union, enum or class,
                 // or a macro ("struct STAT_TYPE st")
  PLACE_C_CODE,  // a code use in a file held to C's rules on tags, outside
                 // macro bodies: names no struct, union or enum tag (set
                 // by add_uses, builder/reading/tree_results.h; never by
                 // the scan)
};

// Whether a use is a call: the name followed by "(" as the next token on
// its line or as the first token of the next (comments count as nothing;
// a line end is no break inside a #define continued by a splice, and the
// end of a directive line ends the chance), or the name that ends a macro's
// body without one (#define alias real). In Go, Python and Ruby, where a
// line end can end a statement, only a "(" on the name's line counts; in
// Rust a macro's "name!(", "name![" and "name!{" are calls too; in the
// shell a command word is a call; in make nothing is.
enum use_call : uint8_t {
  USE_PLAIN,
  USE_CALL,
  USE_THROUGH,  // the last token of a #define body, an identifier
};

struct ident_use {
  std::string_view name;  // points into the scanned text
  uint32_t line;          // from 1
  uint8_t place = PLACE_CODE;
  uint8_t call = USE_PLAIN;  // a use_call
};

// Appends every such identifier of `text` to `out` in text order, each
// with its place and call mark. Sets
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
