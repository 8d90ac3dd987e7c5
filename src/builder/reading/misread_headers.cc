// builder/reading/misread_headers.cc: finds the header of a C function
// that ctags named after a macro invocation before it.
#include "builder/reading/misread_headers.h"

#include <algorithm>
#include <iterator>

namespace molkdb {

namespace {

bool ident_start(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool ident_char(char c) { return ident_start(c) || (c >= '0' && c <= '9'); }

// Words that a "(" may follow in a header or a parameter's declaration
// without naming a function.
bool keyword(std::string_view w) {
  // Without these words "int (*cb)(int)" among K&R parameter declarations would pass for a
  // function named int, and "__attribute__ ((...))" for one of that name.
  static constexpr std::string_view WORDS[] = {
      "int",        "char",          "void",        "short",         "long",
      "unsigned",   "signed",        "float",       "double",        "struct",
      "union",      "enum",          "const",       "volatile",      "static",
      "extern",     "inline",        "register",    "return",        "sizeof",
      "if",         "while",         "for",         "switch",        "typeof",
      "__typeof__", "__attribute__", "__attribute", "__declspec",    "__asm__",
      "asm",        "alignas",       "_Alignas",    "_Static_assert"};
  return std::find(std::begin(WORDS), std::end(WORDS), w) != std::end(WORDS);
}

// A cursor over the text. `line` has to stay in step with `pos`: code that moves past a line end
// must count it too, or the lines reported for names are wrong.
struct reader {
  std::string_view text;
  size_t pos = 0;
  uint32_t line = 1;
  bool line_start = true;  // only blanks since the last line end

  // Reads as NUL past the end, so looking one character ahead needs no check of its own.
  char at(size_t i) const { return i < text.size() ? text[i] : '\0'; }
  void newline() {
    ++line;
    line_start = true;
  }
  // Passes over blanks, line ends, comments and directive lines.
  void skip_space() {
    while (pos < text.size()) {
      char c = text[pos];
      if (c == '\n') {
        newline();
        ++pos;
      } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
        ++pos;
      } else if (c == '\\' && at(pos + 1) == '\n') {
        // A joined line is counted but leaves line_start as it was, because a "#" after the join
        // does not begin a new logical line.
        pos += 2;
        ++line;
      } else if (c == '/' && at(pos + 1) == '*') {
        // An unclosed comment runs to the end of the text. The line ends inside it are counted
        // here, as the jump passes over them. line_start stays as it was, so a "#" after a comment
        // that begins a line is still a directive.
        size_t e = text.find("*/", pos + 2);
        e = e == std::string_view::npos ? text.size() : e + 2;
        line += static_cast<uint32_t>(
            std::count(text.begin() + static_cast<std::ptrdiff_t>(pos),
                       text.begin() + static_cast<std::ptrdiff_t>(e), '\n'));
        pos = e;
      } else if ((c == '/' && at(pos + 1) == '/') || (c == '#' && line_start)) {
        // Stops on the line end without passing it, so that the next round counts it and sets
        // line_start. A backslash before the line end carries the comment or directive on to the
        // next line.
        while (pos < text.size() && text[pos] != '\n') {
          if (text[pos] == '\\' && at(pos + 1) == '\n') {
            ++line;
            ++pos;
          }
          ++pos;
        }
      } else {
        return;
      }
    }
  }
  // Expects `pos` on the opening quote and leaves it after the closing one. In an unclosed literal
  // it stays on the line end, for skip_space to count.
  void skip_literal(char quote) {
    for (++pos; pos < text.size() && text[pos] != quote; ++pos) {
      if (text[pos] == '\\') {
        ++pos;
      } else if (text[pos] == '\n') {
        return;  // unclosed: ends at its line
      }
    }
    ++pos;
  }
};

// What stood before the current word. A name with a "(" after it is a candidate only at the start
// or after TOKEN_TYPE, which stands for any word and for "*".
enum last_token { TOKEN_NONE, TOKEN_TYPE, TOKEN_CLOSE, TOKEN_OTHER };

}  // namespace

bool bare_parameters(std::string_view signature) {
  // The size is tested first, since front() and back() are undefined on an empty view.
  if (signature.size() < 2 || signature.front() != '(' ||
      signature.back() != ')') {
    return false;
  }
  std::string_view list = signature.substr(1, signature.size() - 2);
  size_t names = 0;
  size_t i = 0;
  while (i < list.size()) {
    while (i < list.size() && list[i] == ' ') {
      ++i;
    }
    size_t from = i;
    while (i < list.size() && ident_char(list[i])) {
      ++i;
    }
    // Refuses numbers, "..." and an empty place between commas: "(a,...)" fails at its first dot.
    if (i == from || !ident_start(list[from])) {
      return false;
    }
    std::string_view word = list.substr(from, i - from);
    if (word == "void" && names == 0 && i == list.size()) {
      return false;
    }
    ++names;
    while (i < list.size() && list[i] == ' ') {
      ++i;
    }
    if (i < list.size() && list[i] != ',') {
      return false;  // a type and a name, a "*", "..."
    }
    // Steps over the comma. After the last name this goes one past the end, which the loop
    // conditions allow for.
    ++i;
  }
  return names > 0;
}

bool real_header(std::string_view text, uint32_t line, uint32_t end,
                 std::string_view tag_name, std::string* name, uint32_t* at) {
  reader r{text};
  // Goes to the tag's line by line ends alone. line_start is still true there, so a directive on
  // that line is recognized.
  while (r.pos < text.size() && r.line < line) {
    if (text[r.pos++] == '\n') {
      ++r.line;
    }
  }
  std::string_view found;
  uint32_t found_line = 0;
  int depth = 0;
  last_token last = TOKEN_NONE;
  for (;;) {
    r.skip_space();
    // Line `end` itself is still read. Leaving here means that no body was found, and `name` and
    // `at` stay untouched.
    if (r.pos >= text.size() || r.line > end) {
      return false;
    }
    r.line_start = false;
    char c = text[r.pos];
    if (ident_start(c)) {
      size_t from = r.pos;
      // Taken before skip_space, because the "(" may stand on a later line than the name.
      uint32_t word_line = r.line;
      while (r.pos < text.size() && ident_char(text[r.pos])) {
        ++r.pos;
      }
      std::string_view word = text.substr(from, r.pos - from);
      r.skip_space();
      bool called = r.at(r.pos) == '(';
      // Each candidate replaces the one before, so the last is left when the body opens. After
      // "weak_alias (__f, f)" and "static int", PREFIX follows a type and is taken; in "int a, b;
      // ATTRIBUTE_X (1)" the name follows a ";" and is not.
      if (called && depth == 0 && !keyword(word) &&
          (last == TOKEN_NONE || last == TOKEN_TYPE)) {
        found = word;
        found_line = word_line;
      }
      last = TOKEN_TYPE;
      continue;
    }
    ++r.pos;
    if (c == '"' || c == '\'') {
      // Back onto the quote, where skip_literal expects to start.
      --r.pos;
      r.skip_literal(c);
      last = TOKEN_OTHER;
    } else if (c == '(') {
      ++depth;
      last = TOKEN_OTHER;
    } else if (c == ')') {
      // A stray ")" does not take the depth below 0, where no later name or "{" would be seen as
      // outside parentheses.
      depth -= depth > 0 ? 1 : 0;
      last = TOKEN_CLOSE;
    } else if (c == '{' && depth == 0) {
      break;
    } else {
      last = c == '*' ? TOKEN_TYPE : TOKEN_OTHER;
    }
  }
  // The same name on another line still counts as moved, since the tag's line is then wrong.
  if (found.empty() || (found == tag_name && found_line == line)) {
    return false;
  }
  *name = std::string(found);
  *at = found_line;
  return true;
}

}  // namespace molkdb
