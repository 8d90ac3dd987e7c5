// builder/ctags.h: the function definitions and prototypes of a list of C
// files, from Universal Ctags run as a child process with JSON output. The
// file names reach it on its standard input, one a line, never through a
// shell.
#ifndef MOLK_BUILDER_CTAGS_H_
#define MOLK_BUILDER_CTAGS_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace molkdb {

// One tag: a function definition (with a body) or a prototype.
struct ctags_tag {
  std::string name;
  std::string path;  // as it was handed to ctags
  uint32_t line = 0;
  uint32_t end = 0;         // last line of a definition; `line` when not given
  bool body = false;        // kind "function" (else "prototype")
  bool file_local = false;  // ctags' "file" flag: static in a .c file
};

// Reads one line of ctags' JSON output. False for a line that is not a
// function or prototype tag (pseudo tags, other kinds, malformed text).
bool parse_ctags_line(const std::string& line, ctags_tag* out);

// Runs `program` (normally "ctags") over `paths` and hands every tag to
// `on_tag`. False, with `error` set, when the program cannot be started
// (the message names the package universal-ctags), fails, or ends with a
// status other than 0.
bool run_ctags(const std::string& program,
               const std::vector<std::string>& paths,
               const std::function<void(const ctags_tag&)>& on_tag,
               std::string* error);

}  // namespace molkdb

#endif  // MOLK_BUILDER_CTAGS_H_
