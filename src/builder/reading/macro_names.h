// builder/reading/macro_names.h: the names that a C or C++ definition
// gets from a macro. ctags reads "static int PREFIX(match) (...) {" as a
// function named PREFIX, and "elf_swap_out (...) {" under
// "#define elf_swap_out NAME(bfd_elf, swap_out)" as one named elf_swap_out,
// where the compiler defines byte_match, or bfd_elf32_swap_out and
// bfd_elf64_swap_out; and "COVERAGE_DEFINE(flows);" as nothing, where the
// compiler defines counter_flows_get and more. Such a tag or invocation is
// expanded through the tree's macros (## pasting included) into the names
// it defines.
#ifndef MOLK_BUILDER_READING_MACRO_NAMES_H_
#define MOLK_BUILDER_READING_MACRO_NAMES_H_

#include <string>
#include <string_view>
#include <vector>

#include "builder/model/tree.h"
#include "builder/reading/file_result.h"
#include "builder/reading/file_scan.h"

namespace molkdb {

// One #define of a macro: its parameters (has_params: written with a list,
// perhaps empty) and its body, as text with the splices taken out.
struct macro_text {
  bool has_params = false;
  std::vector<std::string> params;
  std::string body;
};

// Parses the directive `text` ("#define NAME(a, b) body", over lines
// joined by splices). False when it is no #define of `name`.
bool parse_define(std::string_view text, std::string_view name,
                  macro_text* out);

// The definitions that a macro name has where it is expanded: `defs_of`
// gives them, each a variant (#if branches, other headers).
using macro_lookup = std::vector<const macro_text*> (*)(void* ctx,
                                                        std::string_view name);

// The identifiers that `text` (as "PREFIX(match)" or "elf_swap_out")
// becomes when its macros are expanded with every variant that
// `defs_of` gives, nested to a depth of 8 and at most 8 variants: each
// expansion that is one identifier other than the text itself, in the
// order of the variants, each once, if ## made it: a plain rename
// ("#define zmemcpy memcpy") is mostly a branch of the configuration that
// a header offers its includers.
std::vector<std::string> made_names(std::string_view text, macro_lookup defs_of,
                                    void* ctx);

// A definition written in the arguments of an invocation: its name, its
// ctags kind of C, the line of its name counted from the text's first (0),
// and whether it is static.
struct written_def {
  std::string name;
  const char* kind;
  uint32_t line;
  bool file_local;
};

// The definitions that `text`, an invocation such as
// "OVS_PACKED(struct hdr { int len; })", writes in its arguments and that
// its expansion (the first variant that `defs_of` gives) keeps at file
// scope: structs, unions and enums with a body, functions with one,
// typedefs, each once, whose names stand there as written (not pasted).
std::vector<written_def> written_definitions(std::string_view text,
                                             macro_lookup defs_of, void* ctx);

// What C and C++ macros make of definitions, worked out in pieces of files
// shared among `jobs` threads. A macro counts where it is defined in the
// file being read, else in a header (a file that is not a .c or C++
// source); the files that hold such definitions and macros are read again
// (a file that cannot be read makes nothing). A name not yet known is
// added to the scan's names, and to `known` (its group and its index, into
// the names, which are reserved so that none moves). Running either again
// on what it gave adds nothing (a tag that -u keeps).

// Before the scan of the uses: a definition whose name is a macro of the
// tree takes the names that the macro makes of it (made_names), one
// written "NAME(args)" in place of NAME, one named by a macro without
// parameters beside its own; and a prototype that is an invocation of a
// macro with parameters ("OVS_PACKED(struct hdr {...});") gains the
// definitions written in its arguments (written_definitions) that `kinds`
// takes, at the lines of their names, unless the first three such
// prototypes of the macro wrap nothing.
void name_macro_made(const kind_selection& kinds, unsigned jobs,
                     known_names* known, tree_scan* scan);

// After the scan: a macro invoked outside any body ("COVERAGE_DEFINE(flows);",
// whose macro pastes counter_##name into a typedef and functions) defines
// what its expansion (every variant) defines: functions with a body,
// structs, unions and enums with one, typedefs, of the kinds that `kinds`
// takes, at the invocation's line, when its macros paste with ## and hold
// a "{" or typedef, and the first three invocations of the macro define
// something. So does a list, a macro without parameters alone on its
// line ("OFPACTS", a list of OFPACT(...) invocations), expanded with the
// last #define before that line of each macro that its file defines
// itself. The uses of the names it adds are not looked for here
// (builder/reading/made_uses.h looks for them).
void add_invocation_defs(const kind_selection& kinds, unsigned jobs,
                         known_names* known, tree_scan* scan);

}  // namespace molkdb

#endif  // MOLK_BUILDER_READING_MACRO_NAMES_H_
