// builder/model/tree.h: what the model is made from: the files of a
// tree, the tags (definitions and prototypes) found in them and the uses
// of names, each in one shape that reading the sources gives and the
// tables take, and the options of a build.
#ifndef MOLK_BUILDER_MODEL_TREE_H_
#define MOLK_BUILDER_MODEL_TREE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "builder/sources/dos_names.h"
#include "xref/records.h"

namespace molkdb {

struct language;

struct source_file {
  std::string host_path;
  dos_name dos;
  uint32_t size = 0;
  int32_t ftime = 0;
  uint32_t lines = 0;
  const language* lang = nullptr;  // which its reference scan follows
  // Its #include operands, "a.h" or <a.h> (builder/reading/tokens.h).
  std::vector<std::string> includes;
};

// What a tag says of a definition (a function, macro, type, ...) or a
// prototype, in the one shape that reading a file gives (file_tag,
// builder/reading/file_result.h), the build state keeps and the tree's
// tags hold (tag_site).
struct tag_facts {
  uint32_t line = 0;
  uint32_t end = 0;         // the last line of its body
  bool body = false;        // a definition, not a prototype
  bool file_local = false;  // static in a .c file: seen only by its own file
  bool member = false;      // a member or method of a class, struct or union
  bool macro = false;
  bool type_tag = false;  // a struct, union or enum (C, C++), or a class
                          // (C++): what a use after struct, union or enum
                          // names
  // Its ctags kind ("function", "macro", ...): text of the kind tables of
  // builder/sources/languages.cc, which last as long as the program.
  const char* kind = "";
  char role = ' ';  // what the queries make of it: a ROLE_* of xref/spellings.h
};

// A tag of the tree: found in file `file` (index into the file list), of
// name `name` (index into the name list).
struct tag_site : tag_facts {
  uint32_t file = 0;
  uint32_t name = 0;
};

// An identifier at `line` that spells name `name`; `place` is a use_place
// (builder/reading/tokens.h): a use in a member place names only a member,
// one in a macro place only a macro; `call` its use_call, whether it is a
// call. In a file's result `name` indexes the name list of the run (the
// names of all tags of the tree).
struct file_use {
  uint32_t line = 0;
  uint32_t name = 0;
  uint8_t place = 0;
  uint8_t call = 0;
};

// A use of the tree, in file `file`.
struct name_use : file_use {
  uint32_t file = 0;
};

struct tree_scan {
  std::vector<source_file> files;
  std::vector<std::string> names;  // spelled as in the source
  std::vector<tag_site> tags;      // in file order, then as found
  std::vector<name_use> uses;      // in file order, then text order
  size_t definitions = 0;          // tags with a body, for progress reports
};

struct build_options {
  bool keep_first = false;  // cut at a limit instead of stopping
  bool prototypes = false;  // items for functions that are only declared
  // The most FF, FS and FD records: LINK_MAX, which the record links
  // reach, or fewer in tests.
  uint32_t records_max = LINK_MAX;
  unsigned jobs = 1;  // threads that the work on all uses may share
  // Hand the pages that freed memory leaves whole back to the system
  // between the steps (a set build, whose peak counts).
  bool give_back = false;
};

}  // namespace molkdb

#endif  // MOLK_BUILDER_MODEL_TREE_H_
