// builder/reading/update_settle.h: what a run with -u settles before any
// source is read. In: the options of the command line and the record of
// the last build (its command line, its files). Out: the database to
// update (found as molk finds one when none is named), the PATHs and
// options of the run, the PATHs read again when they lie inside the
// recorded ones, and the recorded files kept as they were beside the
// sources found under those PATHs.
#ifndef MOLK_BUILDER_READING_UPDATE_SETTLE_H_
#define MOLK_BUILDER_READING_UPDATE_SETTLE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "builder/options.h"
#include "builder/reading/build_state.h"
#include "builder/sources/languages.h"
#include "builder/sources/scan.h"

namespace molkdb {

// Why a record cannot be used, or null when it can.
const char* verdict_text(state_verdict v);

// With -u, before anything is read: the PATHs and options of the run from
// the command line that the last build recorded. Without PATH and options
// it takes the recorded ones; options that differ, or a PATH outside the
// recorded ones, would change what the database holds and stop the run;
// PATHs inside them (not the whole recorded tree) fill `inside`. Without a
// usable record, a run with PATHs reads every file (said so after the
// walk) and one without stops. A usable record also settles the language
// of the .c files (opt->c_files_cxx, c_files_settled): as the last build
// read them. `state` is the record's file; with `bytes`, its bytes are
// left there when it is usable (for read_state). False, with
// `error` set, when the run stops.
bool settle_update(const std::string& state, molkdb_options* opt,
                   std::vector<std::string>* inside, std::string* error,
                   std::string* bytes = nullptr);

// True when a walk of the recorded PATHs would take the file `path` found
// under the PATHs a -u reads again: it is one of `paths` (the recorded
// PATHs) itself, or no folder on its way from one is hidden and its
// language (`map`) is read.
bool walk_takes(const std::vector<std::string>& paths, const language_map& map,
                const std::string& path);

// With `inside` (the PATHs a -u reads again, inside the recorded
// opt.paths): the files of the last build outside those PATHs, as
// recorded (not looked at again), added to the sources found under them
// that a walk of the recorded PATHs takes, in the order of such a walk.
void keep_recorded(const molkdb_options& opt, const language_map& map,
                   const std::vector<std::string>& inside,
                   const build_state& last, std::vector<found_source>* found);

// With -u and no base named: the database that molk would read, here or
// in the nearest folder above that may be trusted.
std::string update_base();

// The files (FF records) of the database at `base`, or -1 when there is
// none or it cannot be read (file_open_regular: not waited for).
int64_t files_in_place(const std::string& base);

}  // namespace molkdb

#endif  // MOLK_BUILDER_READING_UPDATE_SETTLE_H_
