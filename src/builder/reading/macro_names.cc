// builder/reading/macro_names.cc: expands the macro that names a C or C++
// definition into the names that it defines, and the macros invoked at
// file scope into their definitions. A small expander of its own:
// parameters, # and ##, arguments expanded first where no ## touches them,
// every variant of a macro (its #if branches), no macro inside its own
// expansion; enough for names, not a preprocessor.
#include "builder/reading/macro_names.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <span>
#include <unordered_map>
#include <utility>

#include "builder/jobs.h"
#include "builder/reading/ctags.h"
#include "builder/sources/languages.h"

namespace molkdb {

namespace {

constexpr size_t VARIANTS_MAX = 3;            // expansions kept of one text
constexpr int DEPTH_MAX = 6;                  // macros within macros
constexpr uint32_t ARGS_LINES_MAX = 32;       // an invocation's lines read
constexpr size_t WORK_MAX = 1 << 9;           // tokens read for one text
constexpr size_t WRITTEN_WORK_MAX = 1 << 14;  // for written_definitions
constexpr uint32_t WRITTEN_LINES_MAX = 1024;  // an invocation's lines read
constexpr size_t LIST_WORK_MAX = 1 << 16;     // for a list's expansion
// Files per piece of work: a number of its own, so that what the pieces
// find does not depend on -j.
constexpr size_t FILES_BLOCK = 64;
constexpr size_t PROBES_BLOCK = 16;  // invocations per piece of work

struct token {
  std::string text;
  bool ident = false;
  bool pasted = false;   // made by ##
  bool written = false;  // of the text expanded, not of a macro's body
  uint32_t line = 0;     // of `written` one: lines after the text's first
};

using token_list = std::vector<token>;
using variants = std::vector<token_list>;

bool ident_start(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool ident_char(char c) { return ident_start(c) || (c >= '0' && c <= '9'); }

// The tokens of `s`; comments are passed over, a literal is one token.
token_list tokenize(std::string_view s) {
  token_list out;
  size_t i = 0;
  uint32_t line = 0;
  while (i < s.size()) {
    char c = s[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' ||
        c == '\v') {
      line += c == '\n' ? 1 : 0;
      ++i;
    } else if (s.substr(i, 2) == "/*") {
      size_t e = s.find("*/", i + 2);
      e = e == std::string_view::npos ? s.size() : e + 2;
      line += static_cast<uint32_t>(
          std::count(s.begin() + static_cast<std::ptrdiff_t>(i),
                     s.begin() + static_cast<std::ptrdiff_t>(e), '\n'));
      i = e;
    } else if (s.substr(i, 2) == "//") {
      size_t e = s.find('\n', i);
      i = e == std::string_view::npos ? s.size() : e;
    } else if (ident_char(c)) {  // a name, or a number with its suffix
      size_t j = i;
      while (j < s.size() &&
             (ident_char(s[j]) || (!ident_start(c) && s[j] == '.'))) {
        ++j;
      }
      out.push_back({std::string(s.substr(i, j - i)), ident_start(c)});
      out.back().line = line;
      i = j;
    } else if (c == '"' || c == '\'') {
      size_t j = i + 1;
      while (j < s.size() && s[j] != c) {
        j += s[j] == '\\' ? 2 : 1;
      }
      j = std::min(s.size(), j + 1);
      out.push_back({std::string(s.substr(i, j - i)), false});
      i = j;
    } else if (s.substr(i, 2) == "##") {
      out.push_back({"##", false});
      i += 2;
    } else {
      out.push_back({std::string(1, c), false});
      out.back().line = line;
      ++i;
    }
  }
  return out;
}

bool is_ident(const std::string& s) {
  return !s.empty() && ident_start(s[0]) &&
         std::all_of(s.begin(), s.end(), ident_char);
}

// The arguments of the invocation whose "(" is at `open`; `after` is set
// past its ")". False when it does not close.
bool read_args(const token_list& in, size_t open, std::vector<token_list>* args,
               size_t* after) {
  int depth = 0;
  args->assign(1, {});
  for (size_t k = open; k < in.size(); ++k) {
    const std::string& t = in[k].text;
    if (t == "(" && depth++ == 0) {
      continue;
    }
    if (t == ")" && --depth == 0) {
      *after = k + 1;
      return true;
    }
    if (t == "," && depth == 1) {
      args->emplace_back();
    } else {
      args->back().push_back(in[k]);
    }
  }
  return false;
}

using body_cache = std::unordered_map<const macro_text*, token_list>;

const token_list& tokens_of(body_cache* c, const macro_text* m) {
  auto [it, fresh] = c->try_emplace(m);
  if (fresh) {
    it->second = tokenize(m->body);
  }
  return it->second;
}

struct expander {
  macro_lookup defs_of;
  void* ctx;
  body_cache* bodies;               // the tokens of each body, once
  std::vector<std::string> active;  // macros being expanded
  size_t work = 0;                  // tokens read, within work_max
  size_t most = VARIANTS_MAX;       // variants kept
  size_t work_max = WORK_MAX;

  const token_list& body_of(const macro_text* m) {
    return tokens_of(bodies, m);
  }

  variants expand(const token_list& in, int depth);
  void expand_call(const macro_text& m, const std::vector<token_list>& args,
                   int depth, variants* out);
};

// Appends each of `tails` to each of `heads`, at most `most`.
variants combine(const variants& heads, const variants& tails, size_t most) {
  variants out;
  for (const token_list& h : heads) {
    for (const token_list& t : tails) {
      if (out.size() == most) {
        return out;
      }
      token_list x = h;
      x.insert(x.end(), t.begin(), t.end());
      out.push_back(std::move(x));
    }
  }
  return out;
}

int param_of(const macro_text& m, const token& t) {
  if (!t.ident) {
    return -1;
  }
  auto it = std::find(m.params.begin(), m.params.end(), t.text);
  return it == m.params.end() ? -1 : static_cast<int>(it - m.params.begin());
}

// The body of `m` with `args` put in (`expanded`: each argument's
// variant where no ## touches it) and the ## pastes made.
token_list substitute(const macro_text& m, const token_list& body,
                      const std::vector<token_list>& args,
                      const std::vector<const token_list*>& expanded) {
  token_list out;
  bool paste = false;
  auto put = [&](const token& t) {
    if (paste && !out.empty()) {
      out.back().text += t.text;
      out.back().ident = is_ident(out.back().text);
      out.back().pasted = true;
      out.back().written = false;
    } else {
      out.push_back(t);
      out.back().pasted = out.back().pasted || paste;  // after an empty one
    }
    paste = false;
  };
  for (size_t k = 0; k < body.size(); ++k) {
    const token& b = body[k];
    if (b.text == "##") {
      paste = true;
      continue;
    }
    if (b.text == "#" && k + 1 < body.size() && param_of(m, body[k + 1]) >= 0) {
      put({"\"\"", false});  // a string, never a name
      ++k;
      continue;
    }
    int p = param_of(m, b);
    if (p < 0) {
      put(b);
      continue;
    }
    bool touched = (k > 0 && body[k - 1].text == "##") ||
                   (k + 1 < body.size() && body[k + 1].text == "##");
    static const token_list none;
    size_t up = static_cast<size_t>(p);
    const token_list& a = up >= args.size() ? none
                          : touched         ? args[up]
                                            : *expanded[up];
    for (const token& t : a) {
      put(t);
    }
  }
  return out;
}

void expander::expand_call(const macro_text& m,
                           const std::vector<token_list>& args, int depth,
                           variants* out) {
  const token_list& body = body_of(&m);
  std::vector<variants> each(args.size());
  size_t combos = 1;
  for (size_t p = 0; p < args.size(); ++p) {
    each[p] = expand(args[p], depth + 1);
    combos = std::min(most, combos * each[p].size());
  }
  for (size_t c = 0; c < combos && out->size() < most; ++c) {
    std::vector<const token_list*> chosen(args.size());
    size_t rest = c;
    for (size_t p = 0; p < args.size(); ++p) {
      chosen[p] = &each[p][rest % each[p].size()];
      rest /= each[p].size();
    }
    for (token_list& x : expand(substitute(m, body, args, chosen), depth + 1)) {
      if (out->size() < most) {
        out->push_back(std::move(x));
      }
    }
  }
}

variants expander::expand(const token_list& in, int depth) {
  work += in.size();
  if (work > work_max) {
    return {in};
  }
  variants out = {{}};
  for (size_t i = 0; i < in.size(); ++i) {
    const token& t = in[i];
    std::vector<const macro_text*> defs;
    if (t.ident && depth < DEPTH_MAX &&
        std::find(active.begin(), active.end(), t.text) == active.end()) {
      defs = defs_of(ctx, t.text);
    }
    if (defs.empty()) {
      for (token_list& o : out) {
        o.push_back(t);
      }
      continue;
    }
    std::vector<token_list> args;
    size_t after = i + 1;
    bool call = after < in.size() && in[after].text == "(" &&
                read_args(in, after, &args, &after);
    bool with_params =
        call && std::any_of(defs.begin(), defs.end(),
                            [](const macro_text* m) { return m->has_params; });
    variants got;
    active.push_back(t.text);
    for (const macro_text* m : defs) {
      if (m->has_params != with_params || got.size() == most) {
        continue;
      }
      if (with_params) {
        expand_call(*m, args, depth, &got);
      } else {
        for (token_list& x : expand(body_of(m), depth + 1)) {
          if (got.size() < most) {
            got.push_back(std::move(x));
          }
        }
      }
    }
    active.pop_back();
    if (got.empty()) {
      for (token_list& o : out) {
        o.push_back(t);
      }
      continue;
    }
    out = combine(out, got, most);
    if (with_params) {
      i = after - 1;
    }
  }
  return out;
}

// --- the tree's macros ---------------------------------------------------

bool is_source_path(const std::string& path) {
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || path.find('/', dot) != std::string::npos) {
    return false;
  }
  std::string_view ext = std::string_view(path).substr(dot + 1);
  return ext == "c" || ext == "cc" || ext == "cpp" || ext == "cxx" ||
         ext == "c++" || ext == "C";
}

bool c_family(const language* l) {
  return l != nullptr && (l->lex == syntax::C || l->lex == syntax::CPP);
}

// A #define of the tree: its file and lines.
struct macro_site {
  uint32_t file, line, end;
  uint32_t name;  // in the scan's names
};

// The macros of the C and C++ files of a tree by name (index of the
// known names), and the paths of its files: shared by the threads, only
// read.
struct macro_index {
  const known_names& known;
  const std::vector<std::string>& names;
  std::vector<const std::string*> paths;
  std::vector<uint32_t> first;  // of name n: sites[first[n]..first[n + 1])
  std::vector<macro_site> sites;
  // The sites of file f: sites[of_file[in_file[f]..in_file[f + 1]]].
  std::vector<uint32_t> in_file, of_file;

  std::span<const macro_site> of(uint32_t name) const {
    return size_t{name} + 1 >= first.size()
               ? std::span<const macro_site>()
               : std::span(sites).subspan(first[name],
                                          first[name + 1] - first[name]);
  }
  std::span<const macro_site> of(std::string_view name, uint8_t group) const {
    return of(find_known_name(known, group, name));
  }
};

// The text of a file read whole, with the start of each line.
struct file_text {
  std::string text;
  std::vector<size_t> starts;
};

file_text read_file_text(const std::string& path) {
  file_text ft;
  if (FILE* in = fopen(path.c_str(), "rb")) {
    char buf[1 << 16];
    for (size_t n; (n = fread(buf, 1, sizeof buf, in)) > 0;) {
      ft.text.append(buf, n);
    }
    fclose(in);
  }
  ft.starts.push_back(0);
  for (size_t i = ft.text.find('\n'); i != std::string::npos;
       i = ft.text.find('\n', i + 1)) {
    ft.starts.push_back(i + 1);
  }
  return ft;
}

// Lines `from` to `to` of `ft`, or empty.
std::string_view lines_of(const file_text& ft, uint32_t from, uint32_t to) {
  if (from == 0 || from > to || from > ft.starts.size()) {
    return {};
  }
  size_t b = ft.starts[from - 1];
  size_t e = to < ft.starts.size() ? ft.starts[to] : ft.text.size();
  return std::string_view(ft.text).substr(b, e - b);
}

// The #define lines read so far (null: none there), shared by the
// threads; a file is read outside the lock, and all its macros with it.
struct read_cache {
  std::mutex m;
  std::unordered_map<uint64_t, std::unique_ptr<macro_text>> parsed;
  std::unordered_map<std::string, uint8_t> shapes;  // of shape_of()
};

// What one piece of work asks of the tree's macros.
struct tree_macros {
  const macro_index& index;
  read_cache& cache;
  std::unordered_map<std::string, uint8_t> shapes;  // of shape_of()
  body_cache tokens;
  // The #define lines taken from the cache: null for none.
  std::unordered_map<uint64_t, const macro_text*> defs;
  file_text own;  // the last file of this piece read, own_file
  uint32_t own_file = UINT32_MAX;
  uint32_t file = 0;  // of the definition being named
  uint8_t group = 0;  // of its language
  // Nonzero: of the macros that the file itself defines, the last #define
  // at or before this line alone (the one in force where a list is
  // expanded: "#define X(a) ... LIST #undef X").
  uint32_t at_line = 0;

  const file_text& text_of(uint32_t f);
};

const file_text& tree_macros::text_of(uint32_t f) {
  if (own_file != f) {  // the uses come file by file: one is kept
    own = read_file_text(*index.paths[f]);
    own_file = f;
  }
  return own;
}

// The #define of `name` at `d`, or null, from the shared cache.
const macro_text* shared_define(tree_macros& tm, const macro_site& d) {
  auto key_of = [](const macro_site& x) {
    return uint64_t{x.file} << 32 | x.line;
  };
  uint64_t key = key_of(d);
  {
    std::lock_guard<std::mutex> lock(tm.cache.m);
    auto p = tm.cache.parsed.find(key);
    if (p != tm.cache.parsed.end()) {
      return p->second.get();
    }
  }
  file_text text = read_file_text(*tm.index.paths[d.file]);
  std::vector<std::pair<uint64_t, std::unique_ptr<macro_text>>> all;
  for (uint32_t k = tm.index.in_file[d.file]; k < tm.index.in_file[d.file + 1];
       ++k) {
    const macro_site& x = tm.index.sites[tm.index.of_file[k]];
    auto m = std::make_unique<macro_text>();
    if (!parse_define(lines_of(text, x.line, std::max(x.line, x.end)),
                      tm.index.names[x.name], m.get())) {
      m = nullptr;
    }
    all.emplace_back(key_of(x), std::move(m));
  }
  std::lock_guard<std::mutex> lock(tm.cache.m);
  for (auto& [k, m] : all) {
    tm.cache.parsed.try_emplace(k, std::move(m));
  }
  return tm.cache.parsed[key].get();
}

std::vector<const macro_text*> visible_defs(void* ctx, std::string_view name) {
  tree_macros& tm = *static_cast<tree_macros*>(ctx);
  std::vector<const macro_text*> out;
  std::span<const macro_site> sites = tm.index.of(name, tm.group);
  bool own = std::any_of(sites.begin(), sites.end(), [&](const macro_site& d) {
    return d.file == tm.file;
  });
  const macro_site* in_force = nullptr;
  for (const macro_site& d : sites) {
    if (own && tm.at_line != 0 && d.file == tm.file && d.line <= tm.at_line) {
      in_force = &d;
    }
  }
  for (const macro_site& d : sites) {
    if (own ? d.file != tm.file : is_source_path(*tm.index.paths[d.file])) {
      continue;
    }
    if (in_force != nullptr && &d != in_force) {
      continue;
    }
    uint64_t key = uint64_t{d.file} << 32 | d.line;
    auto [mine, fresh] = tm.defs.try_emplace(key, nullptr);
    if (fresh) {  // the shared cache, once per piece of work
      mine->second = shared_define(tm, d);
    }
    if (mine->second != nullptr) {
      out.push_back(mine->second);
    }
  }
  return out;
}

// The text of an invocation of `name` on line `line` of file `f`: the
// name and the "(...)" that follows it there or on the next `lines`
// lines; empty when no "(" follows.
std::string invocation_text(tree_macros& tm, uint32_t f, uint32_t line,
                            const std::string& name,
                            uint32_t lines = ARGS_LINES_MAX) {
  std::string_view s = lines_of(tm.text_of(f), line, line + lines);
  for (size_t at = s.find(name); at != std::string_view::npos;
       at = s.find(name, at + 1)) {
    size_t end = at + name.size();
    if ((at > 0 && ident_char(s[at - 1])) ||
        (end < s.size() && ident_char(s[end]))) {
      continue;
    }
    size_t k = end;
    while (k < s.size() && (s[k] == ' ' || s[k] == '\t')) {
      ++k;
    }
    if (k >= s.size() || s[k] != '(') {
      return {};
    }
    int depth = 0;
    for (size_t j = k; j < s.size(); ++j) {
      depth += s[j] == '(' ? 1 : s[j] == ')' ? -1 : 0;
      if (depth == 0) {
        return std::string(s.substr(at, j + 1 - at));
      }
    }
    return {};
  }
  return {};
}

// What the macros of a name do, in their bodies or in those of the macros
// these name (to a depth of 3).
constexpr uint8_t SHAPE_PASTES = 1;   // ## somewhere
constexpr uint8_t SHAPE_DEFINES = 2;  // a "{" or typedef: it can define items
constexpr uint8_t SHAPE_LARGE = 4;    // a body of its own that is no name:
                                      // ";", "{", more than NAME_TOKENS_MAX
                                      // tokens
constexpr size_t NAME_TOKENS_MAX = 24;

// The SHAPE_* bits of `name`, kept in `memo` by name (as the first
// file that asks sees the macros).
uint8_t shape_of(tree_macros* tm, const std::string& name, int depth) {
  auto [it, fresh] = tm->shapes.try_emplace(name, 0);
  if (!fresh) {
    return it->second;
  }
  // A macro defined in no file of its own is the same to every file: its
  // shape is worked out once for all pieces.
  std::span<const macro_site> sites = tm->index.of(name, tm->group);
  bool shared =
      std::none_of(sites.begin(), sites.end(),
                   [&](const macro_site& d) { return d.file == tm->file; });
  if (shared) {
    std::lock_guard<std::mutex> lock(tm->cache.m);
    auto s = tm->cache.shapes.find(name);
    if (s != tm->cache.shapes.end()) {
      return tm->shapes[name] = s->second;
    }
  }
  uint8_t shape = 0;
  for (const macro_text* d : visible_defs(tm, name)) {
    const token_list& body = tokens_of(&tm->tokens, d);
    if (body.size() > NAME_TOKENS_MAX) {
      shape |= SHAPE_LARGE;
    }
    for (const token& t : body) {
      if (t.text == "##") {
        shape |= SHAPE_PASTES;
      } else if (t.text == "{" || t.text == "typedef") {
        shape |= SHAPE_DEFINES | SHAPE_LARGE;
      } else if (t.text == ";") {
        shape |= SHAPE_LARGE;
      } else if (t.ident && depth < 3 &&
                 !tm->index.of(t.text, tm->group).empty()) {
        shape |= static_cast<uint8_t>(shape_of(tm, t.text, depth + 1) &
                                      (SHAPE_PASTES | SHAPE_DEFINES));
      }
    }
  }
  tm->shapes[name] = shape;
  if (shared) {
    std::lock_guard<std::mutex> lock(tm->cache.m);
    tm->cache.shapes.try_emplace(name, shape);
  }
  return shape;
}

// --- definitions that an expansion makes at file scope ------------------

bool keyword(std::string_view s) {
  static const std::string_view words[] = {
      "auto",     "break",      "case",    "char",    "const",
      "continue", "default",    "do",      "double",  "else",
      "enum",     "extern",     "float",   "for",     "goto",
      "if",       "inline",     "int",     "long",    "register",
      "return",   "short",      "signed",  "sizeof",  "static",
      "struct",   "switch",     "typedef", "union",   "unsigned",
      "void",     "volatile",   "while",   "_Bool",   "__attribute__",
      "__inline", "__inline__", "asm",     "__asm__", "__extension__"};
  return std::find(std::begin(words), std::end(words), s) != std::end(words);
}

// The index of the bracket that closes v[open], or the last index.
size_t closing(const token_list& v, size_t open) {
  int depth = 0;
  for (size_t k = open; k < v.size(); ++k) {
    const std::string& t = v[k].text;
    depth += (t == "(" || t == "[" || t == "{")   ? 1
             : (t == ")" || t == "]" || t == "}") ? -1
                                                  : 0;
    if (depth == 0) {
      return k;
    }
  }
  return v.size() - 1;
}

struct found_def {
  std::string name;
  const char* kind;  // a ctags kind of C
  bool file_local;
  bool written = false;  // the name is written in the text expanded, unpasted
  uint32_t line = 0;     // then on this line after the text's first
};

found_def found(const token& name, const char* kind, bool file_local) {
  return {name.text, kind, file_local, name.written && !name.pasted, name.line};
}

// The definitions at file scope in the tokens `v`: functions with a body,
// structs, unions and enums with one, typedefs (not of a function type).
void definitions_in(const token_list& v, std::vector<found_def>* out) {
  bool is_typedef = false, is_static = false;
  size_t name = std::string::npos;  // the last name of the declaration
  auto reset = [&] {
    is_typedef = is_static = false;
    name = std::string::npos;
  };
  for (size_t i = 0; i < v.size(); ++i) {
    const std::string& t = v[i].text;
    if (t == ";") {
      if (is_typedef && name != std::string::npos && i > 0 &&
          v[i - 1].text != ")") {
        out->push_back(found(v[name], "typedef", false));
      }
      reset();
    } else if (t == "typedef" || t == "static") {
      (t == "typedef" ? is_typedef : is_static) = true;
    } else if ((t == "struct" || t == "union" || t == "enum") &&
               i + 2 < v.size() && v[i + 1].ident && v[i + 2].text == "{") {
      out->push_back(found(v[i + 1],
                           t == "struct"  ? "struct"
                           : t == "union" ? "union"
                                          : "enum",
                           false));
      i = closing(v, i + 2);
      name = std::string::npos;
    } else if (t == "{" || t == "[") {
      i = closing(v, i);  // an initializer, a bound, an unnamed body
    } else if (t == "(") {
      size_t close = closing(v, i);
      size_t k = close + 1;
      // attributes between the parameters and the body
      while (k < v.size() && v[k].ident) {
        if (++k < v.size() && v[k].text == "(") {
          k = closing(v, k) + 1;
        }
      }
      if (name != std::string::npos && name + 1 == i && !is_typedef &&
          k < v.size() && v[k].text == "{") {
        out->push_back(found(v[name], "function", is_static));
        i = closing(v, k);
        reset();
      } else {
        i = close;
      }
    } else if (v[i].ident && !keyword(t)) {
      name = i;
    }
  }
}

}  // namespace

bool parse_define(std::string_view text, std::string_view name,
                  macro_text* out) {
  std::string joined;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && text.substr(i + 1, 1) == "\n") {
      ++i;
    } else if (text[i] == '\\' && text.substr(i + 1, 2) == "\r\n") {
      i += 2;
    } else if (text[i] == '\n') {
      break;
    } else {
      joined += text[i];
    }
  }
  std::string_view s = joined;
  auto blanks = [&](size_t i) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) {
      ++i;
    }
    return i;
  };
  size_t i = blanks(0);
  if (i >= s.size() || s[i] != '#') {
    return false;
  }
  i = blanks(i + 1);
  if (s.substr(i, 6) != "define" ||
      (i + 6 < s.size() && ident_char(s[i + 6]))) {
    return false;
  }
  i = blanks(i + 6);
  if (s.substr(i, name.size()) != name ||
      (i + name.size() < s.size() && ident_char(s[i + name.size()]))) {
    return false;
  }
  i += name.size();
  *out = {};
  if (i < s.size() && s[i] == '(') {
    size_t close = s.find(')', i);
    if (close == std::string_view::npos) {
      return false;
    }
    out->has_params = true;
    std::string_view list = s.substr(i + 1, close - i - 1);
    for (const token& t : tokenize(list)) {
      if (t.ident) {
        out->params.push_back(t.text);
      }
    }
    auto trim = [](std::string_view v) {
      while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) {
        v.remove_suffix(1);
      }
      return v;
    };
    std::string_view rest = trim(list);
    if (rest.ends_with("...")) {  // "a, ..." or "...": unnamed
      rest = trim(rest.substr(0, rest.size() - 3));
      if (rest.empty() || rest.back() == ',') {
        out->params.push_back("__VA_ARGS__");
      }
    }
    i = close + 1;
  }
  out->body = std::string(s.substr(i));
  return true;
}

std::vector<std::string> made_names(std::string_view text, macro_lookup defs_of,
                                    void* ctx) {
  body_cache bodies;
  expander e{defs_of, ctx, &bodies, {}};
  token_list in = tokenize(text);
  std::vector<std::string> out;
  for (const token_list& v : e.expand(in, 0)) {
    if (v.size() == 1 && v[0].ident && v[0].pasted && v[0].text != text &&
        std::find(out.begin(), out.end(), v[0].text) == out.end()) {
      out.push_back(v[0].text);
    }
  }
  return out;
}

std::vector<written_def> written_definitions(std::string_view text,
                                             macro_lookup defs_of, void* ctx) {
  body_cache bodies;
  // One variant, as for an invocation's definitions; the text may be a
  // long struct.
  expander e{defs_of, ctx, &bodies, {}, 0, 1, WRITTEN_WORK_MAX};
  token_list in = tokenize(text);
  for (token& t : in) {
    t.written = true;
  }
  std::vector<found_def> found;
  for (const token_list& v : e.expand(in, 0)) {
    definitions_in(v, &found);
  }
  std::vector<written_def> out;
  for (const found_def& d : found) {
    if (d.written &&
        std::none_of(out.begin(), out.end(),
                     [&](const written_def& o) { return o.name == d.name; })) {
      out.push_back({d.name, d.kind, d.line, d.file_local});
    }
  }
  return out;
}

namespace {

// Whether line `line` lies in one of `spans` (first and last lines,
// sorted by first line; `reach[i]` the furthest last line of spans[0..i]).
bool within(const std::vector<std::pair<uint32_t, uint32_t>>& spans,
            const std::vector<uint32_t>& reach, uint32_t line) {
  auto it =
      std::upper_bound(spans.begin(), spans.end(), line,
                       [](uint32_t l, const std::pair<uint32_t, uint32_t>& s) {
                         return l < s.first;
                       });
  return it != spans.begin() &&
         reach[static_cast<size_t>(it - spans.begin() - 1)] >= line;
}

// A definition tag that takes the names a macro makes of its own (tag:
// index into the scan's tags), in place of its name or beside it.
struct renaming {
  uint32_t tag;
  std::vector<std::string> names;
  bool replace;
};

// A definition that an invocation at file scope makes.
struct found_at {
  uint32_t file, line;
  found_def def;
};

// What one piece of work (FILES_BLOCK files) finds.
struct block_finds {
  std::vector<renaming> renamed;
  std::vector<found_at> made;
};

// The tags of the files of `tm`'s piece, from `from` to `to` of the scan's
// tags, that take names from their macro.
void rename_tags(tree_macros& tm, const tree_scan& scan, size_t from, size_t to,
                 std::vector<renaming>* out) {
  for (size_t i = from; i < to; ++i) {
    const tag_site& t = scan.tags[i];
    if (!t.body || t.macro || t.member || tm.index.of(t.name).empty()) {
      continue;
    }
    const std::string& name = scan.names[t.name];
    tm.file = t.file;
    tm.group = scan.files[t.file].lang->group;
    if ((shape_of(&tm, name, 0) & (SHAPE_PASTES | SHAPE_LARGE)) !=
        SHAPE_PASTES) {
      continue;  // the file of the tag is not read
    }
    std::vector<const macro_text*> defs = visible_defs(&tm, name);
    bool with_params =
        std::any_of(defs.begin(), defs.end(),
                    [](const macro_text* m) { return m->has_params; });
    std::string text =
        with_params ? invocation_text(tm, t.file, t.line, name) : name;
    std::vector<std::string> names;
    if (!text.empty()) {
      names = made_names(text, visible_defs, &tm);
    }
    // Made before (a tag that -u keeps): nothing new.
    auto same = [&](const std::string& n) {
      for (size_t k = from; k < to; ++k) {
        const tag_site& o = scan.tags[k];
        if (o.file == t.file && o.line == t.line && scan.names[o.name] == n) {
          return true;
        }
      }
      return false;
    };
    names.erase(std::remove_if(names.begin(), names.end(), same), names.end());
    if (!names.empty()) {
      out->push_back({static_cast<uint32_t>(i), std::move(names), with_params});
    }
  }
}

// Whether tag `t` may be an invocation that wraps definitions
// ("OVS_PACKED(struct hdr {...});", which ctags reads as a prototype of
// OVS_PACKED): a prototype of C or C++ named by a macro of the tree.
bool may_wrap(const macro_index& index, const tree_scan& scan,
              const tag_site& t) {
  return !t.body && !t.macro && !t.member &&
         std::string_view(t.kind) == "prototype" &&
         c_family(scan.files[t.file].lang) && !index.of(t.name).empty();
}

// The definitions written in the arguments of the invocation that tag `i`
// of the scan is (may_wrap) that its macro's expansion keeps
// (written_definitions), at the lines of their names.
void wrapped_defs(tree_macros& tm, const tree_scan& scan, size_t i,
                  std::vector<found_at>* out) {
  const tag_site& t = scan.tags[i];
  const std::string& name = scan.names[t.name];
  tm.file = t.file;
  tm.group = scan.files[t.file].lang->group;
  std::vector<const macro_text*> defs = visible_defs(&tm, name);
  if (std::none_of(defs.begin(), defs.end(),
                   [](const macro_text* m) { return m->has_params; })) {
    return;
  }
  uint32_t lines =
      std::min(WRITTEN_LINES_MAX, std::max(ARGS_LINES_MAX, t.end - t.line + 1));
  std::string text = invocation_text(tm, t.file, t.line, name, lines);
  if (text.find('{') == std::string::npos) {
    return;
  }
  // The invocation's first line: where its name stands, on the tag's line
  // or after it.
  uint32_t first = t.line;
  std::string_view s = lines_of(tm.text_of(t.file), t.line, t.line + lines);
  for (size_t k = 0, at = s.find(text); at != std::string_view::npos && k < at;
       ++k) {
    first += s[k] == '\n' ? 1 : 0;
  }
  for (written_def& w : written_definitions(text, visible_defs, &tm)) {
    out->push_back({t.file,
                    first + w.line,
                    {std::move(w.name), w.kind,
                     w.file_local && is_source_path(*tm.index.paths[t.file])}});
  }
}

// The text of the use of `name` on line `line` of file `f` when it is a
// list: a macro without parameters, alone on its line ("OFPACTS" after
// "#define OFPACT(ENUM, STRUCT) ..."); else empty.
std::string list_invocation(tree_macros& tm, uint32_t f, uint32_t line,
                            const std::string& name) {
  std::vector<const macro_text*> defs = visible_defs(&tm, name);
  if (defs.empty() ||
      std::any_of(defs.begin(), defs.end(),
                  [](const macro_text* m) { return m->has_params; })) {
    return {};
  }
  std::string_view s = lines_of(tm.text_of(f), line, line);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' ||
                        s.back() == ' ' || s.back() == '\t')) {
    s.remove_suffix(1);
  }
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
    s.remove_prefix(1);
  }
  return s == name ? name : std::string();
}

// The definitions that the invocation of use `k` of the scan makes, if
// its macros paste and can define (a "{" or typedef).
std::vector<found_def> expand_invocation(tree_macros& tm, const tree_scan& scan,
                                         size_t k) {
  constexpr uint8_t WANTED = SHAPE_PASTES | SHAPE_DEFINES;
  const name_use& u = scan.uses[k];
  const std::string& macro = scan.names[u.name];
  tm.file = u.file;
  tm.group = scan.files[u.file].lang->group;
  std::vector<found_def> found;
  if ((shape_of(&tm, macro, 0) & WANTED) != WANTED) {
    return found;
  }
  bool list = u.call != USE_CALL;
  std::string text = list ? list_invocation(tm, u.file, u.line, macro)
                          : invocation_text(tm, u.file, u.line, macro);
  if (text.empty()) {
    return found;
  }
  // One variant: the definitions of an #if and its #else mostly bear the
  // same names. A list is long, and expanded with the macros in force.
  expander e{
      visible_defs, &tm, &tm.tokens, {}, 0, 1, list ? LIST_WORK_MAX : WORK_MAX};
  tm.at_line = list ? u.line : 0;
  for (const token_list& v : e.expand(tokenize(text), 0)) {
    definitions_in(v, &found);
  }
  tm.at_line = 0;
  std::vector<found_def> once;
  for (found_def& d : found) {
    if (std::none_of(once.begin(), once.end(),
                     [&](const found_def& o) { return o.name == d.name; })) {
      d.file_local = d.file_local && is_source_path(*tm.index.paths[u.file]);
      once.push_back(std::move(d));
    }
  }
  return once;
}

// The uses `from` to `to` of the scan that invoke a macro of C or C++
// outside any body (a call, or a plain use in code that may be a list),
// each line's first of its name, in file order.
std::vector<size_t> invocations(
    const macro_index& index, const tree_scan& scan, size_t from, size_t to,
    const std::vector<std::vector<std::pair<uint32_t, uint32_t>>>& bodies,
    const std::vector<std::vector<uint32_t>>& reach) {
  std::vector<size_t> out;
  uint32_t last_line = 0, last_name = UINT32_MAX, last_file = UINT32_MAX;
  for (size_t k = from; k < to; ++k) {
    const name_use& u = scan.uses[k];
    // A list stands alone on its line: no other use there.
    auto alone = [&] {
      auto same_line = [&](size_t j) {
        return scan.uses[j].file == u.file && scan.uses[j].line == u.line;
      };
      return (u.place == PLACE_CODE || u.place == PLACE_C_CODE) &&
             u.call == USE_PLAIN && !(k > 0 && same_line(k - 1)) &&
             !(k + 1 < scan.uses.size() && same_line(k + 1));
    };
    if ((u.call != USE_CALL && !alone()) || index.of(u.name).empty() ||
        !c_family(scan.files[u.file].lang) ||
        (u.file == last_file && u.line == last_line && u.name == last_name) ||
        within(bodies[u.file], reach[u.file], u.line)) {
      continue;
    }
    last_file = u.file, last_line = u.line, last_name = u.name;
    out.push_back(k);
  }
  return out;
}

// The id of `name` in group `group`: a known one, else one added after
// the scan's names (to `fresh`, its group to `groups`).
uint32_t name_id(const known_names& known, const tree_scan& scan, uint8_t group,
                 const std::string& name,
                 std::unordered_map<std::string, uint32_t>* index,
                 std::vector<std::string>* fresh,
                 std::vector<uint8_t>* groups) {
  uint32_t id = find_known_name(known, group, name);
  if (id != NO_NAME) {
    return id;
  }
  auto [it, added] = index->try_emplace(
      std::to_string(group) + ":" + name,
      static_cast<uint32_t>(scan.names.size() + fresh->size()));
  if (added) {
    fresh->push_back(name);
    groups->push_back(group);
  }
  return it->second;
}

}  // namespace

namespace {

void add_macro_defs(const kind_selection& kinds, unsigned jobs, bool before,
                    known_names* known, tree_scan* scan) {
  const size_t files = scan->files.size();
  macro_index index{*known, scan->names, {}, {}, {}, {}, {}};
  std::vector<std::vector<std::pair<uint32_t, uint32_t>>> bodies(files);
  for (size_t f = 0; f < files; ++f) {
    index.paths.push_back(&scan->files[f].host_path);
  }
  index.first.assign(scan->names.size() + 1, 0);
  for (const tag_site& t : scan->tags) {
    if (!c_family(scan->files[t.file].lang)) {
      continue;
    }
    if (t.macro) {
      ++index.first[t.name + 1];
    }
    if (t.body) {
      bodies[t.file].push_back({t.line, std::max(t.line, t.end)});
    }
  }
  for (size_t n = 1; n < index.first.size(); ++n) {
    index.first[n] += index.first[n - 1];
  }
  if (index.first.back() == 0) {
    return;
  }
  index.sites.resize(index.first.back());
  {
    std::vector<uint32_t> next(index.first.begin(), index.first.end() - 1);
    for (const tag_site& t : scan->tags) {
      if (t.macro && c_family(scan->files[t.file].lang)) {
        index.sites[next[t.name]++] = {t.file, t.line, t.end, t.name};
      }
    }
  }
  index.in_file.assign(files + 1, 0);
  for (const macro_site& x : index.sites) {
    ++index.in_file[x.file + 1];
  }
  for (size_t f = 1; f <= files; ++f) {
    index.in_file[f] += index.in_file[f - 1];
  }
  index.of_file.resize(index.sites.size());
  {
    std::vector<uint32_t> next(index.in_file.begin(), index.in_file.end() - 1);
    for (uint32_t k = 0; k < index.sites.size(); ++k) {
      index.of_file[next[index.sites[k].file]++] = k;
    }
  }
  std::vector<std::vector<uint32_t>> reach(files);
  for (size_t f = 0; f < files; ++f) {
    std::sort(bodies[f].begin(), bodies[f].end());
    uint32_t far = 0;
    for (const auto& b : bodies[f]) {
      reach[f].push_back(far = std::max(far, b.second));
    }
  }
  // The first use and tag of file `f` (both come in file order).
  auto first_use = [&](size_t f) {
    return static_cast<size_t>(
        std::lower_bound(
            scan->uses.begin(), scan->uses.end(), f,
            [](const name_use& u, size_t x) { return u.file < x; }) -
        scan->uses.begin());
  };
  auto first_tag = [&](size_t f) {
    return static_cast<size_t>(
        std::lower_bound(
            scan->tags.begin(), scan->tags.end(), f,
            [](const tag_site& t, size_t x) { return t.file < x; }) -
        scan->tags.begin());
  };
  // A macro whose first PROBES invocations (in file order) define nothing
  // is expanded no more (aliases, exports: most macros invoked at file
  // scope define no item): those are expanded first, on the threads.
  constexpr uint8_t PROBES = 3;
  size_t blocks = (files + FILES_BLOCK - 1) / FILES_BLOCK;
  std::vector<size_t> calls;
  if (!before) {
    std::vector<std::vector<size_t>> of_block(blocks);
    run_shared(
        jobs, blocks,
        [&](size_t block, unsigned) {
          size_t a = block * FILES_BLOCK, z = std::min(files, a + FILES_BLOCK);
          of_block[block] = invocations(index, *scan, first_use(a),
                                        first_use(z), bodies, reach);
        },
        [] {});
    for (const std::vector<size_t>& b : of_block) {
      calls.insert(calls.end(), b.begin(), b.end());
    }
  }
  std::vector<size_t> probes;
  {
    std::vector<uint8_t> seen(scan->names.size(), 0);
    for (size_t k : calls) {
      uint8_t& n = seen[scan->uses[k].name];
      if (n < PROBES) {
        ++n;
        probes.push_back(k);
      }
    }
  }
  read_cache cache;
  // Per name, whether one of its probes (each tried on the threads by
  // `finds`) found a definition; `name_of` gives a probe's name.
  auto probed = [&](const std::vector<size_t>& of, auto finds, auto name_of) {
    std::vector<char> found(of.size(), 0);
    run_shared(
        jobs, (of.size() + PROBES_BLOCK - 1) / PROBES_BLOCK,
        [&](size_t block, unsigned) {
          tree_macros tm{index, cache, {}, {}, {}, {}, UINT32_MAX, 0, 0};
          size_t end = std::min(of.size(), (block + 1) * PROBES_BLOCK);
          for (size_t p = block * PROBES_BLOCK; p < end; ++p) {
            found[p] = finds(tm, of[p]);
          }
        },
        [] {});
    std::vector<bool> by_name(scan->names.size(), false);
    for (size_t p = 0; p < of.size(); ++p) {
      if (found[p]) {
        by_name[name_of(of[p])] = true;
      }
    }
    return by_name;
  };
  std::vector<bool> defines = probed(
      probes,
      [&](tree_macros& tm, size_t k) {
        return !expand_invocation(tm, *scan, k).empty();
      },
      [&](size_t k) { return scan->uses[k].name; });
  // The same for the prototypes that may wrap definitions (most name
  // exports and attributes): those of a macro whose first PROBES wrap
  // nothing are not read again.
  std::vector<bool> wraps(before ? scan->names.size() : 0, false);
  if (before) {
    std::vector<size_t> wrap_probes;
    std::vector<uint8_t> seen(scan->names.size(), 0);
    for (size_t i = 0; i < scan->tags.size(); ++i) {
      const tag_site& t = scan->tags[i];
      if (may_wrap(index, *scan, t) && seen[t.name] < PROBES) {
        ++seen[t.name];
        wrap_probes.push_back(i);
      }
    }
    wraps = probed(
        wrap_probes,
        [&](tree_macros& tm, size_t i) {
          std::vector<found_at> got;
          wrapped_defs(tm, *scan, i, &got);
          return !got.empty();
        },
        [&](size_t i) { return scan->tags[i].name; });
  }
  std::vector<block_finds> finds(blocks);
  run_shared(
      jobs, blocks,
      [&](size_t block, unsigned) {
        tree_macros tm{index, cache, {}, {}, {}, {}, UINT32_MAX, 0, 0};
        size_t a = block * FILES_BLOCK, z = std::min(files, a + FILES_BLOCK);
        if (before) {
          rename_tags(tm, *scan, first_tag(a), first_tag(z),
                      &finds[block].renamed);
          for (size_t i = first_tag(a); i < first_tag(z); ++i) {
            if (may_wrap(index, *scan, scan->tags[i]) &&
                wraps[scan->tags[i].name]) {
              wrapped_defs(tm, *scan, i, &finds[block].made);
            }
          }
        }
        auto from = std::lower_bound(calls.begin(), calls.end(), first_use(a));
        auto to = std::lower_bound(calls.begin(), calls.end(), first_use(z));
        for (auto k = from; k != to; ++k) {
          const name_use& u = scan->uses[*k];
          if (defines[u.name]) {
            for (found_def& d : expand_invocation(tm, *scan, *k)) {
              finds[block].made.push_back({u.file, u.line, std::move(d)});
            }
          }
        }
      },
      [] {});
  if (std::all_of(finds.begin(), finds.end(), [](const block_finds& b) {
        return b.renamed.empty() && b.made.empty();
      })) {
    return;
  }
  // The tags again, by file and line: a renamed tag gives its place to its
  // names (the first variant last: of the tags of one line the last
  // encloses the uses in its body), or keeps it after them; the tags that
  // invocations make go after those of their line. The edits are listed
  // first (tags to put before a tag, or in place of it), then made where
  // the tags lie, from the end (a second copy of them would take much
  // memory on a large tree).
  struct edit {
    size_t before;  // the index of the tag they go before
    bool drop;      // that tag goes
    std::vector<tag_site> tags;
  };
  std::vector<edit> edits;
  std::vector<std::string> fresh;
  std::unordered_map<std::string, uint32_t> fresh_index;
  auto id_of = [&](uint8_t group, const std::string& n) {
    return name_id(*known, *scan, group, n, &fresh_index, &fresh,
                   &known->groups);
  };
  const std::vector<tag_site>& old = scan->tags;
  for (const block_finds& b : finds) {
    size_t r = 0;
    auto rename_before = [&](size_t end) {
      for (; r < b.renamed.size() && b.renamed[r].tag < end; ++r) {
        const renaming& rn = b.renamed[r];
        const tag_site& t = old[rn.tag];
        edit e{rn.tag, rn.replace, {}};
        for (auto n = rn.names.rbegin(); n != rn.names.rend(); ++n) {
          tag_site made = t;
          made.name = id_of(scan->files[t.file].lang->group, *n);
          e.tags.push_back(made);
        }
        edits.push_back(std::move(e));
      }
    };
    size_t at = first_tag(b.made.empty() ? 0 : b.made.front().file);
    for (const found_at& fa : b.made) {
      const language& lang = *scan->files[fa.file].lang;
      const found_def& d = fa.def;
      if (!kind_wanted(kinds, lang, d.kind)) {
        continue;
      }
      // after the tags of its file up to its line
      while (at < old.size() &&
             (old[at].file < fa.file ||
              (old[at].file == fa.file && old[at].line <= fa.line))) {
        ++at;
      }
      rename_before(at);
      uint32_t id = id_of(lang.group, d.name);
      bool kept = false;  // made before (a tag that -u keeps)
      for (size_t o = at; o-- > 0 && old[o].file == fa.file &&
                          old[o].line == fa.line && !kept;) {
        kept = old[o].name == id;
      }
      if (kept) {
        continue;
      }
      ctags_tag ct;
      ct.name = d.name;
      ct.kind = d.kind;
      ct.language = lang.name;
      ct.line = ct.end = fa.line;
      ct.has_end = true;
      ct.file_local = d.file_local;
      tag_site made{tag_facts_of(ct, lang), fa.file, id};
      scan->definitions += made.body ? 1 : 0;
      if (!edits.empty() && edits.back().before == at && !edits.back().drop) {
        edits.back().tags.push_back(made);
      } else {
        edits.push_back({at, false, {made}});
      }
    }
    rename_before(old.size());
  }
  size_t grows = 0;
  for (const edit& e : edits) {
    grows += e.tags.size() - (e.drop ? 1 : 0);
  }
  size_t n = scan->tags.size();
  scan->tags.reserve(n + grows);  // not twice as many, for the rest of the run
  scan->tags.resize(n + grows);
  std::vector<tag_site>& tags = scan->tags;
  size_t w = tags.size();
  auto k = edits.rbegin();
  for (size_t j = n + 1; j-- > 0;) {
    bool dropped = false;
    for (auto e = k; e != edits.rend() && e->before == j; ++e) {
      dropped = dropped || e->drop;
    }
    if (j < n && !dropped) {
      tags[--w] = tags[j];
    }
    for (; k != edits.rend() && k->before == j; ++k) {
      for (auto t = k->tags.rbegin(); t != k->tags.rend(); ++t) {
        tags[--w] = *t;
      }
    }
  }
  // The index of the known names points into the names: if they must
  // move, it is made again.
  bool moves = scan->names.capacity() < scan->names.size() + fresh.size();
  for (std::string& f : fresh) {
    scan->names.push_back(std::move(f));
    uint32_t id = static_cast<uint32_t>(scan->names.size() - 1);
    if (!moves) {
      use_names_add(&known->index, scan->names.back(), known->groups[id], id);
    }
  }
  if (moves) {
    known->index = {};
    for (uint32_t id = 0; id < scan->names.size(); ++id) {
      use_names_add(&known->index, scan->names[id], known->groups[id], id);
    }
  }
}

}  // namespace

void name_macro_made(const kind_selection& kinds, unsigned jobs,
                     known_names* known, tree_scan* scan) {
  add_macro_defs(kinds, jobs, true, known, scan);
}

void add_invocation_defs(const kind_selection& kinds, unsigned jobs,
                         known_names* known, tree_scan* scan) {
  add_macro_defs(kinds, jobs, false, known, scan);
}

}  // namespace molkdb
