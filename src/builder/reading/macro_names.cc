// builder/reading/macro_names.cc: expands the macro that names a C or C++
// definition into the names that it defines. A small expander of its own:
// parameters, # and ##, arguments expanded first where no ## touches them,
// every variant of a macro (its #if branches), no macro inside its own
// expansion; enough for names, not a preprocessor.
#include "builder/reading/macro_names.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <unordered_map>
#include <utility>

namespace molkdb {

namespace {

constexpr size_t VARIANTS_MAX = 8;  // expansions kept of one text
constexpr int DEPTH_MAX = 8;        // macros within macros
constexpr uint32_t ARGS_LINES_MAX = 8;  // an invocation's lines read

struct token {
  std::string text;
  bool ident = false;
  bool pasted = false;  // made by ##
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
  while (i < s.size()) {
    char c = s[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' ||
        c == '\v') {
      ++i;
    } else if (s.substr(i, 2) == "/*") {
      size_t e = s.find("*/", i + 2);
      i = e == std::string_view::npos ? s.size() : e + 2;
    } else if (s.substr(i, 2) == "//") {
      size_t e = s.find('\n', i);
      i = e == std::string_view::npos ? s.size() : e;
    } else if (ident_char(c)) {  // a name, or a number with its suffix
      size_t j = i;
      while (j < s.size() && (ident_char(s[j]) || (!ident_start(c) && s[j] == '.'))) {
        ++j;
      }
      out.push_back({std::string(s.substr(i, j - i)), ident_start(c)});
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
bool read_args(const token_list& in, size_t open,
               std::vector<token_list>* args, size_t* after) {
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

struct expander {
  macro_lookup defs_of;
  void* ctx;
  std::vector<std::string> active;  // macros being expanded

  variants expand(const token_list& in, int depth);
  void expand_call(const macro_text& m, const std::vector<token_list>& args,
                   int depth, variants* out);
};

// Appends each of `tails` to each of `heads`, at most VARIANTS_MAX.
variants combine(const variants& heads, const variants& tails) {
  variants out;
  for (const token_list& h : heads) {
    for (const token_list& t : tails) {
      if (out.size() == VARIANTS_MAX) {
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
  token_list body = tokenize(m.body);
  std::vector<variants> each(args.size());
  size_t combos = 1;
  for (size_t p = 0; p < args.size(); ++p) {
    each[p] = expand(args[p], depth + 1);
    combos = std::min(VARIANTS_MAX, combos * each[p].size());
  }
  for (size_t c = 0; c < combos && out->size() < VARIANTS_MAX; ++c) {
    std::vector<const token_list*> chosen(args.size());
    size_t rest = c;
    for (size_t p = 0; p < args.size(); ++p) {
      chosen[p] = &each[p][rest % each[p].size()];
      rest /= each[p].size();
    }
    for (token_list& x : expand(substitute(m, body, args, chosen), depth + 1)) {
      if (out->size() < VARIANTS_MAX) {
        out->push_back(std::move(x));
      }
    }
  }
}

variants expander::expand(const token_list& in, int depth) {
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
    bool with_params = call && std::any_of(defs.begin(), defs.end(),
                                           [](const macro_text* m) {
                                             return m->has_params;
                                           });
    variants got;
    active.push_back(t.text);
    for (const macro_text* m : defs) {
      if (m->has_params != with_params || got.size() == VARIANTS_MAX) {
        continue;
      }
      if (with_params) {
        expand_call(*m, args, depth, &got);
      } else {
        for (token_list& x : expand(tokenize(m->body), depth + 1)) {
          if (got.size() < VARIANTS_MAX) {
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
    out = combine(out, got);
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

bool c_family(const file_result& r) {
  return r.lang != nullptr &&
         (r.lang->lex == syntax::C || r.lang->lex == syntax::CPP);
}

struct file_text {
  bool read = false;
  std::string text;
  std::vector<size_t> starts;  // of each line
};

struct tree_macros {
  const std::vector<file_result>& results;
  // The macro tags of the C and C++ files, by name: (file, tag).
  std::unordered_map<std::string_view, std::vector<std::pair<uint32_t, uint32_t>>>
      by_name;
  std::vector<file_text> texts;
  std::unordered_map<uint64_t, macro_text> parsed;  // file << 32 | tag
  std::unordered_map<uint64_t, bool> valid;
  uint32_t file = 0;  // of the definition being named

  // Lines `from` to `to` of file `f`, or empty.
  std::string_view lines(uint32_t f, uint32_t from, uint32_t to);
};

std::string_view tree_macros::lines(uint32_t f, uint32_t from, uint32_t to) {
  file_text& ft = texts[f];
  if (!ft.read) {
    ft.read = true;
    std::ifstream in(results[f].path, std::ios::binary);
    ft.text.assign(std::istreambuf_iterator<char>(in),
                   std::istreambuf_iterator<char>());
    ft.starts.push_back(0);
    for (size_t i = 0; i < ft.text.size(); ++i) {
      if (ft.text[i] == '\n') {
        ft.starts.push_back(i + 1);
      }
    }
  }
  if (from == 0 || from > to || from > ft.starts.size()) {
    return {};
  }
  size_t b = ft.starts[from - 1];
  size_t e = to < ft.starts.size() ? ft.starts[to] : ft.text.size();
  return std::string_view(ft.text).substr(b, e - b);
}

std::vector<const macro_text*> visible_defs(void* ctx, std::string_view name) {
  tree_macros& tm = *static_cast<tree_macros*>(ctx);
  std::vector<const macro_text*> out;
  auto it = tm.by_name.find(name);
  if (it == tm.by_name.end()) {
    return out;
  }
  bool own = std::any_of(it->second.begin(), it->second.end(),
                         [&](const auto& d) { return d.first == tm.file; });
  for (auto [f, i] : it->second) {
    if (own ? f != tm.file : is_source_path(tm.results[f].path)) {
      continue;
    }
    uint64_t key = uint64_t{f} << 32 | i;
    auto v = tm.valid.find(key);
    if (v == tm.valid.end()) {
      const file_tag& t = tm.results[f].tags[i];
      macro_text m;
      bool ok = parse_define(tm.lines(f, t.line, std::max(t.line, t.end)),
                             name, &m);
      v = tm.valid.emplace(key, ok).first;
      if (ok) {
        tm.parsed.emplace(key, std::move(m));
      }
    }
    if (v->second) {
      out.push_back(&tm.parsed[key]);
    }
  }
  return out;
}

// The text that names the tag: its name, and with `call` the "(...)" that
// follows it on its line or the next few, if any.
std::string naming_text(tree_macros& tm, uint32_t f, const file_tag& t,
                        bool call) {
  if (!call) {
    return t.name;
  }
  std::string_view s = tm.lines(f, t.line, t.line + ARGS_LINES_MAX);
  for (size_t at = s.find(t.name); at != std::string_view::npos;
       at = s.find(t.name, at + 1)) {
    size_t end = at + t.name.size();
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
  if (s.substr(i, 6) != "define" || (i + 6 < s.size() && ident_char(s[i + 6]))) {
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
  expander e{defs_of, ctx, {}};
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

void add_macro_made_names(std::vector<file_result>* results) {
  tree_macros tm{*results, {}, {}, {}, {}, 0};
  for (uint32_t f = 0; f < results->size(); ++f) {
    const file_result& r = (*results)[f];
    for (uint32_t i = 0; c_family(r) && i < r.tags.size(); ++i) {
      if (r.tags[i].macro) {
        tm.by_name[r.tags[i].name].push_back({f, i});
      }
    }
  }
  if (tm.by_name.empty()) {
    return;
  }
  tm.texts.resize(results->size());
  // Per file, the tags that take names: (tag, names, in place of its own).
  struct renaming {
    uint32_t tag;
    std::vector<std::string> names;
    bool replace;
  };
  std::vector<std::vector<renaming>> of_file(results->size());
  for (uint32_t f = 0; f < results->size(); ++f) {
    const file_result& r = (*results)[f];
    for (uint32_t i = 0; c_family(r) && i < r.tags.size(); ++i) {
      const file_tag& t = r.tags[i];
      if (t.macro || t.member || !tm.by_name.contains(t.name)) {
        continue;
      }
      tm.file = f;
      std::vector<const macro_text*> defs = visible_defs(&tm, t.name);
      bool with_params = std::any_of(defs.begin(), defs.end(),
                                     [](const macro_text* m) {
                                       return m->has_params;
                                     });
      std::string text = naming_text(tm, f, t, with_params);
      std::vector<std::string> names;
      if (!text.empty()) {
        names = made_names(text, visible_defs, &tm);
      }
      auto same = [&](const std::string& n) {
        return std::any_of(r.tags.begin(), r.tags.end(), [&](const file_tag& o) {
          return o.line == t.line && o.name == n;
        });
      };
      names.erase(std::remove_if(names.begin(), names.end(), same),
                  names.end());
      if (!names.empty()) {
        of_file[f].push_back({i, std::move(names), with_params});
      }
    }
  }
  for (uint32_t f = 0; f < results->size(); ++f) {
    if (of_file[f].empty()) {
      continue;
    }
    std::vector<file_tag>& tags = (*results)[f].tags;
    std::vector<file_tag> next;
    size_t k = 0;
    for (uint32_t i = 0; i < tags.size(); ++i) {
      if (k < of_file[f].size() && of_file[f][k].tag == i) {
        // Of the tags of one line the last encloses the uses in its
        // body: the first variant, or the name as written beside them.
        const renaming& rn = of_file[f][k++];
        for (auto n = rn.names.rbegin(); n != rn.names.rend(); ++n) {
          file_tag made = tags[i];
          made.name = *n;
          next.push_back(std::move(made));
        }
        if (!rn.replace) {
          next.push_back(std::move(tags[i]));
        }
      } else {
        next.push_back(std::move(tags[i]));
      }
    }
    tags = std::move(next);
  }
}

}  // namespace molkdb
