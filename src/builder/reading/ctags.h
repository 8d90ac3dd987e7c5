// builder/reading/ctags.h: the tags of a list of source files, from Universal
// Ctags run as a child process with its own output format, which keeps
// every byte of a file name (its JSON leaves out names that are not UTF-8).
// The file names reach it on its standard input, one a line, or as
// arguments where a line cannot hold them; never through a shell. Which
// languages and kinds it reads is said by options
// (builder/sources/languages.h).
#ifndef MOLK_BUILDER_READING_CTAGS_H_
#define MOLK_BUILDER_READING_CTAGS_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace molkdb {

// One tag: a definition or a declaration.
struct ctags_tag {
  std::string name;
  std::string path;  // as it was handed to ctags
  std::string kind;  // as "function", "prototype", "struct"
  std::string language;
  std::string scope_kind;  // of the enclosing scope, as "class"; or empty
  uint32_t line = 0;
  uint32_t end = 0;          // last line of a definition; `line` when not given
  bool has_end = false;      // ctags gave the end
  bool file_local = false;   // ctags' "file" flag: static in a .c file
  bool signature = false;    // ctags gave one: a macro with a parameter list
  bool bare_params = false;  // its parameters are bare names (a C function
                             // whose header ctags may have misread,
                             // builder/reading/misread_headers.h)
};

// Reads one line of ctags' output. False for a line that is not a tag
// with a name, a kind and a line (pseudo tags, malformed text).
bool parse_ctags_line(std::string_view line, ctags_tag* out);

// Runs `program` (normally "ctags") with `options` over `paths` and hands
// every tag to `on_tag`. False, with `error` set, when the program cannot
// be started (the message names the package universal-ctags), is killed by
// a signal (the message says which), or ends with a status other than 0.
bool run_ctags(const std::string& program,
               const std::vector<std::string>& options,
               const std::vector<std::string>& paths,
               const std::function<void(const ctags_tag&)>& on_tag,
               std::string* error);

// Runs `program` with `options` (a listing such as --list-map-extensions)
// and hands every line of its output to `on_line`; fails as run_ctags.
bool run_ctags_listing(const std::string& program,
                       const std::vector<std::string>& options,
                       const std::function<void(const std::string&)>& on_line,
                       std::string* error);

}  // namespace molkdb

#endif  // MOLK_BUILDER_READING_CTAGS_H_
