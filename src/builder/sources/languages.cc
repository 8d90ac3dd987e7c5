// builder/sources/languages.cc: the table of languages and their kinds, the
// --languages and --kinds lists, and ctags's file mapping: read from ctags
// with its listing options, made unambiguous, and handed back to it as
// --map options so that ctags and the reference scan agree on every file.
#include "builder/sources/languages.h"

#include <fnmatch.h>

#include <algorithm>
#include <cctype>

#include "builder/jobs.h"
#include "builder/reading/ctags.h"
#include "builder/reading/scopes.h"
#include "xref/spellings.h"

namespace molkdb {

namespace {

// The kinds of each language, as Universal Ctags names them; kinds not
// listed never become items.
// clang-format off
constexpr kind_entry C_KINDS[] = {
    {"function", KIND_FUNCTION}, {"prototype", KIND_PROTOTYPE},
    {"macro", KIND_MACRO},       {"struct", KIND_TYPE},
    {"union", KIND_TYPE},        {"enum", KIND_TYPE},
    {"typedef", KIND_TYPE},      {"variable", KIND_VARIABLE},
    {"enumerator", KIND_CONSTANT}, {"member", KIND_MEMBER}};
// A kind missing from a table, as namespace is here, gets KIND_OTHER from class_of_kind, and
// kind_wanted then refuses it under every selection.
constexpr kind_entry CPP_KINDS[] = {
    {"function", KIND_FUNCTION}, {"prototype", KIND_PROTOTYPE},
    {"macro", KIND_MACRO},       {"struct", KIND_TYPE},
    {"union", KIND_TYPE},        {"enum", KIND_TYPE},
    {"typedef", KIND_TYPE},      {"class", KIND_TYPE},
    {"variable", KIND_VARIABLE}, {"enumerator", KIND_CONSTANT},
    {"member", KIND_MEMBER}};
constexpr kind_entry CSHARP_KINDS[] = {
    {"method", KIND_FUNCTION},  {"macro", KIND_MACRO},
    {"class", KIND_TYPE},       {"struct", KIND_TYPE},
    {"enum", KIND_TYPE},        {"interface", KIND_TYPE},
    {"typedef", KIND_TYPE},     {"enumerator", KIND_CONSTANT},
    {"field", KIND_MEMBER},     {"property", KIND_MEMBER}};
constexpr kind_entry JAVA_KINDS[] = {
    {"method", KIND_FUNCTION},  {"class", KIND_TYPE},
    {"enum", KIND_TYPE},        {"interface", KIND_TYPE},
    {"enumConstant", KIND_CONSTANT}, {"field", KIND_MEMBER}};
// Several kinds may share a class: "--kinds=functions" takes the function, method, generator,
// getter and setter tags, while "--kinds=getter" takes the getters alone.
constexpr kind_entry JAVASCRIPT_KINDS[] = {
    {"function", KIND_FUNCTION}, {"method", KIND_FUNCTION},
    {"generator", KIND_FUNCTION}, {"getter", KIND_FUNCTION},
    {"setter", KIND_FUNCTION},   {"class", KIND_TYPE},
    {"variable", KIND_VARIABLE}, {"constant", KIND_CONSTANT},
    {"field", KIND_MEMBER},      {"property", KIND_MEMBER}};
// A methodSpec is a method named in an interface, without a body, hence a prototype.
constexpr kind_entry GO_KINDS[] = {
    {"func", KIND_FUNCTION},    {"methodSpec", KIND_PROTOTYPE},
    {"struct", KIND_TYPE},      {"interface", KIND_TYPE},
    {"type", KIND_TYPE},        {"talias", KIND_TYPE},
    {"var", KIND_VARIABLE},     {"const", KIND_CONSTANT},
    {"member", KIND_MEMBER}};
constexpr kind_entry RUST_KINDS[] = {
    {"function", KIND_FUNCTION}, {"method", KIND_FUNCTION},
    {"macro", KIND_MACRO},       {"struct", KIND_TYPE},
    {"enum", KIND_TYPE},         {"interface", KIND_TYPE},
    {"typedef", KIND_TYPE},      {"variable", KIND_VARIABLE},
    {"enumerator", KIND_CONSTANT}, {"field", KIND_MEMBER}};
// Python's "member" kind is the methods of a class.
constexpr kind_entry PYTHON_KINDS[] = {
    {"function", KIND_FUNCTION}, {"member", KIND_FUNCTION},
    {"class", KIND_TYPE},        {"variable", KIND_VARIABLE}};
constexpr kind_entry RUBY_KINDS[] = {
    {"method", KIND_FUNCTION},   {"singletonMethod", KIND_FUNCTION},
    {"class", KIND_TYPE},        {"constant", KIND_CONSTANT},
    {"accessor", KIND_MEMBER}};
constexpr kind_entry PERL_KINDS[] = {
    {"subroutine", KIND_FUNCTION},
    {"subroutineDeclaration", KIND_PROTOTYPE},
    {"constant", KIND_CONSTANT}};
constexpr kind_entry SH_KINDS[] = {
    {"function", KIND_FUNCTION}, {"alias", KIND_MACRO}};
// A make target is the procedure its recipe runs; make's variables are
// what it calls macros.
constexpr kind_entry MAKE_KINDS[] = {
    {"target", KIND_FUNCTION},   {"macro", KIND_MACRO}};
constexpr kind_entry LUA_KINDS[] = {{"function", KIND_FUNCTION}};
constexpr kind_entry SQL_KINDS[] = {
    {"function", KIND_FUNCTION}, {"procedure", KIND_FUNCTION},
    {"prototype", KIND_PROTOTYPE}, {"variable", KIND_VARIABLE},
    {"field", KIND_MEMBER}};

// C and C++ name each other's items (group 0); every other language only
// its own.
const language LANGUAGES[] = {
    {"C",          syntax::C,          false, 0,  C_KINDS},
    {"C++",        syntax::CPP,        false, 0,  CPP_KINDS},
    {"C#",         syntax::CSHARP,     false, 2,  CSHARP_KINDS},
    {"Java",       syntax::JAVA,       false, 3,  JAVA_KINDS},
    {"JavaScript", syntax::JAVASCRIPT, false, 4,  JAVASCRIPT_KINDS},
    {"Go",         syntax::GO,         false, 5,  GO_KINDS},
    {"Rust",       syntax::RUST,       false, 6,  RUST_KINDS},
    {"Python",     syntax::PYTHON,     false, 7,  PYTHON_KINDS},
    {"Ruby",       syntax::RUBY,       false, 8,  RUBY_KINDS},
    {"Perl",       syntax::PERL,       false, 9,  PERL_KINDS},
    {"Sh",         syntax::SHELL,      false, 10, SH_KINDS},
    {"Make",       syntax::MAKE,       false, 11, MAKE_KINDS},
    {"Lua",        syntax::LUA,        false, 12, LUA_KINDS},
    {"SQL",        syntax::SQL,        true,  13, SQL_KINDS},
};

// A word of --kinds and the class it switches on. There is no word for prototypes, since
// kind_wanted lets them through anyway. The order of the table is the order in which
// kind_list_text writes the words.
struct class_word {
  const char* word;
  kind_class what;
};
constexpr class_word CLASS_WORDS[] = {
    {"functions", KIND_FUNCTION}, {"macros", KIND_MACRO},
    {"types", KIND_TYPE},         {"variables", KIND_VARIABLE},
    {"constants", KIND_CONSTANT}, {"members", KIND_MEMBER}};
// clang-format on

bool same_name(std::string_view a, std::string_view b) {
  // The sizes have to be compared first: this form of std::equal reads as many characters of b as
  // a has.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // tolower is undefined for negative values, which a plain char can have for bytes above
           // 127, hence the cast.
           return tolower(static_cast<unsigned char>(x)) ==
                  tolower(static_cast<unsigned char>(y));
         });
}

// The items of a comma-separated list, blanks around them dropped. False
// for an empty item.
bool split_list(const std::string& list, std::vector<std::string>* out) {
  // "c, c++" gives "c" and "c++". An empty list, "c,,java" and "c," all fail, and the items before
  // the empty one are then already in `out`.
  size_t start = 0;
  for (;;) {
    size_t comma = list.find(',', start);
    // For the last item comma is npos, and the huge count that results is cut by substr to the
    // rest of the list.
    std::string item = list.substr(start, comma - start);
    // An item of blanks only is erased whole here. The next line then computes npos + 1, which is
    // 0, and erases nothing more.
    item.erase(0, item.find_first_not_of(" \t"));
    item.erase(item.find_last_not_of(" \t") + 1);
    if (item.empty()) {
      return false;
    }
    out->push_back(item);
    if (comma == std::string::npos) {
      return true;
    }
    start = comma + 1;
  }
}

std::string upper_case(std::string_view s) {
  std::string u(s);
  for (char& c : u) {
    c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  }
  return u;
}

std::string language_names() {
  std::string s;
  for (const language& l : LANGUAGES) {
    s += (s.empty() ? "" : ", ") + std::string(l.name);
  }
  return s;
}

// The canonical spelling of a ctags kind named in some table, or null.
const char* known_kind(std::string_view name) {
  for (const language& l : LANGUAGES) {
    for (const kind_entry& k : l.kinds) {
      // The letter case of the user is dropped here: "enumconstant" gives "enumConstant".
      // kind_wanted compares kinds exactly, so the selection has to hold the spelling of the
      // table.
      if (same_name(k.name, name)) {
        return k.name;
      }
    }
  }
  return nullptr;
}

std::string base_name(std::string_view path) {
  size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path
                                                     : path.substr(slash + 1));
}

// The result points into m->entries, so it lasts only until an entry is added or removed.
language_map::entry* entry_of(language_map* m, std::string_view name) {
  for (language_map::entry& e : m->entries) {
    if (same_name(e.lang->name, name)) {
      return &e;
    }
  }
  return nullptr;
}

// Reads the "LANGUAGE<tab>VALUE" lines of a machinable ctags listing,
// after the --map options, into `list` of each entry.
bool read_listing(const std::string& program, const char* listing,
                  language_map* m,
                  std::vector<std::string> language_map::entry::*list,
                  std::string* error) {
  // The listing option goes last because ctags works through its options in order; the mapping it
  // prints then includes the --map options before it.
  std::vector<std::string> args = m->map_options;
  args.insert(args.end(), {"--machinable", listing});
  return run_ctags_listing(
      program, args,
      [&](const std::string& line) {
        size_t tab = line.find('\t');
        // Lines without a tab, lines that start with '#' and languages that are not in the table
        // are passed over without an error.
        language_map::entry* e = tab == std::string::npos || line[0] == '#'
                                     ? nullptr
                                     : entry_of(m, line.substr(0, tab));
        if (e != nullptr) {
          (e->*list).push_back(line.substr(tab + 1));
        }
      },
      error);
}

// Leaves each pattern and extension to the first selected language that
// claims it, and tells ctags to do the same.
void settle_claims(language_map* m) {
  // Walks the entries in table order, so an earlier language beats a later one. If C and C++ both
  // list "h" and both are selected, C keeps it, C++ loses it and "--map-C++=-.h" is added.
  // Languages that are not selected claim nothing.
  std::vector<std::string> claimed_patterns, claimed_extensions;
  for (language_map::entry& e : m->entries) {
    if (!e.selected) {
      continue;
    }
    auto keep = [&](std::vector<std::string>& own,
                    std::vector<std::string>& claimed, bool pattern) {
      // The predicate does more than test: it records a new claim and keeps the value, or queues
      // the option that takes the value away from this language in ctags too.
      std::erase_if(own, [&](const std::string& v) {
        if (std::find(claimed.begin(), claimed.end(), v) == claimed.end()) {
          claimed.push_back(v);
          return false;
        }
        // ctags writes a pattern in parentheses and an extension after a dot, and the "-" removes
        // it from the map of the language.
        m->map_options.push_back("--map-" + std::string(e.lang->name) + "=-" +
                                 (pattern ? "(" + v + ")" : "." + v));
        return true;
      });
    };
    keep(e.patterns, claimed_patterns, true);
    keep(e.extensions, claimed_extensions, false);
  }
}

}  // namespace

std::span<const language> all_languages() { return LANGUAGES; }

const language* find_language(std::string_view name) {
  for (const language& l : LANGUAGES) {
    if (same_name(l.name, name)) {
      return &l;
    }
  }
  return nullptr;
}

bool canonical_map_option(const std::string& option, std::string* out,
                          std::string* error) {
  // The caller must pass an option that starts with "--map-", as the 6 skips that prefix
  // unchecked. For "--map-c=+.x", eq is 7, the language is "c" and the result is "--map-C=+.x".
  size_t eq = option.find('=');
  std::string lang =
      option.substr(6, eq == std::string::npos ? eq : eq - 6);  // "--map-"
  const language* l = find_language(lang);
  if (l == nullptr || eq == std::string::npos) {
    *error = "bad option " + option +
             (l == nullptr ? ": molkdb reads no language '" + lang +
                                 "' (see molkdb --list-languages)"
                           : ": it needs =PATTERNS");
    return false;
  }
  *out = "--map-" + std::string(l->name) + option.substr(eq);
  return true;
}

bool parse_language_list(const std::string& list,
                         std::vector<const language*>* out,
                         std::string* error) {
  std::vector<std::string> items;
  // Cleared before the parse, so that nothing of an earlier list remains. After an unknown name
  // `out` still holds the languages before it.
  out->clear();
  if (!split_list(list, &items)) {
    *error = "bad --languages list '" + list + "': an empty name";
    return false;
  }
  for (const std::string& item : items) {
    std::vector<const language*> add;
    if (same_name(item, "all")) {
      for (const language& l : LANGUAGES) {
        add.push_back(&l);
      }
    } else if (const language* l = find_language(item)) {
      add.push_back(l);
    } else {
      *error = "unknown language '" + item + "' in --languages; molkdb reads " +
               language_names() + " (or all)";
      return false;
    }
    for (const language* l : add) {
      // A language keeps its first place: "c++,all" gives C++, then C, C# and the rest. The order
      // counts, as load_language_map makes the first one the fallback.
      if (std::find(out->begin(), out->end(), l) == out->end()) {
        out->push_back(l);
      }
    }
  }
  return true;
}

kind_selection default_kinds() {
  kind_selection s;
  s.classes[KIND_FUNCTION] = s.classes[KIND_MACRO] = s.classes[KIND_TYPE] =
      true;
  return s;
}

bool parse_kind_list(const std::string& list, kind_selection* out,
                     std::string* error) {
  std::vector<std::string> items;
  *out = kind_selection{};
  if (!split_list(list, &items)) {
    *error = "bad --kinds list '" + list + "': an empty name";
    return false;
  }
  for (const std::string& item : items) {
    bool found = false;
    // The loop has no break because "all" has to match each word and switch on all six classes.
    for (const class_word& w : CLASS_WORDS) {
      if (same_name(item, w.word) || same_name(item, "all")) {
        out->classes[w.what] = true;
        found = true;
      }
    }
    // Only a word that is no class word is looked up as a ctags kind. "functions,struct" sets the
    // function class and puts "struct" in kinds, so unions stay out.
    if (const char* k = found ? nullptr : known_kind(item)) {
      out->kinds.push_back(k);
      found = true;
    }
    if (!found) {
      *error = "unknown kind '" + item +
               "' in --kinds; kinds are functions, macros, types, variables, "
               "constants, members, all, or a ctags kind such as struct or "
               "method";
      return false;
    }
  }
  return true;
}

std::string kind_list_text(const kind_selection& sel) {
  std::vector<std::string> words;
  for (const class_word& w : CLASS_WORDS) {
    if (sel.classes[w.what]) {
      words.push_back(w.word);
    }
  }
  std::vector<std::string> kinds = sel.kinds;
  // Sorted first, because std::unique drops only neighbours that are equal. "struct,macros,struct"
  // comes out as "macros,struct".
  std::sort(kinds.begin(), kinds.end());
  kinds.erase(std::unique(kinds.begin(), kinds.end()), kinds.end());
  words.insert(words.end(), kinds.begin(), kinds.end());
  std::string text;
  for (const std::string& w : words) {
    text += (text.empty() ? "" : ",") + w;
  }
  return text;
}

kind_class class_of_kind(const language& lang, std::string_view kind) {
  for (const kind_entry& k : lang.kinds) {
    if (kind == k.name) {
      return k.what;
    }
  }
  return KIND_OTHER;
}

bool kind_wanted(const kind_selection& sel, const language& lang,
                 std::string_view kind) {
  kind_class c = class_of_kind(lang, kind);
  // Tested before the selection, so that a kind the language does not list is refused even when
  // sel.kinds names it for the sake of another language.
  if (c == KIND_OTHER) {
    return false;
  }
  // Prototypes pass whatever was selected. Any other kind needs its class switched on or its own
  // name in sel.kinds.
  return c == KIND_PROTOTYPE || sel.classes[c] ||
         std::find(sel.kinds.begin(), sel.kinds.end(), kind) != sel.kinds.end();
}

bool load_language_map(const std::string& program,
                       const std::vector<const language*>& selected,
                       const std::vector<std::string>& user_maps,
                       language_map* out, std::string* error) {
  *out = language_map{};
  // The user's maps go in first, since read_listing hands map_options to ctags and the lists
  // should show their effect.
  for (const std::string& option : user_maps) {
    std::string canonical;
    if (!canonical_map_option(option, &canonical, error)) {
      return false;
    }
    out->map_options.push_back(canonical);
  }
  // Every language gets an entry, selected or not, so entry_of finds each one and --list-languages
  // can show them all. The entries must be complete before the listings start, as those hold
  // pointers into the vector.
  for (const language& l : LANGUAGES) {
    language_map::entry e;
    e.lang = &l;
    e.selected =
        std::find(selected.begin(), selected.end(), &l) != selected.end();
    out->entries.push_back(e);
  }
  auto known = [&](const std::string& line) {
    // Only the text before the first space is the name; anything ctags adds after it is ignored.
    // Without a space, substr takes the whole line.
    language_map::entry* e = entry_of(out, line.substr(0, line.find(' ')));
    if (e != nullptr) {
      e->known = true;
    }
  };
  // The three listings side by side: each fills a member of its own.
  std::string errors[3];
  bool listed[3] = {false, false, false};
  {
    // Each listing has its own slot in `listed` and `errors` and writes its own member of the
    // entries, while map_options is only read. The inner block ends the life of both jobs before
    // the results are looked at.
    side_job patterns([&] {
      listed[1] = read_listing(program, "--list-map-patterns", out,
                               &language_map::entry::patterns, &errors[1]);
    });
    side_job extensions([&] {
      listed[2] = read_listing(program, "--list-map-extensions", out,
                               &language_map::entry::extensions, &errors[2]);
    });
    // Runs on the calling thread beside the two jobs. It needs no --map options, as it asks only
    // which parsers exist.
    listed[0] = run_ctags_listing(program, {"--machinable", "--list-languages"},
                                  known, &errors[0]);
  }
  // Goes by slot and not by which listing ended first, so when all three fail, the error of
  // --list-languages is the one reported.
  for (size_t i = 0; i < 3; ++i) {
    if (!listed[i]) {
      *error = errors[i];
      return false;
    }
  }
  for (const language* l : selected) {
    if (!entry_of(out, l->name)->known) {
      *error = "'" + program + "' does not know the language " + l->name +
               " (ctags --list-languages lists those it knows)";
      return false;
    }
  }
  // With nothing selected there is no fallback, and map_to_fallback then returns null.
  out->fallback = selected.empty() ? nullptr : selected[0];
  // Has to wait for the listings: it edits the lists they fill and appends to the map_options they
  // pass on.
  settle_claims(out);
  return true;
}

const language* language_of(const language_map& m, std::string_view path) {
  std::string base = base_name(path);
  // The patterns of all languages are tried before any extension. This is what lets
  // map_to_fallback work: with C as fallback, the added pattern "x.py" takes that file from
  // Python, which claims it only by extension.
  for (const language_map::entry& e : m.entries) {
    for (const std::string& p : e.patterns) {
      if (e.selected && fnmatch(p.c_str(), base.c_str(), 0) == 0) {
        return e.lang;
      }
    }
  }
  // Only the part after the last dot counts: "a.tar.gz" has the extension "gz". A name without a
  // dot that matched no pattern belongs to no language.
  size_t dot = base.rfind('.');
  if (dot == std::string::npos) {
    return nullptr;
  }
  std::string_view ext = std::string_view(base).substr(dot + 1);
  for (const language_map::entry& e : m.entries) {
    // Extensions are compared exactly, so "C" and "c" are different ones.
    if (e.selected && std::find(e.extensions.begin(), e.extensions.end(),
                                ext) != e.extensions.end()) {
      return e.lang;
    }
  }
  return nullptr;
}

const language* map_to_fallback(language_map* m, std::string_view path) {
  // A file that the fallback already takes needs no new pattern, so asking again for the same name
  // does not pile up options.
  if (m->fallback == nullptr || language_of(*m, path) == m->fallback) {
    return m->fallback;
  }
  // The name itself as a pattern: glob characters in brackets; ctags ends
  // the pattern at the first ")", so parentheses match any character.
  std::string pattern;
  // The name "a*(1).c" becomes "a[*]?1?.c". The "?" is looser than the name and would also match
  // other characters in the places of the parentheses.
  for (char c : base_name(path)) {
    pattern += c == '*' || c == '?' || c == '[' ? std::string("[") + c + "]"
               : c == '(' || c == ')'           ? std::string("?")
                                                : std::string(1, c);
  }
  // The pattern goes into the entry for language_of and into map_options for ctags; with only one
  // of them the two would disagree about the file.
  entry_of(m, m->fallback->name)->patterns.push_back(pattern);
  m->map_options.push_back("--map-" + std::string(m->fallback->name) + "=+(" +
                           pattern + ")");
  return m->fallback;
}

std::vector<std::string> ctags_language_options(const language_map& m,
                                                const kind_selection& sel) {
  std::string names;
  std::vector<std::string> kinds;
  for (const language_map::entry& e : m.entries) {
    if (!e.selected) {
      continue;
    }
    names += (names.empty() ? "" : ",") + std::string(e.lang->name);
    // With the default kinds, C gets
    // "--kinds-C={function}{prototype}{macro}{struct}{union}{enum}{typedef}". A list without "+"
    // or "-" replaces the kinds that ctags has on by default.
    std::string k = "--kinds-" + std::string(e.lang->name) + "=";
    for (const kind_entry& ke : e.lang->kinds) {
      if (kind_wanted(sel, *e.lang, ke.name)) {
        k += "{" + std::string(ke.name) + "}";
      }
    }
    // And the kinds that bound or shadow uses (builder/reading/scopes.h).
    for (const scope_kind& sk : scope_kinds(e.lang->lex)) {
      // Those that are wanted are already in the list. The ones added here are read by ctags,
      // though kind_wanted stays false for them.
      if (!kind_wanted(sel, *e.lang, sk.name)) {
        k += "{" + std::string(sk.name) + "}";
      }
    }
    kinds.push_back(k);
  }
  std::vector<std::string> options = {"--languages=" + names};
  options.insert(options.end(), kinds.begin(), kinds.end());
  // Kept in the order they were made, because each --map edits the result of the one before: the
  // user's maps, then the removals of settle_claims, then the additions of map_to_fallback.
  options.insert(options.end(), m.map_options.begin(), m.map_options.end());
  return options;
}

std::string language_list_text(const language_map& m) {
  std::string text;
  for (const language_map::entry& e : m.entries) {
    std::string files;
    for (const std::string& p : e.patterns) {
      files += " " + p;
    }
    for (const std::string& x : e.extensions) {
      files += " *." + x;
    }
    if (!e.known) {
      files = " (not known to this ctags)";
    }
    std::string name = e.lang->name;
    // Pads the name to ten columns, the length of "JavaScript"; the max keeps a longer name from
    // being cut.
    name.resize(std::max<size_t>(name.size(), 10), ' ');
    text += std::string(e.selected ? "* " : "  ") + name + files + "\n";
  }
  return text;
}

const char* kind_text(std::string_view kind) {
  for (const language& l : LANGUAGES) {
    for (const kind_entry& k : l.kinds) {
      if (kind == k.name) {
        // Returns the text of the table and not that of `kind`, whose characters may go away with
        // the tag. A kind that several languages share gives the pointer from the first of them.
        return k.name;
      }
    }
  }
  return "";
}

char role_of(kind_class k, bool parameters) {
  switch (k) {
    case KIND_FUNCTION:
      return ROLE_FUNCTION;
    case KIND_PROTOTYPE:
      return ROLE_PROTOTYPE;
    case KIND_MACRO:
      // `parameters` matters for macros alone; the other classes ignore it.
      return parameters ? ROLE_MACRO_ARGS : ROLE_MACRO;
    case KIND_TYPE:
      return ROLE_TYPE;
    case KIND_VARIABLE:
      return ROLE_VARIABLE;
    case KIND_CONSTANT:
      return ROLE_CONSTANT;
    case KIND_MEMBER:
      return ROLE_MEMBER;
    default:
      return ROLE_OTHER;
  }
}

// A struct, union or enum of C or C++, or a class of C++.
bool names_type_tag(const ctags_tag& t, const language& lang) {
  // typedef is left out: these are the kinds whose name can follow its keyword, as in "struct
  // point".
  bool cpp = lang.lex == syntax::CPP;
  return (lang.lex == syntax::C || cpp) &&
         (t.kind == "struct" || t.kind == "union" || t.kind == "enum" ||
          (cpp && t.kind == "class"));
}

tag_facts tag_facts_of(const ctags_tag& t, const language& lang) {
  kind_class k = class_of_kind(lang, t.kind);
  bool in_class = t.scope_kind == "class" || t.scope_kind == "struct" ||
                  t.scope_kind == "union";
  // A Rust macro is called as name!(...), whatever its rules take.
  bool parameters = t.signature || lang.lex == syntax::RUST;
  // The values stand in the order of the fields of tag_facts, so a change there has to be made
  // here too. Only a function without an end is given 0; the other kinds keep what ctags said.
  return {t.line,
          t.has_end || k != KIND_FUNCTION ? t.end : 0,
          k != KIND_PROTOTYPE,
          t.file_local,
          k == KIND_MEMBER ||
              (in_class && (k == KIND_FUNCTION || k == KIND_PROTOTYPE)),
          k == KIND_MACRO,
          names_type_tag(t, lang),
          kind_text(t.kind),
          role_of(k, parameters)};
}

void close_open_ends(std::vector<tag_site>* tags) {
  for (size_t i = 0; i < tags->size(); ++i) {
    tag_site& t = (*tags)[i];
    if (t.end != 0) {
      continue;
    }
    // Stands when no later definition of the file is found, and so means up to the end of the
    // file.
    t.end = UINT32_MAX;
    // Stops at the first tag of another file, which is why the tags of a file have to stand
    // together and in line order.
    for (size_t j = i + 1; j < tags->size() && (*tags)[j].file == t.file; ++j) {
      // A definition on the same line is passed over, as it would put the end before the start.
      if ((*tags)[j].body && (*tags)[j].line > t.line) {
        t.end = (*tags)[j].line - 1;
        break;
      }
    }
  }
}

void use_names_add(use_names* names, std::string_view name, uint8_t group,
                   uint32_t index) {
  // Both vectors grow together, so the check of exact.size() in use_names_find covers upper as
  // well.
  if (names->exact.size() <= group) {
    names->exact.resize(group + 1u);
    names->upper.resize(group + 1u);
  }
  // try_emplace leaves an existing entry alone, so of two items with the same name the first one
  // added is the one that uses find.
  names->exact[group].try_emplace(name, index);
  // The map in capitals is filled only for a group with a language that ignores letter case. Its
  // keys are strings of their own, as the raised text exists nowhere else.
  for (const language& l : LANGUAGES) {
    if (l.group == group && l.any_case) {
      names->upper[group].try_emplace(upper_case(name), index);
      break;
    }
  }
}

uint32_t use_names_find(const use_names& names, const language& lang,
                        std::string_view spelling) {
  // No name was added for this group or a higher one, so the vectors do not reach it.
  if (lang.group >= names.exact.size()) {
    return NO_NAME;
  }
  const auto& exact = names.exact[lang.group];
  // The exact spelling goes first. With SQL items "Foo" at index 1 and then "FOO" at 2, the use
  // "FOO" gives 2, while "foo" is found only in capitals and gives 1, the first one added.
  if (auto e = exact.find(spelling); e != exact.end()) {
    return e->second;
  }
  if (lang.any_case) {
    const auto& upper = names.upper[lang.group];
    if (auto u = upper.find(upper_case(spelling)); u != upper.end()) {
      return u->second;
    }
  }
  return NO_NAME;
}

std::string_view unqualified(std::string_view name) {
  size_t sep = name.find_last_of(".:");
  // A name that ends in a separator is returned whole, since cutting it would leave nothing. For
  // "a::b" the last colon counts and the result is "b".
  return sep == std::string_view::npos || sep + 1 == name.size()
             ? name
             : name.substr(sep + 1);
}

}  // namespace molkdb
