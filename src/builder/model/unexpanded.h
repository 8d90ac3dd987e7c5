// builder/model/unexpanded.h: the macros that no code of the tree expands.
// A use inside a macro's body is one the compiler sees only where the
// macro is expanded; a macro that nothing outside macro bodies names, nor
// the body of a macro that is expanded, is never expanded, and the uses in
// its bodies are no references.
#ifndef MOLK_BUILDER_MODEL_UNEXPANDED_H_
#define MOLK_BUILDER_MODEL_UNEXPANDED_H_

#include <cstdint>
#include <vector>

#include "builder/model/tree.h"

namespace molkdb {

struct macro_reach {
  // Per item: a macro with a body that no code expands, whose uses in
  // its bodies are passed over.
  std::vector<char> unexpanded;
  // Per file: it holds the body of such a macro.
  std::vector<char> file_unexpanded;
  // Per name: a macro whose bodies hold uses, so that whether it is
  // expanded changes references (what an update must not change unseen).
  std::vector<char> watched;
};

// The reach of the macros among `item_tags` (per item, in file and line
// order, its tag in scan.tags) over the uses of the first `files` files:
// a use of a macro's name (in any place but a member's) outside every
// macro body expands it, and so does one in the body of a macro that is
// expanded, but not one in a body of its own name (a #define's own line
// among them).
// With `uses`, the uses of each file are those it points at, not those
// of the scan (which an update's patch fills with the files read again
// alone).
using file_uses_list = std::vector<const std::vector<file_use>*>;
macro_reach reach_of_macros(const tree_scan& scan,
                            const std::vector<uint32_t>& item_tags,
                            uint32_t files,
                            const file_uses_list* uses = nullptr);

}  // namespace molkdb

#endif  // MOLK_BUILDER_MODEL_UNEXPANDED_H_
