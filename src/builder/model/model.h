// builder/model/model.h: the third stage of a build, the model of the
// tables.
//
//   in:  the tree_scan (tree.h): the files, their tags and the uses of
//        names, each in one shape, and the build options (-k, -p, the
//        record limit)
//   out: the rows of FS, FD, FE and FF (tables.h: build_xref; the records
//        of xref/records.h), the files kept within the limits of the
//        record links (limits.h) and, with -k, notes of what was cut
#ifndef MOLK_BUILDER_MODEL_MODEL_H_
#define MOLK_BUILDER_MODEL_MODEL_H_

#include "builder/model/limits.h"
#include "builder/model/tables.h"
#include "builder/model/tree.h"

#endif  // MOLK_BUILDER_MODEL_MODEL_H_
