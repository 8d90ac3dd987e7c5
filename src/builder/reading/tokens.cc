// builder/reading/tokens.cc: a small lexer that finds the identifiers which can
// name an item. It keeps only what that needs: lines, comments, literals
// (with the code inside their interpolations), line splices, a few C
// preprocessor directives, and in shell scripts the words that stand where
// a command does. One table row of rules per language, one function per
// language for its literals.
#include "builder/reading/tokens.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace molkdb {

namespace {

struct lexer;

// What an interpolation inside a literal looks like.
enum interp : uint8_t {
  INTERP_NONE,
  INTERP_BRACE,         // {code}, "{{" a brace (Python f"", C# $"")
  INTERP_DOLLAR_BRACE,  // ${code} (JavaScript templates)
  INTERP_HASH_BRACE,    // #{code} (Ruby)
  INTERP_SHELL,         // $(code) and `code`; ${name} passed over
  INTERP_MAKE,          // $(code) and ${code}
};

// One kind of quoted literal, from just past its opening to past `close`.
struct quote_rule {
  std::string_view close;
  bool escapes = true;     // a backslash takes the next character
  bool multiline = false;  // else an unclosed literal ends at its line end
  bool doubled = false;    // `close` twice stands for itself
  interp in = INTERP_NONE;
};

struct rules {
  bool block_comments;      // "/* */"
  bool nested_comments;     // "/* */" nests
  bool line_comments;       // "//" to the line end
  bool hash_comments;       // "#" to the line end
  bool dash_comments;       // "--" to the line end
  bool preprocessor;        // C directives, #if 0
  bool hash_lines;          // a "#" line is passed over whole (C#)
  bool splices;             // backslash and line end join lines
  bool member_places;       // "." and "->" mark a member
  bool dollar_names;        // "$" may stand in a name
  bool sigils;              // "$x", "@x" (Perl also "%x") are variables
  bool regex_literals;      // "/.../" where no operand ends
  bool whole_words;         // a name counts only as a whole word (make)
  bool (*literal)(lexer&);  // a literal at lx.pos: passed over, true
  const char* starts;       // the characters that can begin a literal
};

constexpr int MAX_DEPTH = 32;  // deeper interpolations count as text
constexpr size_t NO_USE = SIZE_MAX;

// Where a #define line is: before its name, in its parameter list, in its
// body.
enum define_part : uint8_t {
  DEFINE_NONE,
  DEFINE_NAME,
  DEFINE_PARAMS,
  DEFINE_BODY
};

struct heredoc {
  std::string word;
  bool indented;  // the closing line may start with blanks
};

struct lexer {
  std::string_view text;
  syntax lang = syntax::C;
  const rules* r = nullptr;
  std::vector<ident_use>* out = nullptr;
  std::vector<std::string_view>* includes = nullptr;  // #include operands
  size_t pos = 0;
  uint32_t line = 1;
  bool at_line_start = true;      // only blanks since the last line end
  bool in_if_line = false;        // on an #if or #elif line: "defined X"
  bool macro_next = false;        // the next name stands in a macro place
  bool after_member = false;      // the last token was "." or "->"
  bool tag_next = false;          // C, C++: the next name is a tag's
  int tag_nest = 0;               // brackets open in attributes before it
  bool operand_end = false;       // the last token can end an operand
  bool command = true;            // shell: a command may start here
  int backquotes = 0;             // shell: open `...` substitutions
  int if0_depth = 0;              // >0: inside a group under #if 0
  int depth = 0;                  // interpolations being scanned
  std::vector<heredoc> heredocs;  // opened on this line
  // Call marks: the use (index into out) of the last identifier, while no
  // token has followed it, and the line ends passed since.
  size_t pending = NO_USE;
  int pending_breaks = 0;
  bool line_commented = false;  // a comment on the line: with no token, a
                                // line that is no break before a "("
  bool in_directive = false;    // on a directive line (and its splices)
  define_part in_define = DEFINE_NONE;
  size_t body_last = NO_USE;  // the use of the body's last token, if a name
  std::vector<std::string_view> params;  // of the #define being read

  bool undef_next = false;   // the next name is that of an #undef
  bool ifndef_line = false;  // on an #ifndef line
  // The use of an #ifndef's name, while no token has followed it: a
  // #define of that name next makes the two one definition.
  size_t guard = NO_USE;
};

void step(lexer& lx);

bool is_ident_start(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ident_char(char c) { return is_ident_start(c) || is_digit(c); }
bool one_of(char c, const char* set) {
  for (; *set != '\0'; ++set) {
    if (*set == c) {
      return true;
    }
  }
  return false;
}

char at(const lexer& lx, size_t i) {
  return i < lx.text.size() ? lx.text[i] : '\0';
}

bool starts(const lexer& lx, size_t i, std::string_view s) {
  return i <= lx.text.size() && lx.text.substr(i).starts_with(s);
}

// Moves to `end` (at most the text's end), counting the line ends passed.
void move_to(lexer& lx, size_t end) {
  end = std::max(lx.pos, std::min(end, lx.text.size()));
  lx.line += static_cast<uint32_t>(
      std::count(lx.text.begin() + static_cast<std::ptrdiff_t>(lx.pos),
                 lx.text.begin() + static_cast<std::ptrdiff_t>(end), '\n'));
  lx.pos = end;
}

// The first `c` in the `limit` characters from `i` (not past a line end),
// or npos: searches that a hostile text cannot make run to its end again
// and again.
size_t find_near(const lexer& lx, size_t i, char c, size_t limit) {
  for (size_t j = i; j < lx.text.size() && j < i + limit; ++j) {
    if (lx.text[j] == c) {
      return j;
    }
    if (lx.text[j] == '\n') {
      break;
    }
  }
  return std::string_view::npos;
}

size_t line_end(const lexer& lx, size_t i) {
  size_t e = lx.text.find('\n', i);
  return e == std::string_view::npos ? lx.text.size() : e;
}

// Length of a line splice (backslash, optional CR, LF) at `i`, or 0.
size_t splice_length(const lexer& lx, size_t i) {
  if (at(lx, i) != '\\') {
    return 0;
  }
  if (at(lx, i + 1) == '\n') {
    return 2;
  }
  if (at(lx, i + 1) == '\r' && at(lx, i + 2) == '\n') {
    return 3;
  }
  return 0;
}

char closer_of(char open) {
  switch (open) {
    case '(':
      return ')';
    case '[':
      return ']';
    case '{':
      return '}';
    case '<':
      return '>';
    default:
      return open;
  }
}

// --- comments ------------------------------------------------------------

void skip_block_comment(lexer& lx) {
  size_t i = lx.pos + 2;
  for (int depth = 1; i < lx.text.size();) {
    if (lx.text[i] == '*' && at(lx, i + 1) == '/') {
      i += 2;
      if (--depth == 0) {
        break;
      }
    } else if (lx.r->nested_comments && lx.text[i] == '/' &&
               at(lx, i + 1) == '*') {
      i += 2;
      ++depth;
    } else {
      ++i;
    }
  }
  move_to(lx, i);
}

// Up to the line end (not consumed); a splice continues the line.
void skip_line_comment(lexer& lx) {
  size_t i = lx.pos;
  while (i < lx.text.size() && lx.text[i] != '\n') {
    size_t s = lx.r->splices ? splice_length(lx, i) : 0;
    i += s > 0 ? s : 1;
  }
  move_to(lx, i);
}

// The length of a Lua long bracket "[==[" at `i`, or 0.
size_t long_bracket(const lexer& lx, size_t i) {
  if (at(lx, i) != '[') {
    return 0;
  }
  size_t j = i + 1;
  while (at(lx, j) == '=') {
    ++j;
  }
  return at(lx, j) == '[' ? j + 1 - i : 0;
}

void skip_quoted(lexer& lx, const quote_rule& q);

// From a long bracket of `length` at lx.pos to past its closing bracket.
void skip_long_bracket(lexer& lx, size_t length) {
  std::string close = "]" + std::string(length - 2, '=') + "]";
  move_to(lx, lx.pos + length);
  skip_quoted(lx, {close, false, true});
}

// A comment at lx.pos: passed over (a line comment up to its line end).
bool comment(lexer& lx) {
  const rules& r = *lx.r;
  char c = lx.text[lx.pos];
  char next = at(lx, lx.pos + 1);
  if (r.block_comments && c == '/' && next == '*') {
    skip_block_comment(lx);
  } else if ((r.line_comments && c == '/' && next == '/') ||
             (r.hash_comments && c == '#')) {
    skip_line_comment(lx);
  } else if (r.dash_comments && c == '-' && next == '-') {
    size_t b = lx.lang == syntax::LUA ? long_bracket(lx, lx.pos + 2) : 0;
    move_to(lx, lx.pos + 2);
    if (b > 0) {
      skip_long_bracket(lx, b);
    } else {
      skip_line_comment(lx);
    }
  } else {
    return false;
  }
  return true;
}

// Ruby's =begin ... =end, Perl's POD (=head1 ... =cut), and the __END__
// (Perl also __DATA__) after which no code follows, at the start of a line.
bool line_start_block(lexer& lx) {
  bool ruby = lx.lang == syntax::RUBY;
  if ((!ruby && lx.lang != syntax::PERL) ||
      (lx.pos > 0 && lx.text[lx.pos - 1] != '\n')) {
    return false;
  }
  if (starts(lx, lx.pos, "__END__") ||
      (!ruby && starts(lx, lx.pos, "__DATA__"))) {
    size_t e = lx.pos + (lx.text[lx.pos + 2] == 'E' ? 7 : 8);
    if (e == lx.text.size() || lx.text[e] == '\n' || lx.text[e] == '\r') {
      move_to(lx, lx.text.size());
      return true;
    }
    return false;
  }
  if (at(lx, lx.pos) != '=' ||
      !isalpha(static_cast<unsigned char>(at(lx, lx.pos + 1))) ||
      (ruby && !starts(lx, lx.pos, "=begin"))) {
    return false;
  }
  std::string_view end = ruby ? "=end" : "=cut";
  size_t i = lx.pos;
  while ((i = line_end(lx, i)) < lx.text.size()) {
    if (starts(lx, ++i, end)) {
      i = line_end(lx, i);
      break;
    }
  }
  move_to(lx, i);
  return true;
}

// --- literals ------------------------------------------------------------

// Scans code from `start` up to the `close` that matches `open` and past
// it. False (nothing consumed) when interpolations nest too deep.
bool code_until(lexer& lx, size_t start, char open, char close) {
  if (lx.depth >= MAX_DEPTH) {
    return false;
  }
  move_to(lx, start);
  lx.pending = NO_USE;  // a "(" inside calls nothing outside
  ++lx.depth;
  lx.backquotes += close == '`' ? 1 : 0;
  lx.command = true;
  for (int nest = 0; lx.pos < lx.text.size();) {
    char c = lx.text[lx.pos];
    if (c == close && nest == 0) {
      move_to(lx, lx.pos + 1);
      break;
    }
    nest += open != '\0' && c == open ? 1 : c == close ? -1 : 0;
    step(lx);
  }
  lx.backquotes -= close == '`' ? 1 : 0;
  --lx.depth;
  lx.operand_end = true;
  lx.pending = NO_USE;  // its closer was a token
  return true;
}

// "${name...}" of the shell: passed over to its closing brace.
void skip_parameter(lexer& lx) {
  size_t i = lx.pos + 2;
  for (int nest = 0; i < lx.text.size(); ++i) {
    if (lx.text[i] == '}' && nest-- == 0) {
      ++i;
      break;
    }
    nest += lx.text[i] == '{' ? 1 : 0;
  }
  move_to(lx, i);
}

// An interpolation at lx.pos: its code scanned, true.
bool interpolation(lexer& lx, interp in) {
  size_t p = lx.pos;
  char c = lx.text[p];
  char next = at(lx, p + 1);
  switch (in) {
    case INTERP_BRACE:
      if (c == '{' && next == '{') {
        move_to(lx, p + 2);
        return true;
      }
      return c == '{' && code_until(lx, p + 1, '{', '}');
    case INTERP_DOLLAR_BRACE:
      return c == '$' && next == '{' && code_until(lx, p + 2, '{', '}');
    case INTERP_HASH_BRACE:
      return c == '#' && next == '{' && code_until(lx, p + 2, '{', '}');
    case INTERP_SHELL:
      if (c == '$' && next == '{') {
        skip_parameter(lx);
        return true;
      }
      return (c == '`' && code_until(lx, p + 1, '\0', '`')) ||
             (c == '$' && next == '(' && code_until(lx, p + 2, '(', ')'));
    case INTERP_MAKE:
      if (c == '$' && next == '$') {
        move_to(lx, p + 2);
        return true;
      }
      return c == '$' && (next == '(' || next == '{') &&
             code_until(lx, p + 2, next, closer_of(next));
    default:
      return false;
  }
}

void skip_quoted(lexer& lx, const quote_rule& q) {
  while (lx.pos < lx.text.size()) {
    char c = lx.text[lx.pos];
    if (c == '\n' && !q.multiline) {
      return;
    }
    if (c == q.close[0] && starts(lx, lx.pos, q.close)) {
      size_t past = lx.pos + q.close.size();
      bool twice = q.doubled && starts(lx, past, q.close);
      move_to(lx, twice ? past + q.close.size() : past);
      if (!twice) {
        return;
      }
    } else if (c == '\\' && q.escapes) {
      size_t s = splice_length(lx, lx.pos);
      move_to(lx, lx.pos + (s > 0 ? s : 2));
    } else if (q.in == INTERP_NONE || !interpolation(lx, q.in)) {
      move_to(lx, lx.pos + 1);
    }
  }
}

// From just past `open` to past the `close` that matches it (brackets
// nest), with backslash escapes.
void skip_delimited(lexer& lx, size_t start, char open, char close, interp in) {
  move_to(lx, start);
  for (int nest = 0; lx.pos < lx.text.size();) {
    char c = lx.text[lx.pos];
    if (c == '\\') {
      move_to(lx, lx.pos + 2);
      continue;
    }
    if (c == close && nest == 0) {
      move_to(lx, lx.pos + 1);
      return;
    }
    if (open != close) {
      nest += c == open ? 1 : c == close ? -1 : 0;
    }
    if (in == INTERP_NONE || !interpolation(lx, in)) {
      move_to(lx, lx.pos + 1);
    }
  }
}

// A quoted literal that starts at lx.pos + `skip` with its quote.
bool quoted_at(lexer& lx, size_t skip, quote_rule q) {
  move_to(lx, lx.pos + skip + 1);
  skip_quoted(lx, q);
  return true;
}

// A regular expression literal from its "/" at lx.pos, with its flags.
void skip_regex(lexer& lx, interp in) {
  move_to(lx, lx.pos + 1);
  bool in_class = false;
  while (lx.pos < lx.text.size() && lx.text[lx.pos] != '\n') {
    char c = lx.text[lx.pos];
    if (c == '\\') {
      move_to(lx, lx.pos + 2);
      continue;
    }
    if (in != INTERP_NONE && interpolation(lx, in)) {
      continue;
    }
    move_to(lx, lx.pos + 1);
    if (c == '/' && !in_class) {
      break;
    }
    in_class = c == '[' ? true : c == ']' ? false : in_class;
  }
  while (isalpha(static_cast<unsigned char>(at(lx, lx.pos)))) {
    move_to(lx, lx.pos + 1);
  }
}

// "<<" that opens a here-document: its word is noted (the body is passed
// over at the line end) and true returned.
bool heredoc_start(lexer& lx) {
  bool shell = lx.lang == syntax::SHELL;
  size_t i = lx.pos + 2;
  bool indented = false;
  if (at(lx, i) == '~' || (at(lx, i) == '-' && lx.lang != syntax::PERL)) {
    indented = true;
    ++i;
  }
  while (shell && (at(lx, i) == ' ' || at(lx, i) == '\t')) {
    ++i;
  }
  i += shell && at(lx, i) == '\\' ? 1 : 0;
  char q = at(lx, i);
  size_t w = i, e = i;
  if (q == '\'' || q == '"') {
    w = i + 1;
    e = find_near(lx, w, q, 256);
    if (e == std::string_view::npos) {
      return false;
    }
  } else {
    while (is_ident_char(at(lx, e)) ||
           (shell && e < lx.text.size() &&
            !one_of(at(lx, e), " \t\r\n;&|()<>'\"`"))) {
      ++e;
    }
    if (e == w || (!shell && !is_ident_start(q))) {
      return false;
    }
  }
  lx.heredocs.push_back({std::string(lx.text.substr(w, e - w)), indented});
  move_to(lx, e + (q == '\'' || q == '"' ? 1 : 0));
  return true;
}

void skip_heredocs(lexer& lx) {
  for (const heredoc& h : lx.heredocs) {
    while (lx.pos < lx.text.size()) {
      size_t e = line_end(lx, lx.pos);
      std::string_view l = lx.text.substr(lx.pos, e - lx.pos);
      move_to(lx, e + 1);
      if (!l.empty() && l.back() == '\r') {
        l.remove_suffix(1);
      }
      while (h.indented && !l.empty() && (l[0] == ' ' || l[0] == '\t')) {
        l.remove_prefix(1);
      }
      if (l == h.word) {
        break;
      }
    }
  }
  lx.heredocs.clear();
}

bool no_literal(lexer&) { return false; }

// C++ raw strings: R"delim( ... )delim", with an encoding prefix.
bool raw_string_cpp(lexer& lx) {
  size_t i = lx.pos + (starts(lx, lx.pos, "u8")        ? 2
                       : one_of(at(lx, lx.pos), "uUL") ? 1
                                                       : 0);
  if (at(lx, i) != 'R' || at(lx, i + 1) != '"') {
    return false;
  }
  size_t open = find_near(lx, i + 2, '(', 17);  // delimiters: 16 at most
  if (open == std::string_view::npos) {
    return false;
  }
  std::string_view delim = lx.text.substr(i + 2, open - (i + 2));
  if (delim.find_first_of(" )\\\t\n") != std::string_view::npos) {
    return false;
  }
  std::string close = ")" + std::string(delim) + "\"";
  size_t end = lx.text.find(close, open + 1);
  move_to(lx,
          end == std::string_view::npos ? lx.text.size() : end + close.size());
  return true;
}

bool literal_c(lexer& lx) {
  if (lx.lang == syntax::CPP && raw_string_cpp(lx)) {
    return true;
  }
  // "L", "u", "U" and "u8" before a quote are an encoding, no name.
  char first = at(lx, lx.pos);
  size_t p = first == 'u' && at(lx, lx.pos + 1) == '8' ? 2
             : one_of(first, "uUL")                    ? 1
                                                       : 0;
  char c = at(lx, lx.pos + p);
  if (c != '"' && c != '\'') {
    return false;
  }
  return quoted_at(lx, p, {c == '"' ? "\"" : "'"});
}

bool literal_csharp(lexer& lx) {
  size_t i = lx.pos;
  bool verbatim = false, interpolated = false;
  for (; i < lx.pos + 2 && one_of(at(lx, i), "@$"); ++i) {
    verbatim = verbatim || at(lx, i) == '@';
    interpolated = interpolated || at(lx, i) == '$';
  }
  size_t quotes = 0;
  while (at(lx, i + quotes) == '"') {
    ++quotes;
  }
  if (quotes >= 3) {  // a raw string, closed by as many quotes
    move_to(lx, i + quotes);
    skip_quoted(lx, {lx.text.substr(i, quotes), false, true});
    return true;
  }
  if (quotes > 0) {
    return quoted_at(lx, i - lx.pos,
                     {"\"", !verbatim, verbatim, verbatim,
                      interpolated ? INTERP_BRACE : INTERP_NONE});
  }
  return i == lx.pos && at(lx, i) == '\'' && quoted_at(lx, 0, {"'"});
}

bool literal_java(lexer& lx) {
  char c = lx.text[lx.pos];
  if (starts(lx, lx.pos, "\"\"\"")) {
    return quoted_at(lx, 2, {"\"\"\"", true, true});
  }
  return (c == '"' || c == '\'') && quoted_at(lx, 0, {c == '"' ? "\"" : "'"});
}

bool literal_javascript(lexer& lx) {
  char c = lx.text[lx.pos];
  if (c == '"' || c == '\'') {
    return quoted_at(lx, 0, {c == '"' ? "\"" : "'"});
  }
  if (c == '`') {
    return quoted_at(lx, 0, {"`", true, true, false, INTERP_DOLLAR_BRACE});
  }
  if (c == '/' && !lx.operand_end) {
    skip_regex(lx, INTERP_NONE);
    return true;
  }
  return false;
}

bool literal_go(lexer& lx) {
  char c = lx.text[lx.pos];
  if (c == '`') {
    return quoted_at(lx, 0, {"`", false, true});
  }
  return (c == '"' || c == '\'') && quoted_at(lx, 0, {c == '"' ? "\"" : "'"});
}

// A Rust character literal ('x', '\n', '\u{e9}') or a lifetime or label
// ('a, passed over with its name), its quote at `i`.
bool char_or_lifetime(lexer& lx, size_t i) {
  char n = at(lx, i + 1);
  if (n == '\\') {
    return quoted_at(lx, i - lx.pos, {"'"});
  }
  if (is_ident_start(n) && at(lx, i + 2) != '\'') {
    size_t j = i + 1;
    while (is_ident_char(at(lx, j))) {
      ++j;
    }
    move_to(lx, j);
    return true;
  }
  size_t close = find_near(lx, i + 1, '\'', 5);
  move_to(lx, close != std::string_view::npos ? close + 1 : i + 1);
  return true;
}

bool literal_rust(lexer& lx) {
  size_t i = lx.pos;
  if (at(lx, i) == 'b' && one_of(at(lx, i + 1), "\"'r")) {
    ++i;  // a byte string or byte
  }
  if (at(lx, i) == 'r' && one_of(at(lx, i + 1), "\"#")) {
    size_t j = i + 1;
    while (at(lx, j) == '#') {
      ++j;
    }
    if (at(lx, j) == '"') {
      std::string close = "\"" + std::string(j - i - 1, '#');
      move_to(lx, j + 1);
      skip_quoted(lx, {close, false, true});
      return true;
    }
    if (i == lx.pos && j == i + 2 && is_ident_start(at(lx, j))) {
      move_to(lx, j);  // r#name, a raw identifier: the name follows
      return true;
    }
    return false;
  }
  if (at(lx, i) == '"') {
    return quoted_at(lx, i - lx.pos, {"\"", true, true});
  }
  return at(lx, i) == '\'' && char_or_lifetime(lx, i);
}

bool literal_python(lexer& lx) {
  size_t i = lx.pos;
  bool formatted = false;
  for (; i < lx.pos + 2 && one_of(at(lx, i), "rRbBuUfF"); ++i) {
    formatted = formatted || at(lx, i) == 'f' || at(lx, i) == 'F';
  }
  char q = at(lx, i);
  if (q != '"' && q != '\'') {
    return false;
  }
  bool triple = at(lx, i + 1) == q && at(lx, i + 2) == q;
  move_to(lx, i + (triple ? 3 : 1));
  skip_quoted(lx, {lx.text.substr(i, triple ? 3 : 1), true, triple, false,
                   formatted ? INTERP_BRACE : INTERP_NONE});
  return true;
}

// Ruby's %q(...), %w[...], %r{...}, %(...) and the like.
bool percent_literal(lexer& lx) {
  size_t i = lx.pos + 1;
  char kind = at(lx, i);
  bool letter = one_of(kind, "qQwWiIxrs");
  if (letter) {
    ++i;
  } else if (lx.operand_end) {
    return false;  // the remainder operator
  }
  char open = at(lx, i);
  if (open == '\0' || is_ident_char(open) ||
      isspace(static_cast<unsigned char>(open)) ||
      (!letter && !one_of(open, "([{<|!/^"))) {
    return false;
  }
  bool interpolates = !letter || one_of(kind, "QWIxr");
  skip_delimited(lx, i + 1, open, closer_of(open),
                 interpolates ? INTERP_HASH_BRACE : INTERP_NONE);
  while (kind == 'r' && isalpha(static_cast<unsigned char>(at(lx, lx.pos)))) {
    move_to(lx, lx.pos + 1);
  }
  return true;
}

bool literal_ruby(lexer& lx) {
  char c = lx.text[lx.pos];
  char next = at(lx, lx.pos + 1);
  if (c == '\'') {
    return quoted_at(lx, 0, {"'", true, true});
  }
  if (c == '"' || c == '`') {
    return quoted_at(
        lx, 0, {c == '"' ? "\"" : "`", true, true, false, INTERP_HASH_BRACE});
  }
  if (c == '/' && !lx.operand_end) {
    skip_regex(lx, INTERP_HASH_BRACE);
    return true;
  }
  if (c == '?' && !lx.operand_end && next != '\0' &&
      !isspace(static_cast<unsigned char>(next)) &&
      !is_ident_char(at(lx, lx.pos + 2))) {
    move_to(lx, lx.pos + 2);  // ?x, a character
    return true;
  }
  return (c == '%' && percent_literal(lx)) ||
         (c == '<' && next == '<' && heredoc_start(lx));
}

// Perl's q qq qw qx m qr (one part) and s tr y (two parts), with their
// delimiters and flags.
bool quote_like(lexer& lx) {
  size_t e = lx.pos;
  while (is_ident_char(at(lx, e))) {
    ++e;
  }
  std::string_view w = lx.text.substr(lx.pos, e - lx.pos);
  int parts =
      w == "s" || w == "tr" || w == "y" ? 2
      : w == "q" || w == "qq" || w == "qw" || w == "qx" || w == "m" || w == "qr"
          ? 1
          : 0;
  size_t i = e;
  while (at(lx, i) == ' ') {
    ++i;
  }
  char open = at(lx, i);
  if (parts == 0 || open == '\0' || is_ident_char(open) ||
      isspace(static_cast<unsigned char>(open)) || one_of(open, "=,;)]}>-") ||
      (i > e && !one_of(open, "({[<"))) {
    return false;
  }
  char close = closer_of(open);
  skip_delimited(lx, i + 1, open, close, INTERP_NONE);
  if (parts == 2 && open != close) {
    size_t j = lx.pos;
    while (isspace(static_cast<unsigned char>(at(lx, j)))) {
      ++j;
    }
    if (at(lx, j) != '\0') {
      skip_delimited(lx, j + 1, at(lx, j), closer_of(at(lx, j)), INTERP_NONE);
    }
  } else if (parts == 2) {
    skip_delimited(lx, lx.pos, open, close, INTERP_NONE);
  }
  while (isalpha(static_cast<unsigned char>(at(lx, lx.pos)))) {
    move_to(lx, lx.pos + 1);
  }
  return true;
}

bool literal_perl(lexer& lx) {
  char c = lx.text[lx.pos];
  if (c == '\'' || c == '"' || c == '`') {
    return quoted_at(lx, 0, {lx.text.substr(lx.pos, 1), true, true});
  }
  if (c == '/' && !lx.operand_end) {
    skip_regex(lx, INTERP_NONE);
    return true;
  }
  return (c == '<' && at(lx, lx.pos + 1) == '<' && heredoc_start(lx)) ||
         (is_ident_start(c) && quote_like(lx));
}

bool literal_make(lexer& lx) {
  char c = lx.text[lx.pos];
  return (c == '"' || c == '\'') &&
         quoted_at(lx, 0,
                   {c == '"' ? "\"" : "'", false, false, false, INTERP_MAKE});
}

bool literal_lua(lexer& lx) {
  char c = lx.text[lx.pos];
  if (size_t b = long_bracket(lx, lx.pos)) {
    skip_long_bracket(lx, b);
    return true;
  }
  return (c == '"' || c == '\'') && quoted_at(lx, 0, {c == '"' ? "\"" : "'"});
}

bool literal_sql(lexer& lx) {
  char c = lx.text[lx.pos];
  return (c == '"' || c == '\'') &&
         quoted_at(lx, 0, {c == '"' ? "\"" : "'", false, true, true});
}

// clang-format off
const rules RULES[] = {
//  blk  nest line hash dash prep hashl splic memb dolr sigil regex words
  {true, false, true, false, false, true, false, true, true, false, false, false, false, literal_c, "\"'uUL"},               // C
  {true, false, true, false, false, true, false, true, true, false, false, false, false, literal_c, "\"'uULR"},              // C++
  {true, false, true, false, false, false, true, false, false, false, false, false, false, literal_csharp, "\"'@$"},           // C#
  {true, false, true, false, false, false, false, false, false, true, false, false, false, literal_java, "\"'"},             // Java
  {true, false, true, false, false, false, false, false, false, true, false, true, false, literal_javascript, "\"'`/"},        // JavaScript
  {true, false, true, false, false, false, false, false, false, false, false, false, false, literal_go, "\"'`"},              // Go
  {true, true, true, false, false, false, false, false, false, false, false, false, false, literal_rust, "\"'br"},           // Rust
  {false, false, false, true, false, false, false, false, false, false, false, false, false, literal_python, "\"'rRbBuUfF"}, // Python
  {false, false, false, true, false, false, false, false, false, false, true, true, false, literal_ruby, "\"'`/%?<"},             // Ruby
  {false, false, false, true, false, false, false, false, false, false, true, true, false, literal_perl, "\"'`/<qmsty"},        // Perl
  {false, false, false, true, false, false, false, false, false, false, false, false, false, no_literal, ""},             // shell
  {false, false, false, true, false, false, false, true, false, false, false, false, true, literal_make, "\"'"},             // make
  {false, false, false, false, true, false, false, false, false, false, false, false, false, literal_lua, "\"'["},            // Lua
  {true, false, false, false, true, false, false, false, false, false, false, false, false, literal_sql, "\"'"},             // SQL
};
// clang-format on

// --- names and the rest --------------------------------------------------

bool name_start(const lexer& lx, char c) {
  return is_ident_start(c) || (c == '$' && lx.r->dollar_names);
}
bool name_char(const lexer& lx, char c) {
  return is_ident_char(c) || (c == '$' && lx.r->dollar_names);
}

std::string_view read_name(lexer& lx) {
  size_t start = lx.pos;
  while (lx.pos < lx.text.size() && name_char(lx, lx.text[lx.pos])) {
    ++lx.pos;
  }
  return lx.text.substr(start, lx.pos - start);
}

// Words after which "/" starts a regular expression, not a division.
bool opens_operand(std::string_view w) {
  static constexpr std::string_view WORDS[] = {
      "return", "typeof", "instanceof", "in",    "of",      "new",
      "delete", "void",   "throw",      "case",  "do",      "else",
      "yield",  "await",  "if",         "elsif", "unless",  "while",
      "until",  "when",   "and",        "or",    "not",     "then",
      "split",  "grep",   "map",        "join",  "unshift", "push"};
  return std::find(std::begin(WORDS), std::end(WORDS), w) != std::end(WORDS);
}

bool make_separator(char c) {
  return c == '\0' || one_of(c, " \t\r\n:=;(){},|&<>");
}

// False for a name that is no use whatever it spells: in make one that is
// part of a longer word; in Perl a hash key ("name =>", "{name}").
bool stands_alone(const lexer& lx, size_t start) {
  char before = start > 0 ? lx.text[start - 1] : '\0';
  if (lx.r->whole_words) {
    return make_separator(before) && make_separator(at(lx, lx.pos));
  }
  if (lx.lang != syntax::PERL) {
    return true;
  }
  size_t i = lx.pos;
  while (at(lx, i) == ' ' || at(lx, i) == '\t') {
    ++i;
  }
  return !(at(lx, i) == '=' && at(lx, i + 1) == '>') &&
         !(before == '{' && at(lx, lx.pos) == '}');
}

// In Rust "name!(", "name![" or "name!{" at lx.pos: a macro's call.
bool rust_macro_call(const lexer& lx) {
  return lx.lang == syntax::RUST && at(lx, lx.pos) == '!' &&
         one_of(at(lx, lx.pos + 1), "([{");
}

// The name of a #define is read: a parameter list follows when "(" comes
// right after it.
void define_named(lexer& lx) {
  lx.in_define = at(lx, lx.pos) == '(' ? DEFINE_PARAMS : DEFINE_BODY;
  lx.params.clear();
}

// Words that may stand between struct, union or enum and the tag's name,
// with their bracketed operands: attributes and alignment.
bool tag_attribute(std::string_view w) {
  static constexpr std::string_view WORDS[] = {
      "__attribute__", "__attribute", "__declspec", "alignas", "_Alignas"};
  return std::find(std::begin(WORDS), std::end(WORDS), w) != std::end(WORDS);
}

void identifier(lexer& lx) {
  size_t start = lx.pos;
  uint32_t line = lx.line;
  std::string_view name = read_name(lx);
  uint8_t place = lx.after_member ? PLACE_MEMBER : PLACE_CODE;
  lx.after_member = false;
  lx.pending = NO_USE;
  lx.body_last = NO_USE;
  lx.operand_end = !lx.r->regex_literals || !opens_operand(name);
  if (lx.macro_next) {
    lx.macro_next = false;
    place = PLACE_MACRO;
  } else if (lx.in_if_line && name == "defined") {
    lx.macro_next = true;
    return;
  } else if (lx.tag_next && lx.tag_nest == 0 && !tag_attribute(name) &&
             !(lx.lang == syntax::CPP && name == "class")) {  // enum class X
    lx.tag_next = false;
    place = PLACE_TAG;
  }
  if ((lx.lang == syntax::C || lx.lang == syntax::CPP) && place == PLACE_CODE &&
      lx.tag_nest == 0 &&
      (name == "struct" || name == "union" || name == "enum")) {
    lx.tag_next = true;
  }
  bool kept = lx.if0_depth == 0 && stands_alone(lx, start);
  bool undef = lx.undef_next && place == PLACE_MACRO;
  lx.undef_next = false;
  if (kept && !undef) {
    lx.out->push_back({name, line, place});
  }
  size_t guard = lx.guard;
  lx.guard = NO_USE;
  if (lx.in_define == DEFINE_NAME && place == PLACE_MACRO) {
    if (kept && guard != NO_USE && guard + 2 == lx.out->size() &&
        (*lx.out)[guard].name == name) {
      lx.out->erase(lx.out->begin() + static_cast<std::ptrdiff_t>(guard));
    }
    define_named(lx);
    return;
  }
  if (kept && lx.ifndef_line && place == PLACE_MACRO) {
    lx.guard = lx.out->size() - 1;
  }
  if (lx.in_define == DEFINE_PARAMS) {
    lx.params.push_back(name);
    return;
  }
  if (!kept || place == PLACE_MACRO || lx.lang == syntax::MAKE) {
    return;
  }
  size_t use = lx.out->size() - 1;
  if (rust_macro_call(lx)) {
    lx.out->back().call = USE_CALL;
    return;
  }
  lx.pending = use;
  lx.pending_breaks = 0;
  if (lx.in_define == DEFINE_BODY &&
      std::find(lx.params.begin(), lx.params.end(), name) == lx.params.end()) {
    lx.body_last = use;
  }
}

// A token other than a name begins at lx.pos (a name's own call mark and
// place are set in identifier): a "(" makes the name before it a call.
void token_seen(lexer& lx, char c) {
  bool same_statement = lx.pending_breaks == 0 ||
                        (lx.pending_breaks == 1 && lx.lang != syntax::GO &&
                         lx.lang != syntax::PYTHON && lx.lang != syntax::RUBY);
  if (lx.pending != NO_USE && c == '(' && same_statement) {
    (*lx.out)[lx.pending].call = USE_CALL;
  }
  lx.pending = NO_USE;
  lx.body_last = NO_USE;
  lx.guard = NO_USE;
  if (lx.in_define == DEFINE_PARAMS && c == ')') {
    lx.in_define = DEFINE_BODY;
  }
}

// At the end of a directive line: the name that ends a #define's body, not
// called there, is marked, and no "(" of the next line calls anything.
void directive_end(lexer& lx) {
  if (lx.body_last != NO_USE) {
    (*lx.out)[lx.body_last].call = USE_THROUGH;
  }
  lx.in_directive = false;
  lx.ifndef_line = false;
  lx.in_define = DEFINE_NONE;
  lx.body_last = NO_USE;
  lx.pending = NO_USE;
}

// "$x", "@x", "@@x", "$#x", "%x" (Perl, where no operand ends), "$/": a
// variable, passed over.
bool variable(lexer& lx) {
  bool perl = lx.lang == syntax::PERL;
  char c = lx.text[lx.pos];
  if (c != '$' && c != '@' && (!perl || c != '%' || lx.operand_end)) {
    return false;
  }
  size_t i = lx.pos + 1;
  while (at(lx, i) == c || (perl && one_of(at(lx, i), "$#"))) {
    ++i;
  }
  if (!is_ident_start(at(lx, i))) {
    if (c != '$' || at(lx, i) == '\0' ||
        isspace(static_cast<unsigned char>(at(lx, i)))) {
      return false;
    }
    move_to(lx, i + 1);  // a punctuation variable such as $/ or $!
    lx.operand_end = true;
    return true;
  }
  for (;;) {
    while (is_ident_char(at(lx, i))) {
      ++i;
    }
    if (!perl || at(lx, i) != ':' || at(lx, i + 1) != ':' ||
        !is_ident_start(at(lx, i + 2))) {
      break;
    }
    i += 2;
  }
  move_to(lx, i);
  lx.operand_end = true;
  return true;
}

void skip_number(lexer& lx) {
  bool c_like = lx.lang == syntax::C || lx.lang == syntax::CPP;
  while (lx.pos < lx.text.size()) {
    char c = lx.text[lx.pos];
    char next = at(lx, lx.pos + 1);
    if ((c == 'e' || c == 'E' || c == 'p' || c == 'P') &&
        (next == '+' || next == '-')) {
      lx.pos += 2;
    } else if ((c == '\'' && c_like && is_ident_char(next)) ||
               (c == '.' && next != '.' && (c_like || is_digit(next)))) {
      lx.pos += c == '\'' ? 2 : 1;  // a digit separator, a decimal point
    } else if (is_ident_char(c)) {
      ++lx.pos;
    } else {
      return;
    }
  }
}

// Punctuation `c` while a tag's name is awaited: brackets of attributes
// nest; anything else ends the wait ("struct {" has no name).
void tag_punctuation(lexer& lx, char c) {
  if (c == '(' || c == '[') {
    ++lx.tag_nest;
  } else if ((c == ')' || c == ']') && lx.tag_nest > 0) {
    --lx.tag_nest;
  } else if (lx.tag_nest == 0) {
    lx.tag_next = false;
  }
}

void punctuation(lexer& lx) {
  char c = lx.text[lx.pos];
  char next = at(lx, lx.pos + 1);
  if (is_digit(c) || (c == '.' && is_digit(next))) {
    skip_number(lx);
    lx.after_member = false;
    lx.operand_end = true;
    return;
  }
  bool member = lx.r->member_places &&
                ((c == '.' && next != '.') || (c == '-' && next == '>'));
  size_t length = c == '-' && next == '>'                                ? 2
                  : c == '.' && next == '.' && at(lx, lx.pos + 2) == '.' ? 3
                  : c == '\\' && lx.lang == syntax::MAKE                 ? 2
                                                                         : 1;
  move_to(lx, lx.pos + length);
  lx.after_member = member;
  lx.operand_end = c == ')' || c == ']';
  if (lx.tag_next) {
    tag_punctuation(lx, c);
  }
}

void skip_blanks(lexer& lx) {
  while (at(lx, lx.pos) == ' ' || at(lx, lx.pos) == '\t') {
    ++lx.pos;
  }
}

// Up to the line end (not consumed), splices continuing the line; block
// comments on a directive line may run on over lines.
void skip_directive_rest(lexer& lx) {
  while (lx.pos < lx.text.size() && lx.text[lx.pos] != '\n') {
    if (size_t s = splice_length(lx, lx.pos)) {
      move_to(lx, lx.pos + s);
    } else if (lx.text[lx.pos] == '/' && at(lx, lx.pos + 1) == '*') {
      skip_block_comment(lx);
    } else {
      ++lx.pos;
    }
  }
}

// True when the rest of an #if line is the constant 0.
bool if_zero_follows(lexer& lx) {
  skip_blanks(lx);
  return at(lx, lx.pos) == '0' && !is_ident_char(at(lx, lx.pos + 1)) &&
         at(lx, lx.pos + 1) != '.';
}

// The operand of an #include line at lx.pos, when it is a literal "path"
// or <path> on that line, delimiters kept.
void include_operand(lexer& lx) {
  skip_blanks(lx);
  char open = at(lx, lx.pos);
  char close = open == '"' ? '"' : open == '<' ? '>' : '\0';
  constexpr size_t PATH_MOST = 1024;  // longer: no path of the tree
  size_t end = close == '\0' ? std::string_view::npos
                             : find_near(lx, lx.pos + 1, close, PATH_MOST);
  if (end != std::string_view::npos && end > lx.pos + 1) {
    lx.includes->push_back(lx.text.substr(lx.pos, end + 1 - lx.pos));
  }
}

// The directive after a '#' that begins a line.
void directive(lexer& lx) {
  ++lx.pos;
  skip_blanks(lx);
  std::string_view name = read_name(lx);
  if (name != "define") {
    lx.guard = NO_USE;
  }
  bool include =
      name == "include" || name == "include_next" || name == "import";
  if (include && lx.includes != nullptr && lx.if0_depth == 0) {
    include_operand(lx);
  }
  if (include || name == "error" || name == "warning" || name == "pragma" ||
      name == "ident" || name == "sccs" || name == "line") {
    skip_directive_rest(lx);
  } else if (name == "define" || name == "undef") {
    lx.macro_next = true;
    lx.undef_next = name == "undef";
    lx.in_define = name == "define" ? DEFINE_NAME : DEFINE_NONE;
  } else if (name == "ifdef" || name == "ifndef") {
    lx.macro_next = true;
    lx.ifndef_line = name == "ifndef";
    lx.if0_depth += lx.if0_depth > 0 ? 1 : 0;
  } else if (name == "if") {
    lx.in_if_line = true;
    if (lx.if0_depth > 0) {
      ++lx.if0_depth;
    } else if (if_zero_follows(lx)) {
      lx.if0_depth = 1;
    }
  } else if (name == "elif" || name == "else") {
    lx.in_if_line = name == "elif";
    if (lx.if0_depth == 1) {
      lx.if0_depth = 0;
    }
  } else if (name == "endif") {
    lx.if0_depth -= lx.if0_depth > 0 ? 1 : 0;
  }
}

void end_of_line(lexer& lx) {
  if (lx.in_directive) {
    directive_end(lx);
  }
  // A line that holds comments alone is no line between a name and its
  // "(" ("f\n/* why */\n(x)" is a call).
  if (!lx.at_line_start || !lx.line_commented) {
    ++lx.pending_breaks;
  }
  lx.line_commented = false;
  move_to(lx, lx.pos + 1);
  lx.at_line_start = true;
  lx.in_if_line = false;
  lx.macro_next = false;
  lx.command = true;
  if (!lx.heredocs.empty()) {
    skip_heredocs(lx);
  }
}

// --- shell words ---------------------------------------------------------

bool shell_blank_or_meta(char c) { return one_of(c, " \t\r\n;&|()<>"); }

// Reserved words and the commands that run the command after them.
bool shell_command_follows(std::string_view w) {
  static constexpr std::string_view WORDS[] = {
      "if",      "then",  "else", "elif", "do",      "while",
      "until",   "!",     "{",    "time", "exec",    "command",
      "builtin", "nohup", "sudo", "env",  "function"};
  return std::find(std::begin(WORDS), std::end(WORDS), w) != std::end(WORDS);
}

bool shell_reserved(std::string_view w) {
  static constexpr std::string_view WORDS[] = {
      "if",   "then",   "else", "elif",     "fi",    "do",
      "done", "case",   "esac", "while",    "until", "for",
      "in",   "select", "time", "function", "coproc"};
  return std::find(std::begin(WORDS), std::end(WORDS), w) != std::end(WORDS);
}

// "$name", "$1", "$?", "${...}", "$(...)": a variable passed over, or a
// command substitution scanned.
void shell_dollar(lexer& lx) {
  if (interpolation(lx, INTERP_SHELL)) {
    return;
  }
  size_t i = lx.pos + 1;
  if (is_ident_start(at(lx, i))) {
    while (is_ident_char(at(lx, i))) {
      ++i;
    }
  } else if (at(lx, i) != '\0' && !shell_blank_or_meta(at(lx, i))) {
    ++i;
  }
  move_to(lx, i);
}

// One word. Its name is a use when the word stands where a command does and
// is a plain name; an assignment (NAME=...) leaves the command to come.
void shell_word(lexer& lx) {
  size_t start = lx.pos;
  uint32_t line = lx.line;
  bool command = lx.command;  // substitutions in the word change it
  bool plain = true, assignment = false;
  while (lx.pos < lx.text.size()) {
    char c = lx.text[lx.pos];
    if (shell_blank_or_meta(c) || (c == '`' && lx.backquotes > 0)) {
      break;
    }
    if (c == '=' && plain && lx.pos > start) {
      assignment = true;
    }
    plain = plain && is_ident_char(c);
    if (c == '\\') {
      move_to(lx, lx.pos + 2);
    } else if (c == '\'') {
      quoted_at(lx, 0, {"'", false, true});
    } else if (c == '"') {
      quoted_at(lx, 0, {"\"", true, true, false, INTERP_SHELL});
    } else if (c == '$' && at(lx, lx.pos + 1) == '\'') {
      quoted_at(lx, 1, {"'", true, true});
    } else if (c == '$') {
      shell_dollar(lx);
    } else if (c != '`' || !interpolation(lx, INTERP_SHELL)) {
      move_to(lx, lx.pos + 1);
    }
  }
  if (lx.pos == start) {
    move_to(lx, lx.pos + 1);  // a stray "`" inside $(...) inside `...`
    return;
  }
  std::string_view word = lx.text.substr(start, lx.pos - start);
  lx.command = command;
  if (assignment) {
    return;
  }
  if (lx.command && plain && is_ident_start(word[0]) && !shell_reserved(word)) {
    lx.out->push_back({word, line, PLACE_CODE, USE_CALL});
  }
  lx.command = shell_command_follows(word);
}

void shell_step(lexer& lx) {
  char c = lx.text[lx.pos];
  if (c == '\n') {
    end_of_line(lx);
  } else if (size_t s = splice_length(lx, lx.pos)) {
    move_to(lx, lx.pos + s);
  } else if (c == ' ' || c == '\t' || c == '\r') {
    ++lx.pos;
  } else if (c == '#') {
    skip_line_comment(lx);
  } else if (c == '<' && at(lx, lx.pos + 1) == '<' &&
             at(lx, lx.pos + 2) != '<' && heredoc_start(lx)) {
    return;
  } else if (shell_blank_or_meta(c)) {
    lx.command = c != '<' && c != '>' ? true : lx.command;
    ++lx.pos;
  } else {
    shell_word(lx);
  }
}

// One step from lx.pos, which lies inside the text.
void step(lexer& lx) {
  if (lx.lang == syntax::SHELL) {
    shell_step(lx);
    return;
  }
  char c = lx.text[lx.pos];
  if (c == '\n') {
    end_of_line(lx);
  } else if (size_t s = lx.r->splices ? splice_length(lx, lx.pos) : 0) {
    move_to(lx, lx.pos + s);
  } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
    ++lx.pos;
  } else if (lx.at_line_start && line_start_block(lx)) {
    lx.pending = NO_USE;
    return;
  } else if (comment(lx)) {
    lx.line_commented = true;
    return;
  } else if (c == '#' && lx.at_line_start && lx.r->preprocessor) {
    lx.at_line_start = false;
    size_t guard = lx.guard;  // the "#" is not what ends a guard
    token_seen(lx, c);
    lx.guard = guard;
    lx.in_directive = true;
    directive(lx);
  } else if (c == '#' && lx.at_line_start && lx.r->hash_lines) {
    lx.pending = NO_USE;
    skip_line_comment(lx);
  } else {
    lx.at_line_start = false;
    if (!name_start(lx, c)) {
      token_seen(lx, c);
    }
    if (lx.r->sigils && variable(lx)) {
      return;
    }
    if (one_of(c, lx.r->starts) && lx.r->literal(lx)) {
      lx.after_member = false;
      lx.operand_end = true;
      lx.pending = NO_USE;  // a literal after a name: no call
      lx.body_last = NO_USE;
    } else if (name_start(lx, c)) {
      identifier(lx);
    } else {
      punctuation(lx);
    }
  }
}

}  // namespace

void scan_identifiers(std::string_view text, std::vector<ident_use>* out,
                      uint32_t* line_count, syntax lang,
                      std::vector<std::string_view>* includes) {
  lexer lx;
  lx.text = text;
  lx.lang = lang;
  lx.r = &RULES[static_cast<size_t>(lang)];
  lx.out = out;
  lx.includes = includes;
  if (lang == syntax::JAVASCRIPT && text.starts_with("#!")) {
    skip_line_comment(lx);
  }
  while (lx.pos < text.size()) {
    step(lx);
  }
  auto lines =
      static_cast<uint32_t>(std::count(text.begin(), text.end(), '\n'));
  if (!text.empty() && text.back() != '\n') {
    ++lines;
  }
  *line_count = lines;
}

}  // namespace molkdb
