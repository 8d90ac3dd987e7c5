// builder/sources/c_dialect.cc: a small lexer that finds the first construct
// of C++ only and of C only in a text, the vote of a tree's .c files and the
// change of the language map that reads them as C++.
#include "builder/sources/c_dialect.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "builder/jobs.h"

namespace molkdb {

namespace {

// Only the kinds that cxx_sign, c_sign and the attribute tracking ask about have names of their
// own; literals and other punctuation are T_OTHER, which still takes a place in the window and so
// keeps its neighbours from looking adjacent. T_NONE ends the text and also fills the window
// before the first token.
enum tok_kind : uint8_t {
  T_NONE,
  T_WORD,
  T_SCOPE,  // ::
  T_ARROW,  // ->
  T_DOT,
  T_LT,
  T_GT,
  T_LBRACE,
  T_COLON,
  T_SEMI,
  T_COMMA,
  T_RPAREN,
  T_RBRACKET,
  T_ASSIGN,  // = (not ==)
  T_TILDE,
  T_ATTR_OPEN,   // [[
  T_ATTR_CLOSE,  // ]]
  T_OTHER,
};

// `word` is a view into the lexed text, so a token must not outlive that text. For string and
// character literals it is empty.
struct token {
  tok_kind kind = T_NONE;
  std::string_view word;
  uint32_t line = 0;
};

// One branch of #if ... #endif: dead when its text is not read (`#if 0`,
// and every branch of a condition on __cplusplus, which a C file keeps for
// C++ compilers).
struct branch {
  // Fixed when the #if is read: true when its condition names __cplusplus, and then a later #elif
  // or #else cannot bring the chain back to life. For a plain `#if 0` it stays false, so the #else
  // is read.
  bool chain_dead;
  bool dead;
};

// Digits are in the set, so next() has to test for a number before it tests for a word.
bool word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9') || c == '_' || c == '$';
}

struct lexer {
  std::string_view s;
  size_t p = 0;
  uint32_t line = 1;
  bool line_start = true;  // only blanks since the line began
  std::vector<branch> branches;
  // A count and not a flag, because branches nest: a live #if inside an `#if 0` leaves it at 1,
  // and the text stays unread until the outer branch ends.
  size_t dead = 0;  // branches that are dead

  bool at(size_t i, char c) const { return i < s.size() && s[i] == c; }

  void newline() {
    ++line;
    line_start = true;
  }

  // Past a /* comment */ from its "/*"; its newlines counted.
  void skip_block_comment() {
    size_t end = s.find("*/", p + 2);
    end = end == std::string_view::npos ? s.size() : end + 2;
    line += static_cast<uint32_t>(std::count(s.begin() + static_cast<long>(p),
                                             s.begin() + static_cast<long>(end),
                                             '\n'));
    p = end;
  }

  // Past a string or character literal from its quote, to the closing one
  // or the line's end.
  void skip_quoted() {
    char q = s[p++];
    while (p < s.size() && s[p] != q && s[p] != '\n') {
      // A backslash takes the next character with it, so the quote in \" does not end the literal.
      p += s[p] == '\\' && p + 1 < s.size() ? 2 : 1;
    }
    // At a line's end the newline is left for next() to count, so a stray apostrophe costs the
    // rest of its line and no more.
    if (p < s.size() && s[p] == q) {
      ++p;
    }
  }

  // Past a C++ raw string R"x(...)x" from its quote; its newlines counted.
  void skip_raw_string() {
    size_t open = s.find('(', p);
    size_t nl = s.find('\n', p);
    if (open == std::string_view::npos || open > nl) {
      skip_quoted();  // no raw string after all
      return;
    }
    // The delimiter between quote and parenthesis is part of the ending: for R"x(a)x" it is )x",
    // and a quote or a bare )" inside the body does not end the string.
    std::string close = ")" + std::string(s.substr(p + 1, open - p - 1)) + "\"";
    size_t end = s.find(close, open);
    end = end == std::string_view::npos ? s.size() : end + close.size();
    line += static_cast<uint32_t>(std::count(s.begin() + static_cast<long>(p),
                                             s.begin() + static_cast<long>(end),
                                             '\n'));
    p = end;
    line_start = false;
  }

  // The rest of a preprocessor line from after its "#", continuations
  // joined and comments left out; `p` at its newline.
  std::string directive_text() {
    std::string text;
    while (p < s.size() && s[p] != '\n') {
      if (s[p] == '\\' && at(p + 1, '\n')) {
        p += 2;
        ++line;
      } else if (s[p] == '/' && at(p + 1, '*')) {
        skip_block_comment();
        text += ' ';
      } else if (s[p] == '/' && at(p + 1, '/')) {
        while (p < s.size() && s[p] != '\n') {
          ++p;
        }
      } else {
        text += s[p++];
      }
    }
    return text;
  }

  // Takes the old state of the branch out of the count and puts the new one in, so `dead` stays
  // equal to the number of dead branches on the stack. Change a branch's flag through here only.
  void set_dead(branch* b, bool now) {
    dead = dead - (b->dead ? 1 : 0) + (now ? 1 : 0);
    b->dead = now;
  }

  // A preprocessor line, from its "#": the branches it opens and closes.
  void directive() {
    ++p;
    std::string text = directive_text();
    size_t from = text.find_first_not_of(" \t");
    // The parenthesis ends the name too, so "#if(X)" splits into "if" and "(X)". For "#  if 0" the
    // name is "if" and the condition "0".
    size_t to = text.find_first_of(" \t(", from);
    std::string name =
        from == std::string::npos ? "" : text.substr(from, to - from);
    std::string cond = to == std::string::npos ? "" : text.substr(to);
    cond.erase(0, cond.find_first_not_of(" \t"));
    cond.erase(cond.find_last_not_of(" \t\r") + 1);
    // Any mention counts, negated or not: `#ifndef __cplusplus` makes its own branch and its #else
    // dead as well.
    bool on_cxx = cond.find("__cplusplus") != std::string::npos;
    if (name == "if" || name == "ifdef" || name == "ifndef") {
      // Pushed even when the text around it is dead, so that the matching #endif closes this
      // branch and not the outer one. It goes in as live, and set_dead then counts it.
      branches.push_back({on_cxx, false});
      set_dead(&branches.back(), on_cxx || (name == "if" && cond == "0"));
    } else if (branches.empty()) {
      return;  // an #else or #endif without its #if
    } else if (name.starts_with("elif")) {
      // The prefix takes in #elifdef and #elifndef.
      branch& b = branches.back();
      set_dead(&b, b.chain_dead || on_cxx || cond == "0");
    } else if (name == "else") {
      branch& b = branches.back();
      set_dead(&b, b.chain_dead);
    } else if (name == "endif") {
      // Made live before it is popped; otherwise its share would stay in `dead` and the text after
      // the #endif would be skipped.
      set_dead(&branches.back(), false);
      branches.pop_back();
    }
  }

  // Past the line of a dead branch (or to its directive).
  void skip_dead_line() {
    while (p < s.size() && s[p] != '\n') {
      ++p;
    }
  }

  // The token carries the line where it starts and a view of its `len` characters. Clearing
  // line_start means a later # on the same line is not read as a directive.
  token make(tok_kind k, size_t len) {
    token t{k, s.substr(p, len), line};
    p += len;
    line_start = false;
    return t;
  }

  tok_kind punct() const {
    char c = s[p], d = p + 1 < s.size() ? s[p + 1] : '\0';
    switch (c) {
      case ':':
        return d == ':' ? T_SCOPE : T_COLON;
      case '-':
        return d == '>' ? T_ARROW : T_OTHER;
      case '.':
        return d == '.' ? T_OTHER : T_DOT;
      case '<':
        return T_LT;
      case '>':
        return T_GT;
      case '{':
        return T_LBRACE;
      case ';':
        return T_SEMI;
      case ',':
        return T_COMMA;
      case ')':
        return T_RPAREN;
      case ']':
        // A nested index such as a[b[0]] ends in T_ATTR_CLOSE as well; outside an attribute that
        // changes nothing in c_dialect_signs.
        return d == ']' ? T_ATTR_CLOSE : T_RBRACKET;
      case '[':
        return d == '[' ? T_ATTR_OPEN : T_OTHER;
      case '=':
        return d == '=' ? T_OTHER : T_ASSIGN;
      case '~':
        return T_TILDE;
      default:
        return T_OTHER;
    }
  }

  // The next token of the live text; T_NONE at the end.
  token next() {
    // The order of the tests matters. A # at a line's start comes before the test for dead text,
    // since the #else or #endif that ends a dead branch stands inside it. The dead test comes
    // before comments and quotes, so an apostrophe or an unclosed comment in an `#if 0` block is
    // passed line by line and cannot swallow the #endif.
    while (p < s.size()) {
      char c = s[p];
      if (c == '\n') {
        ++p;
        newline();
      } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
        ++p;
      } else if (c == '#' && line_start) {
        directive();
      } else if (dead > 0) {
        skip_dead_line();
      } else if (c == '\\' && at(p + 1, '\n')) {
        // A joined line is counted but is no new line for directives: line_start keeps the value
        // it had.
        p += 2;
        ++line;
      } else if (c == '/' && at(p + 1, '*')) {
        skip_block_comment();
      } else if (c == '/' && at(p + 1, '/')) {
        skip_dead_line();
      } else if (c == '"' || c == '\'') {
        skip_quoted();
        line_start = false;
        return token{T_OTHER, {}, line};
      } else if (c >= '0' && c <= '9') {
        // A number is taken whole, with digit separators and signed exponents. Otherwise the quote
        // in 1'000 would start a character literal, and the dot in 1.f would be a T_DOT followed
        // by a word.
        size_t q = p + 1;
        while (q < s.size() &&
               (word_char(s[q]) || s[q] == '.' ||
                (s[q] == '\'' && q + 1 < s.size() && word_char(s[q + 1])) ||
                ((s[q] == '+' || s[q] == '-') &&
                 (s[q - 1] == 'e' || s[q - 1] == 'E' || s[q - 1] == 'p' ||
                  s[q - 1] == 'P')))) {
          ++q;
        }
        return make(T_OTHER, q - p);
      } else if (word_char(c)) {
        size_t q = p + 1;
        while (q < s.size() && word_char(s[q])) {
          ++q;
        }
        std::string_view w = s.substr(p, q - p);
        // Only these prefixes right before a quote make a raw string. With u8"a" the prefix
        // becomes a word and the quote is lexed as an ordinary string on the next call.
        if (at(q, '"') &&
            (w == "R" || w == "u8R" || w == "uR" || w == "UR" || w == "LR")) {
          p = q;
          skip_raw_string();
          return token{T_OTHER, {}, line};
        }
        return make(T_WORD, q - p);
      } else {
        tok_kind k = punct();
        bool two = k == T_SCOPE || k == T_ARROW || k == T_ATTR_OPEN ||
                   k == T_ATTR_CLOSE;
        return make(k, two ? 2 : 1);
      }
    }
    return token{};
  }
};

bool is_word(const token& t, std::string_view w) {
  return t.kind == T_WORD && t.word == w;
}

// C++ keywords that a C file may use as names, and whether such a name
// shows as one after -> or . and before ; , ) ] = -> . (not `template`
// or `operator`, which C++ writes after -> and . too; not `this`, which
// ends C++ expressions).
struct keyword_use {
  const char* word;
  bool after_member;  // p->WORD
  bool before_end;    // WORD; WORD) ... (class and typename not before , =)
};
// `delete` does not count before an end because `= delete;` is C++; it counts as a member name, as
// in p->delete.
constexpr keyword_use KEYWORD_USES[] = {
    {"new", true, true},       {"delete", true, false},
    {"class", true, true},     {"typename", true, true},
    {"namespace", true, true}, {"private", true, true},
    {"protected", true, true}, {"public", true, true},
    {"virtual", true, true},   {"explicit", true, true},
    {"mutable", true, true},   {"friend", true, true},
    {"using", true, true},     {"this", true, false},
};

const keyword_use* keyword_of(const token& t) {
  // A quick way out for most words: the shortest in the table is "new" and the longest are
  // "namespace" and "protected". A keyword of another length needs these bounds widened, or it is
  // not found.
  if (t.kind != T_WORD || t.word.size() < 3 || t.word.size() > 9) {
    return nullptr;
  }
  for (const keyword_use& k : KEYWORD_USES) {
    if (t.word == k.word) {
      return &k;
    }
  }
  return nullptr;
}

// Serves c_sign twice: as the spelling for the note, and, by null, as the test that a token cannot
// follow a keyword used as a name.
const char* text_of(tok_kind k) {
  switch (k) {
    case T_SEMI:
      return ";";
    case T_COMMA:
      return ",";
    case T_RPAREN:
      return ")";
    case T_RBRACKET:
      return "]";
    case T_ASSIGN:
      return " =";
    case T_ARROW:
      return "->";
    case T_DOT:
      return ".";
    default:
      return nullptr;
  }
}

// A C++ construct that ends with `t`, as the note names it, or empty.
std::string cxx_sign(const token& p2, const token& p1, const token& t,
                     bool in_attr) {
  std::string_view w2 = p2.kind == T_WORD ? p2.word : "";
  // Needs a word on the left: std::vector gives "std::vector" and A::~A gives "A::~", while a
  // leading ::f is no sign. Attributes are left out because C has scoped ones too, such as
  // [[gnu::packed]].
  if (p1.kind == T_SCOPE && p2.kind == T_WORD && !in_attr &&
      (t.kind == T_WORD || t.kind == T_TILDE)) {
    return std::string(w2) +
           "::" + std::string(t.kind == T_WORD ? t.word : "~");
  }
  // Asks for the start of a body, a base list or `final`; `class X;` alone gives no sign.
  if (w2 == "class" && p1.kind == T_WORD &&
      (t.kind == T_LBRACE || t.kind == T_COLON || is_word(t, "final"))) {
    return "class " + std::string(p1.word);
  }
  if (is_word(p1, "namespace") && t.kind == T_LBRACE) {
    return "namespace {";
  }
  if (w2 == "namespace" && p1.kind == T_WORD &&
      (t.kind == T_LBRACE || t.kind == T_ASSIGN)) {
    return "namespace " + std::string(p1.word);
  }
  // The pair is complete one token before `t`, so the sign is given, with its line, at whatever
  // token follows `namespace`.
  if (w2 == "using" && is_word(p1, "namespace")) {
    return "using namespace";
  }
  if (w2 == "template" && p1.kind == T_LT &&
      (is_word(t, "typename") || is_word(t, "class") || t.kind == T_GT)) {
    return "template <";
  }
  return "";
}

// A C++ keyword used as a name, ending with `t`, or empty.
std::string c_sign(const token& p2, const token& p1, const token& t) {
  const keyword_use* k = keyword_of(t);
  // First case: `t` is the keyword itself, so p->new gives "->new" as soon as `new` is read.
  if (k != nullptr && k->after_member &&
      (p1.kind == T_ARROW || p1.kind == T_DOT)) {
    return std::string(text_of(p1.kind)) + std::string(t.word);
  }
  k = keyword_of(p1);
  const char* end = text_of(t.kind);
  // In a template list the parameter's name may be left out, as in `template <class, typename =
  // void>`, so a comma or = after these two words does not show a name.
  bool template_list = t.kind == T_COMMA || t.kind == T_ASSIGN;
  // Second case: the keyword is the token before, so `int new;` gives "new;" at the semicolon.
  // `operator new)` is C++, and a keyword after -> or . belongs to the first case.
  if (k != nullptr && k->before_end && end != nullptr &&
      !is_word(p2, "operator") && p2.kind != T_ARROW && p2.kind != T_DOT &&
      !(template_list && (p1.word == "class" || p1.word == "typename"))) {
    return std::string(p1.word) + end;
  }
  return "";
}

}  // namespace

// Slides a window of three tokens over the live text and asks both sign functions at each step.
// Lines count from 1, so a line of 0 in the result means that no such sign was found.
dialect_signs c_dialect_signs(std::string_view text) {
  dialect_signs out;
  lexer lx;
  lx.s = text;
  token p2, p1;
  bool in_attr = false;
  for (token t = lx.next(); t.kind != T_NONE; t = lx.next()) {
    // The opening [[ counts as inside and the closing ]] as outside. This is updated before the
    // signs are asked, so they see the state at `t`.
    in_attr = t.kind == T_ATTR_OPEN || (in_attr && t.kind != T_ATTR_CLOSE);
    if (out.cxx_line == 0) {
      std::string sign = cxx_sign(p2, p1, t, in_attr);
      if (!sign.empty()) {
        out.cxx_line = t.line;
        out.cxx = std::move(sign);
      }
    }
    if (out.c_line == 0) {
      std::string sign = c_sign(p2, p1, t);
      if (!sign.empty()) {
        // The note should point at the keyword: it is `t` after -> or ., and the token before when
        // `t` is the punctuation that ends the name.
        out.c_line = t.kind == T_WORD ? t.line : p1.line;
        out.c = std::move(sign);
      }
    }
    if (out.cxx_line != 0 && out.c_line != 0) {
      break;
    }
    p2 = p1;
    p1 = t;
  }
  return out;
}

namespace {

// The text of the regular file `path`, up to `size` bytes (opened without
// waiting, so that a FIFO put in its place gives nothing).
std::string file_text(const std::string& path, uint64_t size) {
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    return "";
  }
  std::string text(static_cast<size_t>(size), '\0');
  size_t got = 0;
  // One read may give less than was asked for, and an interrupted one is tried again. End of file
  // or another error stops the loop and keeps what has come so far, so a file that shrank gives a
  // shorter text.
  while (got < text.size()) {
    ssize_t n = read(fd, text.data() + got, text.size() - got);
    if (n > 0) {
      got += static_cast<size_t>(n);
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(fd);
  text.resize(got);
  return text;
}

// False when no C++ sign can be in `text`: each needs one of these.
bool may_hold_cxx(std::string_view text) {
  // Tied to cxx_sign: a new sign there that holds none of these words needs its own entry here, or
  // the first pass of c_dialect_vote misses it.
  for (std::string_view needle : {"::", "class", "namespace", "template"}) {
    if (text.find(needle) != std::string_view::npos) {
      return true;
    }
  }
  return false;
}

}  // namespace

dialect_vote c_dialect_vote(const std::vector<std::string>& paths,
                            const std::vector<uint64_t>& sizes, unsigned jobs) {
  std::vector<dialect_signs> signs(paths.size());
  // char and not bool, since vector<bool> packs several flags into one byte, which threads setting
  // different flags would then share.
  std::vector<char> lexed(paths.size(), 0);
  auto first = [&](size_t i, unsigned) {
    std::string text = file_text(paths[i], sizes[i]);
    if (may_hold_cxx(text)) {
      signs[i] = c_dialect_signs(text);
      lexed[i] = 1;
    }
  };
  run_shared(jobs, paths.size(), first, [] {});
  // Without a C++ sign the vote is settled: dialect_is_cxx is false at 0 against any count, and
  // dialect_note is empty. Only when there is one do the files skipped by the first pass matter,
  // for the C keywords they may hold, and they are read again and lexed.
  bool cxx =
      std::any_of(signs.begin(), signs.end(),
                  [](const dialect_signs& s) { return s.cxx_line != 0; });
  if (cxx) {
    auto rest = [&](size_t i, unsigned) {
      if (!lexed[i]) {
        signs[i] = c_dialect_signs(file_text(paths[i], sizes[i]));
      }
    };
    run_shared(jobs, paths.size(), rest, [] {});
  }
  dialect_vote vote;
  // Added up in the order of `paths` once the lexing is done, so the first examples in the note do
  // not depend on which thread finished first.
  for (size_t i = 0; i < paths.size(); ++i) {
    dialect_vote_add(&vote, paths[i], signs[i]);
  }
  return vote;
}

void dialect_vote_add(dialect_vote* vote, const std::string& path,
                      const dialect_signs& signs) {
  ++vote->files;
  // Adds at most one per file to a tally, however many signs the file has, and keeps the example
  // of the first file that had one. A file with both kinds of sign adds to both tallies.
  auto count = [&](uint32_t line, const std::string& sign, size_t* n,
                   std::string* first) {
    if (line != 0 && (*n)++ == 0) {
      *first = path + ":" + std::to_string(line) + ": " + sign;
    }
  };
  count(signs.cxx_line, signs.cxx, &vote->cxx, &vote->cxx_first);
  count(signs.c_line, signs.c, &vote->c, &vote->c_first);
}

// A tie stays with C: 2 against 2 is read as C, 3 against 2 as C++.
bool dialect_is_cxx(const dialect_vote& vote) { return vote.cxx > vote.c; }

// With 10 files, 3 with C++ and 1 with a keyword, the reason reads "3 of 10 hold C++ (first ...),
// 1 uses a C++ keyword as a name (first ...)". The option at the end names the way to the opposite
// reading.
std::string dialect_note(const dialect_vote& vote) {
  if (vote.cxx == 0) {
    return "";
  }
  auto files = [](size_t n) {
    return n == 0 ? std::string("none") : std::to_string(n);
  };
  std::string why = files(vote.cxx) + " of " + std::to_string(vote.files) +
                    " hold" + (vote.cxx == 1 ? "s" : "") + " C++ (first " +
                    vote.cxx_first + "), " + files(vote.c) +
                    (vote.c == 1 ? " uses" : " use") +
                    " a C++ keyword as a name" +
                    (vote.c == 0 ? "" : " (first " + vote.c_first + ")");
  return dialect_is_cxx(vote)
             ? "the .c files are read as C++: " + why +
                   "; --map-C=+.c reads them as C"
             : "the .c files are read as C: " + why +
                   "; --map-C=-.c --map-C++=+.c reads them as C++";
}

bool dialect_wanted(const language_map& m,
                    const std::vector<std::string>& maps) {
  for (const std::string& option : maps) {
    // A mapping given by the user for either language settles the matter, so no vote is wanted.
    // Both prefixes are needed: "--map-C=" does not match "--map-C++=+.c".
    if (option.starts_with("--map-C=") || option.starts_with("--map-C++=")) {
      return false;
    }
  }
  const language* c = find_language("C");
  const language* cxx = find_language("C++");
  bool c_read = false, cxx_read = false;
  for (const language_map::entry& e : m.entries) {
    c_read = c_read || (e.lang == c && e.selected && !e.extensions.empty());
    cxx_read = cxx_read || (e.lang == cxx && e.selected);
  }
  return c_read && cxx_read;
}

bool of_c_extension(const language_map& m, std::string_view path) {
  const language* c = find_language("C");
  size_t slash = path.rfind('/');
  size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a folder: lib.c/readme has no extension. The comparison
  // below is exact, so X.C does not match the extension "c".
  if (dot == std::string_view::npos ||
      (slash != std::string_view::npos && dot < slash)) {
    return false;
  }
  std::string_view ext = path.substr(dot + 1);
  for (const language_map::entry& e : m.entries) {
    if (e.lang == c && std::find(e.extensions.begin(), e.extensions.end(),
                                 ext) != e.extensions.end()) {
      return true;
    }
  }
  return false;
}

void read_c_files_as_cxx(language_map* m) {
  const language* c = find_language("C");
  const language* cxx = find_language("C++");
  language_map::entry* from = nullptr;
  language_map::entry* to = nullptr;
  for (language_map::entry& e : m->entries) {
    from = e.lang == c ? &e : from;
    to = e.lang == cxx ? &e : to;
  }
  // Without an entry for both languages the map is left as it was.
  if (from == nullptr || to == nullptr) {
    return;
  }
  for (const std::string& ext : from->extensions) {
    // The same change is also recorded as options, in the form dialect_note shows: for "c" these
    // are --map-C=-.c and --map-C++=+.c.
    m->map_options.push_back("--map-C=-." + ext);
    m->map_options.push_back("--map-C++=+." + ext);
    to->extensions.push_back(ext);
  }
  // Cleared only after the loop that reads it. From here of_c_extension finds nothing in this
  // entry, so the .c files must be picked out before this call; a second call adds nothing.
  from->extensions.clear();
}

}  // namespace molkdb
