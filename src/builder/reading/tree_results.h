// builder/reading/tree_results.h: from the results of the files, in path order,
// to the scan that the tables are made from: the known names (those of every
// tag, in file order, then tag order) and the tags and uses of every file;
// and back, when files turn out to have changed while they were read.
#ifndef MOLK_BUILDER_READING_TREE_RESULTS_H_
#define MOLK_BUILDER_READING_TREE_RESULTS_H_

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "builder/model/tree.h"
#include "builder/reading/file_result.h"
#include "builder/reading/file_scan.h"

namespace molkdb {

// True for a name that can be an item: letters, digits and underscores,
// not starting with a digit. Tags of other names are passed over.
bool is_identifier(std::string_view s);

// The names of the tags of `results`, each once per language group, in the
// order of their first tag. Which tags come first for their name is found
// on up to `jobs` threads; the index is then built in that order.
known_names collect_names(const std::vector<file_result>& results,
                          unsigned jobs = 1);

// The scan of `files` (the files of `results`, in the same order) without
// uses: the known names, and every tag whose name is known, in file order,
// then by line (ctags' order kept for one line). The files and the names
// are moved into the scan; the index of `known` then points at the names in
// scan->names. The files' tags are found on up to `jobs` threads.
void start_scan(const std::vector<file_result>& results,
                std::vector<source_file>* files, known_names* known,
                tree_scan* scan, unsigned jobs = 1);

// After a token scan that found some files lost (file_result::lost): the
// scan made by start_scan taken back into `files` (the files and their tags
// into `results`), the lost files left out of both and of `read` (one flag
// per file), and `known` made anew from the tags of the rest, to whose names
// the uses of the scanned files are renumbered; a file whose words may now
// name another name is to be scanned again (so is a file of a language of
// any letter case without words, scan_files: its capitals may name another
// name once a spelling is gone). A note naming each lost file
// goes to `notes`. The tables made after the next scan are those of a whole
// build of the files that were read.
void leave_out_lost(tree_scan* scan, std::vector<source_file>* files,
                    known_names* known, std::vector<file_result>* results,
                    std::vector<char>* read, std::vector<std::string>* notes);

// True when the uses of `r` follow C's rule on tags: a plain name names no
// struct, union or enum. So are the files read as C, and with `headers_c`
// (more files of the tree are read as C than, headers aside, as C++) the
// headers, ".h", read as C++.
bool held_to_c(const file_result& r, bool headers_c);

// True when more files are read as C than, headers (".h") left aside, as
// C++: the headers of the tree are then C's. A few C++ tests in a C tree
// leave its headers C's.
bool headers_are_c(const std::vector<file_result>& results);

// The first and last lines of the macros with a body of file `f` of `scan`,
// by line.
std::vector<std::pair<uint32_t, uint32_t>> macro_bodies(const tree_scan& scan,
                                                        size_t f);

// The place that add_uses gives the use `u` of a file held to C whose
// macro_bodies are `bodies`: one in PLACE_CODE goes to PLACE_C_CODE outside
// the bodies, or where it is a call. `next_body` starts at 0 and follows
// the uses of the file in text order.
uint8_t held_place(const std::vector<std::pair<uint32_t, uint32_t>>& bodies,
                   size_t* next_body, const file_use& u);

// Adds the lines, include operands and uses of the results from `from` to `to`
// (scanned ones) to `scan`, which holds those of the files before `from`. In a
// file held to C (held_to_c, headers as `results` shows them) a use in
// PLACE_CODE is put in PLACE_C_CODE. With `only`, the uses of the files it
// marks alone.
void add_uses(const std::vector<file_result>& results, size_t from, size_t to,
              tree_scan* scan, const std::vector<char>* only = nullptr);

// The same for all of `results`, each file's uses and include operands
// freed (moved) once the scan has them: for a build that makes no build
// state of the results (its words are kept for add_made_uses).
void move_uses(std::vector<file_result>* results, tree_scan* scan);

}  // namespace molkdb

#endif  // MOLK_BUILDER_READING_TREE_RESULTS_H_
