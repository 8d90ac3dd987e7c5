// builder/tree_results.h: from the results of the files, in path order, to
// the scan that the tables are made from: the known names (those of every
// tag, in file order, then tag order) and the tags and uses of every file.
#ifndef MOLK_BUILDER_TREE_RESULTS_H_
#define MOLK_BUILDER_TREE_RESULTS_H_

#include <string>
#include <string_view>
#include <vector>

#include "builder/file_result.h"
#include "builder/file_scan.h"
#include "builder/tables.h"

namespace molkdb {

// True for a name that can be an item: letters, digits and underscores,
// not starting with a digit. Tags of other names are passed over.
bool is_identifier(std::string_view s);

// The names of the tags of `results`, each once per language group.
known_names collect_names(const std::vector<file_result>& results);

// The scan of `files` (the files of `results`, in the same order) without
// uses: the known names, and every tag whose name is known, in file order,
// then by line (ctags' order kept for one line). The files and the names
// are moved into the scan; the index of `known` then points at the names in
// scan->names. The files' tags are found on up to `jobs` threads.
void start_scan(const std::vector<file_result>& results,
                std::vector<source_file>* files, known_names* known,
                tree_scan* scan, unsigned jobs = 1);

// Adds the lines and uses of the results from `from` to `to` (scanned
// ones) to `scan`, which holds those of the files before `from`.
void add_uses(const std::vector<file_result>& results, size_t from, size_t to,
              tree_scan* scan);

}  // namespace molkdb

#endif  // MOLK_BUILDER_TREE_RESULTS_H_
