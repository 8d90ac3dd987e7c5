// builder/reading/reading.h: the second stage of a build, reading the
// sources.
//
//   in:  the source files and their languages (builder/sources/sources.h);
//        with -u the record of the last build (build_state.h), whose
//        command line settles the run's PATHs and options first
//        (update_settle.h: settle_update) and whose results the files that
//        have not changed keep (update.h: take_over)
//   out: per file a file_result (file_result.h): its tags from ctags and
//        its pool of children (ctags.h, ctags_pool.h), with the names that
//        macros give its definitions (macro_names.h), its uses of known
//        names from the token scan of its language (tokens.h,
//        file_scan.h), less those that its parameters, locals and
//        declarations take (scopes.h), its lines and stamp; then the tree's
//        results in path order (tree_results.h), the tree_scan that the model
//        is made from (builder/model/tree.h), and the new build state with the
//        command line it records (build_state.h, build_command.h)
#ifndef MOLK_BUILDER_READING_READING_H_
#define MOLK_BUILDER_READING_READING_H_

#include "builder/reading/build_command.h"
#include "builder/reading/build_state.h"
#include "builder/reading/ctags.h"
#include "builder/reading/ctags_pool.h"
#include "builder/reading/file_result.h"
#include "builder/reading/file_scan.h"
#include "builder/reading/macro_names.h"
#include "builder/reading/made_uses.h"
#include "builder/reading/scopes.h"
#include "builder/reading/tree_results.h"
#include "builder/reading/update.h"
#include "builder/reading/update_settle.h"

#endif  // MOLK_BUILDER_READING_READING_H_
