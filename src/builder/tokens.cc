// builder/tokens.cc: a small C lexer that finds the identifiers which can
// name a function. It keeps only what that needs: lines, comments, literals,
// line splices and a few preprocessor directives.
#include "builder/tokens.h"

#include <cctype>

namespace molkdb {

namespace {

struct lexer {
  std::string_view text;
  size_t pos = 0;
  uint32_t line = 1;
  bool at_line_start = true;  // only blanks since the last line end
  bool in_if_line = false;    // on an #if or #elif line: "defined X"
  bool skip_next_ident = false;
  bool after_member = false;  // the last token was "." or "->"
  int if0_depth = 0;          // >0: inside a group under #if 0
  std::vector<ident_use>* out;
};

bool is_ident_start(char c) {
  return isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool is_ident_char(char c) {
  return isalnum(static_cast<unsigned char>(c)) || c == '_';
}

char at(const lexer& lx, size_t i) {
  return i < lx.text.size() ? lx.text[i] : '\0';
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

void skip_block_comment(lexer& lx) {
  lx.pos += 2;
  while (lx.pos < lx.text.size()) {
    char c = lx.text[lx.pos];
    if (c == '*' && at(lx, lx.pos + 1) == '/') {
      lx.pos += 2;
      return;
    }
    if (c == '\n') {
      ++lx.line;
    }
    ++lx.pos;
  }
}

// Up to the line end (not consumed), splices continuing the line.
void skip_to_line_end(lexer& lx) {
  while (lx.pos < lx.text.size() && lx.text[lx.pos] != '\n') {
    if (size_t s = splice_length(lx, lx.pos)) {
      lx.pos += s;
      ++lx.line;
    } else if (lx.text[lx.pos] == '/' && at(lx, lx.pos + 1) == '*') {
      skip_block_comment(lx);
    } else {
      ++lx.pos;
    }
  }
}

// A string or character literal; an unclosed one ends at the line end.
void skip_literal(lexer& lx, char quote) {
  ++lx.pos;
  while (lx.pos < lx.text.size()) {
    char c = lx.text[lx.pos];
    if (c == '\n') {
      return;
    }
    if (c == '\\') {
      if (size_t s = splice_length(lx, lx.pos)) {
        lx.pos += s;
        ++lx.line;
      } else {
        lx.pos += 2;
      }
      continue;
    }
    ++lx.pos;
    if (c == quote) {
      return;
    }
  }
}

void skip_number(lexer& lx) {
  while (lx.pos < lx.text.size()) {
    char c = lx.text[lx.pos];
    char next = at(lx, lx.pos + 1);
    if ((c == 'e' || c == 'E' || c == 'p' || c == 'P') &&
        (next == '+' || next == '-')) {
      lx.pos += 2;
    } else if (is_ident_char(c) || c == '.') {
      ++lx.pos;
    } else {
      return;
    }
  }
}

std::string_view read_ident(lexer& lx) {
  size_t start = lx.pos;
  while (lx.pos < lx.text.size() && is_ident_char(lx.text[lx.pos])) {
    ++lx.pos;
  }
  return lx.text.substr(start, lx.pos - start);
}

void skip_blanks(lexer& lx) {
  while (at(lx, lx.pos) == ' ' || at(lx, lx.pos) == '\t') {
    ++lx.pos;
  }
}

// True when the rest of an #if line is the constant 0.
bool if_zero_follows(lexer& lx) {
  skip_blanks(lx);
  return at(lx, lx.pos) == '0' && !is_ident_char(at(lx, lx.pos + 1)) &&
         at(lx, lx.pos + 1) != '.';
}

// The directive after a '#' that begins a line.
void directive(lexer& lx) {
  ++lx.pos;
  skip_blanks(lx);
  std::string_view name = read_ident(lx);
  if (name == "include" || name == "include_next" || name == "import" ||
      name == "error" || name == "warning" || name == "pragma" ||
      name == "ident" || name == "sccs" || name == "line") {
    skip_to_line_end(lx);
  } else if (name == "define" || name == "undef") {
    lx.skip_next_ident = true;
  } else if (name == "ifdef" || name == "ifndef") {
    lx.skip_next_ident = true;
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

void identifier(lexer& lx) {
  uint32_t line = lx.line;
  std::string_view name = read_ident(lx);
  bool member = lx.after_member;
  lx.after_member = false;
  if (lx.skip_next_ident) {
    lx.skip_next_ident = false;
    return;
  }
  if (lx.in_if_line && name == "defined") {
    lx.skip_next_ident = true;
    return;
  }
  if (lx.if0_depth == 0 && !member) {
    lx.out->push_back({name, line});
  }
}

void end_of_line(lexer& lx) {
  ++lx.pos;
  ++lx.line;
  lx.at_line_start = true;
  lx.in_if_line = false;
  lx.skip_next_ident = false;
}

// One step from lx.pos, which lies inside the text.
void step(lexer& lx) {
  char c = lx.text[lx.pos];
  char next = at(lx, lx.pos + 1);
  if (c == '\n') {
    end_of_line(lx);
  } else if (size_t s = splice_length(lx, lx.pos)) {
    lx.pos += s;
    ++lx.line;
  } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
    ++lx.pos;
  } else if (c == '/' && next == '*') {
    skip_block_comment(lx);
  } else if (c == '/' && next == '/') {
    skip_to_line_end(lx);
  } else if (c == '#' && lx.at_line_start) {
    lx.at_line_start = false;
    directive(lx);
  } else {
    lx.at_line_start = false;
    if (is_ident_start(c)) {
      identifier(lx);
      return;
    }
    bool member = (c == '.' && next != '.' &&
                   !isdigit(static_cast<unsigned char>(next))) ||
                  (c == '-' && next == '>');
    if (c == '"' || c == '\'') {
      skip_literal(lx, c);
    } else if (isdigit(static_cast<unsigned char>(c)) ||
               (c == '.' && isdigit(static_cast<unsigned char>(next)))) {
      skip_number(lx);
    } else if (c == '.' && next == '.') {
      lx.pos += at(lx, lx.pos + 2) == '.' ? 3 : 1;
    } else {
      lx.pos += c == '-' && next == '>' ? 2 : 1;
    }
    lx.after_member = member;
  }
}

}  // namespace

void scan_identifiers(std::string_view text, std::vector<ident_use>* out,
                      uint32_t* line_count) {
  lexer lx;
  lx.text = text;
  lx.out = out;
  while (lx.pos < text.size()) {
    step(lx);
  }
  uint32_t lines = 0;
  for (char c : text) {
    lines += c == '\n' ? 1 : 0;
  }
  if (!text.empty() && text.back() != '\n') {
    ++lines;
  }
  *line_count = lines;
}

}  // namespace molkdb
