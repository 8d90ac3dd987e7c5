// builder/options.h: the command line of molkdb.
#ifndef MOLK_BUILDER_OPTIONS_H_
#define MOLK_BUILDER_OPTIONS_H_

#include <string>
#include <vector>

#include "builder/model/tables.h"
#include "builder/sources/dos_names.h"
#include "builder/sources/languages.h"

namespace molkdb {

struct molkdb_options {
  std::string base;                // -f; MOLKBASE when not given
  std::vector<drive_map> drives;   // --drive; C=/ when none is given
  build_options build;             // -k, -p
  bool quiet = false;              // -q
  bool keep_case = false;          // --keep-case: names not in capitals
  std::string ctags = "ctags";     // --ctags
  unsigned jobs = 0;               // -j; 0: the CPUs this process may use
  bool update = false;             // -u: read only what changed
  std::vector<std::string> paths;  // the operands; "." when none
  bool split = false;              // --split: a set of parts when needed
  uint32_t part_size = 0;          // --part-size: FD records of a part
  bool help = false;               // -h: usage shown, nothing built
  bool version = false;            // -V

  // What is read (builder/sources/languages.h).
  std::vector<const language*> languages;  // --languages; C, C++ if none
  kind_selection kinds = default_kinds();  // --kinds
  std::vector<std::string> maps;           // --map-LANG=PATTERNS, for ctags
  bool list_languages = false;             // --list-languages: no build
  // What molkdb settles itself (builder/sources/c_dialect.h): the .c files
  // read as C++, and whether -u took that from the last build.
  bool c_files_cxx = false;
  bool c_files_settled = false;

  // What the command line itself gave, for -u
  // (builder/reading/build_command.h).
  bool paths_given = false;    // a PATH operand
  bool shaping_given = false;  // an option that shapes the tables
};

// Reads argv. False, with `error` set, for a bad option or value. `env_base`
// is MOLKBASE or null.
bool parse_molkdb_options(int argc, char** argv, const char* env_base,
                          molkdb_options* out, std::string* error);

// The usage text for -h.
extern const char* const MOLKDB_USAGE;

}  // namespace molkdb

#endif  // MOLK_BUILDER_OPTIONS_H_
