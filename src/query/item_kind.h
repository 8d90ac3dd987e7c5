// query/item_kind.h: --kind, the kind of each item at the end of the
// lines of -a, -B, -C and -c: KIND of the spellings table
// (xref/spellings.h), as ctags names it ("function", "macro", "struct",
// ...). An item without one gets "-"; where a part has no spellings table
// or its table no kinds, that is said once on standard error.
#ifndef MOLK_QUERY_ITEM_KIND_H_
#define MOLK_QUERY_ITEM_KIND_H_

#include <cstddef>
#include <cstdint>

// Characters of a kind column: the tab, KIND C16 and the NUL.
constexpr size_t KIND_COLUMN_SIZE = 1 + 16 + 1;

// The end of a line for FS record `s` of the current part into `column`
// (KIND_COLUMN_SIZE bytes): "" without --kind, else a tab and the item's
// kind; returns `column`.
const char* kind_column(uint32_t s, char* column);

// --json: the kind of FS record `s` of the current part into `kind`
// (`size` bytes). False, nothing said, where the part records none for it.
bool item_kind_known(uint32_t s, char* kind, size_t size);

#endif  // MOLK_QUERY_ITEM_KIND_H_
