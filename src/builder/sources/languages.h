// builder/sources/languages.h: the languages molkdb reads. For each: its name
// as Universal Ctags spells it, the token rules of its reference scan
// (builder/reading/tokens.h), and what its ctags kinds become (functions,
// macros, types, variables, constants, members). Which file is in which
// language is ctags's own mapping, with the --map options of the command line;
// the builder asks ctags for it (language_map) and tells ctags to keep to it.
#ifndef MOLK_BUILDER_SOURCES_LANGUAGES_H_
#define MOLK_BUILDER_SOURCES_LANGUAGES_H_

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "builder/model/tree.h"
#include "builder/reading/ctags.h"
#include "builder/reading/tokens.h"

namespace molkdb {

// What the tags of a ctags kind become.
enum kind_class : uint8_t {
  KIND_OTHER,      // nothing
  KIND_FUNCTION,   // functions, methods, procedures, subroutines
  KIND_PROTOTYPE,  // declared only: an item with -p, never a reference
  KIND_MACRO,
  KIND_TYPE,  // struct, union, enum, typedef, class, interface
  KIND_VARIABLE,
  KIND_CONSTANT,
  KIND_MEMBER,  // fields of structs and classes
  KIND_CLASS_COUNT
};

struct kind_entry {
  const char* name;  // the ctags kind, as JSON output spells it
  kind_class what;
};

struct language {
  const char* name;  // as ctags spells it
  syntax lex;
  bool any_case;  // uses match names in any letter case (SQL)
  uint8_t group;  // languages whose uses name each other's items
  std::span<const kind_entry> kinds;
};

// Every language molkdb reads, C first.
std::span<const language> all_languages();

// The language of that name in any letter case, or null.
const language* find_language(std::string_view name);

// Reads --languages: names in any letter case, or "all". False, with
// `error` naming the first it does not know.
bool parse_language_list(const std::string& list,
                         std::vector<const language*>* out, std::string* error);

// Which tags become items.
struct kind_selection {
  bool classes[KIND_CLASS_COUNT] = {};
  std::vector<std::string> kinds;  // single ctags kinds, in every language
};

// Functions, macros and types.
kind_selection default_kinds();

// Reads --kinds: functions, macros, types, variables, constants, members,
// all, or ctags kind names (struct, method, ...). False, with `error`
// naming a word it does not know.
bool parse_kind_list(const std::string& list, kind_selection* out,
                     std::string* error);

// `sel` as --kinds takes it back: the words of its classes (functions,
// macros, types, variables, constants, members, in that order), then its
// ctags kinds, sorted, each once.
std::string kind_list_text(const kind_selection& sel);

// The class of `kind` in `lang`; KIND_OTHER for one not in its table.
kind_class class_of_kind(const language& lang, std::string_view kind);

// True when tags of `kind` become items, or are prototypes.
bool kind_wanted(const kind_selection& sel, const language& lang,
                 std::string_view kind);

// The file names of the languages, as ctags maps them.
struct language_map {
  struct entry {
    const language* lang;
    bool known = false;                   // ctags has a parser of this name
    bool selected = false;                // in --languages
    std::vector<std::string> patterns;    // file name patterns, as "Makefile"
    std::vector<std::string> extensions;  // without the dot, as "c"
  };
  std::vector<entry> entries;            // as all_languages() orders them
  std::vector<std::string> map_options;  // --map options for ctags
  const language* fallback = nullptr;    // first of --languages
};

// "--map-LANG=PATTERNS" with LANG spelled as ctags spells it. False, with
// `error` set, for a language molkdb does not read or no "=".
bool canonical_map_option(const std::string& option, std::string* out,
                          std::string* error);

// Asks `program` (ctags) for its mapping after the --map options
// `user_maps` (each "--map-LANG=PATTERNS"). False, with `error` set, when
// ctags cannot be run, or does not know a language of `selected`, or when
// a --map option is bad (canonical_map_option).
bool load_language_map(const std::string& program,
                       const std::vector<const language*>& selected,
                       const std::vector<std::string>& user_maps,
                       language_map* out, std::string* error);

// The selected language that takes a file of this path, or null: a
// pattern of its name first, then its extension, the first language in
// all_languages() order that claims it.
const language* language_of(const language_map& m, std::string_view path);

// Maps the file name of `path` to the fallback language, for a file named
// on the command line that no language takes. Returns the fallback.
const language* map_to_fallback(language_map* m, std::string_view path);

// The ctags options that read the selected languages as `m` says, with
// the kinds that `sel` wants and the prototypes.
std::vector<std::string> ctags_language_options(const language_map& m,
                                                const kind_selection& sel);

// The text of molkdb --list-languages: one line per language, a mark
// for those selected, and the file names it takes.
std::string language_list_text(const language_map& m);

// A tag's name without the qualifiers that some parsers keep in it
// ("Shape:area", "M.util.go" give "area" and "go").
std::string_view unqualified(std::string_view name);

// What tag `t` of `lang` says: a prototype has no body; members, and
// methods of a class, struct or union, are members. A function without an
// end from ctags gets end 0, which close_open_ends replaces. Its kind is
// ctags's, its role that of the kind's class (a macro with a parameter
// list, as ctags's signature shows it, or any Rust macro: ROLE_MACRO_ARGS).
tag_facts tag_facts_of(const ctags_tag& t, const language& lang);

// The text of kind `kind` in the kind tables, which lasts as long as the
// program; "" for a kind that no language lists.
const char* kind_text(std::string_view kind);

// The FN.ROLE of an item of kind class `k` (xref/spellings.h); a macro
// with `parameters` is ROLE_MACRO_ARGS.
char role_of(kind_class k, bool parameters);

// Gives a function without an end (some parsers give none) the line before
// the next definition of its file, or the end of the file. `tags` are in
// file and line order.
void close_open_ends(std::vector<tag_site>* tags);

// The names of the items, for the uses that the reference scan finds: a
// use names an item of its own language group, in any letter case for a
// language that ignores it.
struct use_names {
  std::vector<std::unordered_map<std::string_view, uint32_t>> exact;
  std::vector<std::unordered_map<std::string, uint32_t>> upper;
};
constexpr uint32_t NO_NAME = UINT32_MAX;

// Adds name `index`, which must outlive `names`, in `group`.
void use_names_add(use_names* names, std::string_view name, uint8_t group,
                   uint32_t index);

// The index of the name that `spelling` in a file of `lang` names, or
// NO_NAME.
uint32_t use_names_find(const use_names& names, const language& lang,
                        std::string_view spelling);

}  // namespace molkdb

#endif  // MOLK_BUILDER_SOURCES_LANGUAGES_H_
