// builder/reading/build_command.h: the command line that a build records with
// its state (builder/reading/build_state.h), and what `molkdb -u` makes of it:
// without PATH and options it takes the recorded ones; options that differ from
// them, or a PATH outside the recorded ones, stop it before anything is
// written; PATHs inside them are read again alone, the rest kept.
#ifndef MOLK_BUILDER_READING_BUILD_COMMAND_H_
#define MOLK_BUILDER_READING_BUILD_COMMAND_H_

#include <string>
#include <vector>

#include "builder/options.h"
#include "builder/reading/build_state.h"

namespace molkdb {

// The options of `opt` that shape the tables, in one form for one meaning,
// as parse_molkdb_options takes them back: --prototypes, --keep-first and
// --keep-case when set, each --drive=X=FOLDER (absolute, in order),
// --ctags=PROGRAM (made absolute when it names a folder), --languages,
// --kinds (kind_list_text) and each --map-LANG=PATTERNS (in order). The
// defaults are written out too.
std::vector<std::string> shaping_options(const molkdb_options& opt);

// How the command line records --split and --part-size=N.
constexpr const char* SPLIT_OPTION = "--split";
constexpr const char* PART_SIZE_OPTION = "--part-size=";

// The command line of `opt` as a build records it: shaping_options, then
// --split and --part-size=N when given (which -u takes back whatever else
// is given: they shape no file's results), and the PATH operands made
// absolute against the current folder (without -k, whose files go in
// their order, sorted and each once).
build_command command_of(const molkdb_options& opt);

// `path` absolute and in normal form against the current folder; an empty
// path stays empty.
std::string absolute_path(const std::string& path);

// What differs between the recorded options `was` and those of the run
// `now` (each shaping_options), option by option, as
// "--prototypes then, no --prototypes now; --drive=C=/a then, --drive=C=/b
// now"; empty when they are the same.
std::string shaping_differences(const std::vector<std::string>& was,
                                const std::vector<std::string>& now);

// True when the absolute, normal `path` is one of `roots` or lies below
// one of them.
bool path_inside(const std::string& path,
                 const std::vector<std::string>& roots);

// Takes --split and --part-size=N out of the recorded options `options`;
// when `opt` has no --split, it gets them (a set is written again).
void take_set_options(std::vector<std::string>* options, molkdb_options* opt);

// Sets in `opt` the recorded options `options` (shaping_options of the
// last build); those that do not shape the tables stay. False, with
// `error` set, when they cannot be read.
bool take_shaping_options(const std::vector<std::string>& options,
                          molkdb_options* opt, std::string* error);

}  // namespace molkdb

#endif  // MOLK_BUILDER_READING_BUILD_COMMAND_H_
