// builder/model/includes.h: what a file of the tree can see through the
// #include lines of C and C++.
//
// An operand "x" names the file x beside the including file when the tree
// has it; else, as <x> always does, the tree's files whose path is x or
// ends in /x: the nearest of them to the including file (the most leading
// folders in common), of those the least deep, and all that tie so. An
// operand that names no file of the tree is dropped, and so is a file's
// include of itself.
//
// A translation unit is a file read as C or C++ that is no header (a file
// whose name ends in .h, .hpp, .inc and the like, or has no extension). It
// reaches itself and, to any depth, what its includes name. A file sees
// the items of another when some translation unit reaches both.
#ifndef MOLK_BUILDER_MODEL_INCLUDES_H_
#define MOLK_BUILDER_MODEL_INCLUDES_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "builder/model/tree.h"

namespace molkdb {

// True for a path whose name is that of a header.
bool is_header(std::string_view path);

// `path` with "." and empty folders left out and each "dir/.." taken back
// (a ".." that has nothing to take back stays, or leaves a root).
std::string normal_path(std::string_view path);

// Per file below `count`: the files below `count` that its includes name,
// sorted, each once; none at all in a tree without translation units.
std::vector<std::vector<uint32_t>> include_targets(
    const std::vector<source_file>& files, uint32_t count, unsigned jobs);

// Per file, the translation units that reach it, sorted (those of file f
// are tus[first[f]] up to tus[first[f + 1]]); left empty when no file
// includes another.
struct include_reach {
  std::vector<uint32_t> first;
  std::vector<uint32_t> tus;
  bool any = false;  // some file includes another
};

// The reach of the first `count` files, whose includes name `targets`
// (include_targets), worked out on up to `jobs` threads. With `about`, only
// the translation units that reach a file it marks are followed: the
// reach then answers sees(r, u, d) and unreached(r, u) for those files u
// alone.
include_reach reach_of(const std::vector<source_file>& files, uint32_t count,
                       const std::vector<std::vector<uint32_t>>& targets,
                       unsigned jobs, const std::vector<char>* about = nullptr);

// True when some translation unit reaches both file `u` and file `d`.
bool sees(const include_reach& r, uint32_t u, uint32_t d);

// True when no translation unit reaches file `f`.
inline bool unreached(const include_reach& r, uint32_t f) {
  return r.first[f] == r.first[f + 1];
}

}  // namespace molkdb

#endif  // MOLK_BUILDER_MODEL_INCLUDES_H_
