// builder/sources/sources.h: the first stage of a build, finding the
// sources.
//
//   in:  the PATHs of the command line, the languages asked for (--languages,
//        --map, and the file mapping of the ctags program), the drives
//        (--drive) and --keep-case
//   out: the source files in path order (or argument by argument with -k),
//        each with its status (scan.h: find_sources), its language
//        (languages.h: language_of) and its DOS name (dos_names.h), which
//        reading them (builder/reading/reading.h) starts from
#ifndef MOLK_BUILDER_SOURCES_SOURCES_H_
#define MOLK_BUILDER_SOURCES_SOURCES_H_

#include "builder/sources/c_dialect.h"
#include "builder/sources/dos_names.h"
#include "builder/sources/languages.h"
#include "builder/sources/scan.h"

#endif  // MOLK_BUILDER_SOURCES_SOURCES_H_
