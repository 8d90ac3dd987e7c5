// builder/reading/scopes.h: the names that no use of an item can be. Beside
// the items, ctags reports (C, C++) the parameters and locals of functions
// and macros, and the members, variables and enumerators that are no items;
// with the bodies of functions, prototypes and macros these tell which uses
// of the token scan name a name of the function itself, or declare one, and
// are dropped before the tables are made.
//   - A parameter or local shadows its name from its line to the end of the
//     body (function, prototype or macro) whose lines hold it; blocks
//     inside the body are not told apart.
//   - A member, variable or enumerator that is no item is a site, as an
//     item's own tag is (builder/model/sites.h): the first use of its name
//     on its line is the declaration.
// Only uses in PLACE_CODE are dropped: a name after "." or "->", after
// struct, union or enum, or in a macro place is never a local.
#ifndef MOLK_BUILDER_READING_SCOPES_H_
#define MOLK_BUILDER_READING_SCOPES_H_

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "builder/model/tree.h"
#include "builder/reading/tokens.h"

namespace molkdb {

// What a tag of a kind that becomes no item tells the scan.
enum scope_role : uint8_t {
  SCOPE_NONE,
  SCOPE_BODY,   // a function, prototype or macro: the lines of its body
  SCOPE_LOCAL,  // a parameter or local: its name, shadowed to the body's end
  SCOPE_SITE,   // a member, variable or enumerator: a site at its line
};

struct scope_kind {
  const char* name;  // the ctags kind
  scope_role role;
};

// The ctags kinds of a language's scopes (C, C++), empty for the others.
std::span<const scope_kind> scope_kinds(syntax lex);

// The role of ctags kind `kind` in a language of rules `lex`.
scope_role scope_role_of(syntax lex, std::string_view kind);

// A scope tag of one file: kept from ctags for the token scan of its file,
// never recorded in the build state.
struct scope_tag {
  std::string name;  // unqualified; empty for a body
  uint32_t line = 0;
  uint32_t end = 0;  // a body's last line
  uint8_t role = SCOPE_NONE;
};

// Drops from `uses` (one file's, in text order) the uses in PLACE_CODE that
// `tags` (the file's scope tags, in any order) take: those of a name that a
// parameter or local shadows at the use's line, and the first that many
// uses of a name on a line where so many sites declare it. `name_of` gives
// the name index that a spelling has among the uses, or NO_NAME
// (UINT32_MAX, builder/sources/languages.h).
void drop_scoped_uses(const std::vector<scope_tag>& tags,
                      const std::function<uint32_t(std::string_view)>& name_of,
                      std::vector<file_use>* uses);

}  // namespace molkdb

#endif  // MOLK_BUILDER_READING_SCOPES_H_
