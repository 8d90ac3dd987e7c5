// builder/reading/made_uses.h: the uses of the names that macros invoked
// at file scope define ("COVERAGE_DEFINE(flows);" defines counter_flows),
// which are known only once the uses of the rest are found: the files
// that may spell them are scanned again, and their uses of those names
// alone join the ones found, in text order.
#ifndef MOLK_BUILDER_READING_MADE_USES_H_
#define MOLK_BUILDER_READING_MADE_USES_H_

#include <cstdint>
#include <string>
#include <vector>

#include "builder/model/tree.h"
#include "builder/reading/file_result.h"
#include "builder/reading/file_scan.h"

namespace molkdb {

// Adds to `scan` the uses of its names from index `first` on (the names
// that add_invocation_defs added; `known` indexes them all), and with
// `uses_kept` to the uses of `results` too (results and scan then hold
// the same uses, add_uses). Only the files whose words hold such a name
// are read again. A use is added where a scan that knew the names from the
// start puts it; a file that has changed since it was read adds none. Up
// to `jobs` threads scan. False, with `error`, for a file that cannot be
// read.
bool add_made_uses(const known_names& known, uint32_t first, unsigned jobs,
                   bool uses_kept, std::vector<file_result>* results,
                   tree_scan* scan, std::string* error);

}  // namespace molkdb

#endif  // MOLK_BUILDER_READING_MADE_USES_H_
