// builder/reading/misread_headers.h: the header of a C function that ctags
// misreads. After a macro invocation outside any function, such as
// "weak_alias (__re_search_2, re_search_2)" before an #endif, ctags takes
// the invocation for the function's declarator and the real header
// ("static int\nPREFIX(re_search_2) (struct re_pattern_buffer *bufp, ...)")
// for declarations of its parameters, and names the body after the
// invocation. Such a tag has a parameter list of bare names; the real
// header is the last declarator before the body's "{".
#ifndef MOLK_BUILDER_READING_MISREAD_HEADERS_H_
#define MOLK_BUILDER_READING_MISREAD_HEADERS_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace molkdb {

// True when `signature` (ctags' "(a, b)") lists bare names only, as an
// invocation does: at least one, and none a type with a name ("void"
// alone, or an empty list, is a real header's).
bool bare_parameters(std::string_view signature);

// In C or C++ `text`, the function whose body follows the tag at `line`
// (from 1): the last name before the body's first "{" that a "(" follows,
// outside parentheses, comments, literals and directive lines, where a
// type or "*" stands before it (not a ")", as before an attribute macro).
// Sets `name` and `at` (its line) and returns true when that is another
// name or line than the tag's `tag_name` at `line`; false when it is the
// same, or none is found before line `end`.
bool real_header(std::string_view text, uint32_t line, uint32_t end,
                 std::string_view tag_name, std::string* name, uint32_t* at);

}  // namespace molkdb

#endif  // MOLK_BUILDER_READING_MISREAD_HEADERS_H_
