// builder/reading/update.h: what an update takes over from the last build. A
// file whose size, modification time and language are those recorded keeps its
// tags, its uses and its words; once the names of the new tree are known, its
// uses are renumbered, those of names that are gone are dropped, and a file
// that holds a name that is new is scanned again.
#ifndef MOLK_BUILDER_READING_UPDATE_H_
#define MOLK_BUILDER_READING_UPDATE_H_

#include <string>
#include <vector>

#include "builder/reading/build_state.h"
#include "builder/reading/file_result.h"
#include "builder/reading/file_scan.h"

namespace molkdb {

// What take_over leaves of the record beside the results it takes: the
// old result of each file that is read again (by the file's place in the
// run; empty where the record has none) and whether the record holds the
// files of the run and no others.
struct left_over {
  std::vector<file_result> replaced;
  bool same_files = false;
};

// Moves into `results` (the files of this run, each once, in any order,
// with their stamps and languages) the recorded result of every file whose
// stamp and language are unchanged. Returns how many were taken. With
// `rest`, the other recorded results go there.
size_t take_over(build_state* last, std::vector<file_result>* results,
                 left_over* rest = nullptr);

// True when the result `now` of a file read again defines what `was`, its
// recorded result, defined: the same tags of known names (`known`) in the
// same order, each of the same name, kind and role, lines aside (its
// include operands, which the token scan finds, are not looked at).
bool defines_the_same(const file_result& was, const file_result& now,
                      const known_names& known);

// The same for the tags of file `file` of `scan` once the names that
// macros make of them are made (builder/reading/macro_names.h): a file
// whose macros make names defines what it defined when it makes them
// again.
bool defines_the_same(const file_result& was, const tree_scan& scan,
                      uint32_t file, const known_names& known);

// The names of the last build that refit_uses did not find, by their
// groups; the uses of them that it keeps bear PENDING_USE and the name's
// place here.
struct pending_names {
  std::vector<std::string> names;
  std::vector<uint8_t> groups;
};
constexpr uint32_t PENDING_USE = 1u << 31;

// Renumbers the uses of the scanned results from the names of `last` to
// `known`, dropping the uses of names that are no longer known, or with
// `pending` keeping them for settle_pending (a name that a macro makes is
// known once the macros are read). A result
// is marked to be scanned again when one of its words may now name
// another name: one that `last` lacks in the file's language group, or in
// a language of any letter case, one whose capitals another name took
// before. Returns how many were so marked. With `same_names`, it is set
// to whether `known` holds the names of `last` and no others, in any order.
// The names and the results are gone through on up to `jobs` threads.
size_t refit_uses(const build_state& last, const known_names& known,
                  std::vector<file_result>* results, bool* same_names = nullptr,
                  pending_names* pending = nullptr, unsigned jobs = 1);

// Gives each use that refit_uses kept for a name of `pending` that name's
// number in `known`, and drops those of names `known` still lacks. True
// when it lacks none.
bool settle_pending(const pending_names& pending, const known_names& known,
                    std::vector<file_result>* results);

}  // namespace molkdb

#endif  // MOLK_BUILDER_READING_UPDATE_H_
