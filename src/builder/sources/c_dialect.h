// builder/sources/c_dialect.h: whether the .c files of a tree are C++. Some
// C++ trees name their sources .c, which ctags maps to C: its C parser takes
// `Shape::area` for a function, and the uses of such a method
// (`s->area()`) are never its references. A file tells its dialect by
// constructs of one language only, outside comments, strings, preprocessor
// lines and the branches of `#if 0` and of conditions on __cplusplus:
//   C++ only  `a::b`, `class X {` (or `:`, `final`), `namespace X {`,
//             `using namespace`, `template <typename`/`class`/`>`
//   C only    a C++ keyword used as a name: `p->new`, `.class`, `new)`,
//             `int private;`, `struct x *this` is not enough (`this` ends
//             C++ expressions too)
// The tree's .c files are read as C++ when more of them hold C++ than C:
// all of them, not file by file, so that one --map option gives the same.
#ifndef MOLK_BUILDER_SOURCES_C_DIALECT_H_
#define MOLK_BUILDER_SOURCES_C_DIALECT_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "builder/sources/languages.h"

namespace molkdb {

// The first construct of each language in a text; line 0 for none.
struct dialect_signs {
  uint32_t cxx_line = 0;
  std::string cxx;  // as "class Shape", "Shape::area", "namespace geo"
  uint32_t c_line = 0;
  std::string c;  // as "->new", "private;"
};

// The signs of one file's text.
dialect_signs c_dialect_signs(std::string_view text);

// What the files of a tree show, and the first file of each language.
struct dialect_vote {
  size_t files = 0;                // the files looked at
  size_t cxx = 0;                  // those that hold C++
  size_t c = 0;                    // those that hold C only
  std::string cxx_first, c_first;  // "path:line: construct"
};

// The vote of the files `paths` (of `sizes` bytes, read no further; opened
// without waiting, so that a FIFO put in the place of one gives no signs),
// read on up to `jobs` threads. A file without "::", "class", "namespace"
// or "template" holds no C++: such files are looked at for C only once
// some file holds C++ (without C++ the count of C tells nothing).
dialect_vote c_dialect_vote(const std::vector<std::string>& paths,
                            const std::vector<uint64_t>& sizes, unsigned jobs);

// Counts the signs of the file `path` in `vote`.
void dialect_vote_add(dialect_vote* vote, const std::string& path,
                      const dialect_signs& signs);

// True when the tree's .c files are C++: more of them hold C++ than C.
bool dialect_is_cxx(const dialect_vote& vote);

// The note of the decision on standard error, without "molkdb: " and the
// line's end; empty when no file holds C++.
std::string dialect_note(const dialect_vote& vote);

// True when the .c files are C's to judge: C and C++ are both read, and no
// --map option of `maps` (canonical, as options.maps) names either.
bool dialect_wanted(const language_map& m,
                    const std::vector<std::string>& maps);

// True when `path` is in C by one of C's file extensions in `m`.
bool of_c_extension(const language_map& m, std::string_view path);

// Gives C's file extensions to C++ in `m` and tells ctags so (its --map
// options); language_of then takes such files as C++.
void read_c_files_as_cxx(language_map* m);

}  // namespace molkdb

#endif  // MOLK_BUILDER_SOURCES_C_DIALECT_H_
