// builder/tree_results.cc: the known names and the scan of the whole tree.
#include "builder/tree_results.h"

#include <algorithm>
#include <cstddef>

namespace molkdb {

// Gathers the results of the files into one scan of the tree. The names are collected first, since
// start_scan records each tag by its number among them; add_uses then appends lines and uses, one
// range of files at a time. A file is known by its place in the results, so files and results must
// match one to one. Characters are cast to unsigned char because isdigit and isalnum are undefined
// for other negative values.
bool is_identifier(std::string_view s) {
  if (s.empty() || isdigit(static_cast<unsigned char>(s[0]))) {
    return false;
  }
  for (char c : s) {
    if (!isalnum(static_cast<unsigned char>(c)) && c != '_') {
      return false;
    }
  }
  return true;
}

known_names collect_names(const std::vector<file_result>& results) {
  known_names k;
  size_t tags = 0;
  for (const file_result& r : results) {
    tags += r.tags.size();
  }
  // One slot per tag is an upper bound, as a name met twice in a group is kept once.
  k.names.reserve(tags);
  k.groups.reserve(tags);
  for (const file_result& r : results) {
    for (const file_tag& t : r.tags) {
      add_known_name(&k, t.group, t.name);
    }
  }
  return k;
}

void start_scan(const std::vector<file_result>& results,
                std::vector<source_file>* files, known_names* known,
                tree_scan* scan) {
  scan->files = std::move(*files);
  // A vector moved whole keeps its strings where they are.
  scan->names = std::move(known->names);
  size_t tags = 0;
  for (const file_result& r : results) {
    tags += r.tags.size();
  }
  scan->tags.reserve(tags);
  for (uint32_t f = 0; f < results.size(); ++f) {
    size_t first = scan->tags.size();
    for (const file_tag& t : results[f].tags) {
      uint32_t k = find_known_name(*known, t.group, t.name);
      if (k == NO_NAME) {
        continue;
      }
      scan->tags.push_back(
          {f, k, t.line, t.end, t.body, t.file_local, t.member, t.macro});
      scan->definitions += t.body ? 1 : 0;
    }
    std::stable_sort(
        scan->tags.begin() + static_cast<std::ptrdiff_t>(first),
        scan->tags.end(),
        [](const tag_site& a, const tag_site& b) { return a.line < b.line; });
  }
}

void add_uses(const std::vector<file_result>& results, size_t from, size_t to,
              tree_scan* scan) {
  size_t uses = scan->uses.size();
  for (size_t f = from; f < to; ++f) {
    uses += results[f].uses.size();
  }
  scan->uses.reserve(uses);
  for (size_t f = from; f < to; ++f) {
    scan->files[f].lines = results[f].lines;
    for (const file_use& u : results[f].uses) {
      scan->uses.push_back({static_cast<uint32_t>(f), u.line, u.name, u.place});
    }
  }
}

}  // namespace molkdb
