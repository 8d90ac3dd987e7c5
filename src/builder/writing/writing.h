// builder/writing/writing.h: the last stage of a build, writing the
// database.
//
//   in:  the rows of the four tables (builder/model/model.h), the build
//        state and the drives
//   out: files: one database, its table images (xref/records.h), the build
//        state and the drive record put in place together by renames under
//        a journal (db_write.h); or with --split a set of parts, the rows
//        cut at file boundaries with their foreign items and the two
//        indexes (split.h), the parts and the set file put in place after
//        them (set_write.h)
#ifndef MOLK_BUILDER_WRITING_WRITING_H_
#define MOLK_BUILDER_WRITING_WRITING_H_

#include "builder/writing/db_patch.h"
#include "builder/writing/db_write.h"
#include "builder/writing/set_write.h"
#include "builder/writing/split.h"

#endif  // MOLK_BUILDER_WRITING_WRITING_H_
