// builder/tokens_test.cc: which identifiers the lexer hands on, and their
// lines.
#include "builder/tokens.h"

#include <gtest/gtest.h>

#include <string>

namespace molkdb {

namespace {

// "name@line name@line ..." for a text.
std::string uses_of(const std::string& text) {
  // The names in `v` are views into `text`, so `text` must stay alive until the loop below has
  // copied them into `s`.
  std::vector<ident_use> v;
  uint32_t lines = 0;
  scan_identifiers(text, &v, &lines);
  std::string s;
  for (const ident_use& u : v) {
    // The blank goes before every use but the first, so "f(g);\n" gives "f@1 g@1" with none at the
    // end, and a text without uses gives "".
    s += (s.empty() ? "" : " ") + std::string(u.name) + "@" +
         std::to_string(u.line);
  }
  return s;
}

TEST(ScanIdentifiers, PassesOverWhatNamesNoFunction) {
  const struct {
    const char* what;
    const char* text;
    const char* want;
  } cases[] = {
      {"plain call", "f(g);\n", "f@1 g@1"},
      {"block comment over lines", "/* f(\n g */ h\n", "h@2"},
      {"line comment", "a // f g\nb\n", "a@1 b@2"},
      {"line comment continued by a splice", "// f \\\n g\nh\n", "h@3"},
      {"string with an escaped quote", "s(\"f \\\" g\"); h\n", "s@1 h@1"},
      {"character literals", "c = '\\''; d = '\"'; e\n", "c@1 d@1 e@1"},
      {"unclosed string ends at its line", "\"f\ng\n", "g@2"},
      {"member after dot and arrow", "a.f(); b->g(); c . h\n", "a@1 b@1 c@1"},
      {"member after a comment", "a./* x */f\n", "a@1"},
      {"designated initializer", "{ .read = my_read }\n", "my_read@1"},
      {"varargs are no member access", "f(a, ...) g\n", "f@1 a@1 g@1"},
      {"number with exponent and suffix", "x = 1.5e+f1 + 0x1fUL; y\n",
       "x@1 y@1"},
      {"number after dot", "a = .5; b\n", "a@1 b@1"},
      {"include operand", "#include \"f.h\"\n#include <g.h>\nh\n", "h@3"},
      {"error text with an apostrophe", "#error don't f\ng\n", "g@2"},
      {"define: name passed over, body kept", "#define f(x) g(x)\n",
       "x@1 g@1 x@1"},
      {"undef, ifdef, ifndef name",
       "#undef f\n#ifdef g\n#ifndef h\n#endif\n#endif\n", ""},
      {"defined in #if and #elif",
       "#if defined(f) && g\n#elif defined h\n#endif\n", "g@1"},
      {"directive after blanks", "  #  define f g\n", "g@1"},
      {"hash inside a line is no directive", "a # define b\n",
       "a@1 define@1 b@1"},
      {"if 0 group with nesting and else",
       "#if 0\nf\n#if 1\ng\n#endif\n#else\nh\n#endif\ni\n", "h@7 i@9"},
      {"if 0 then elif", "#if 0\nf\n#elif X\ng\n#endif\n", "X@3 g@4"},
      {"#if 0x1 is not #if 0", "#if 0x1\nf\n#endif\n", "f@2"},
      {"splice inside a line", "a \\\n b\n", "a@1 b@2"},
      {"CRLF line ends", "a\r\nb\r\n", "a@1 b@2"},
      {"directive state ends at the line end", "#define f\ng\n", "g@2"},
  };
  for (const auto& c : cases) {
    // Names the row in a failure message; EXPECT_EQ does not stop the loop, so later rows still
    // run.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(uses_of(c.text), c.want);
  }
}

// A last line without a line end counts too: "a\nb" has one '\n' plus the open tail, which makes
// 2.
TEST(ScanIdentifiers, CountsLines) {
  const struct {
    const char* text;
    uint32_t want;
  } cases[] = {{"", 0}, {"a", 1}, {"a\n", 1}, {"a\nb", 2}, {"\n\n\n", 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<ident_use> v;
    // Starts at a value that no row wants, so a scan that failed to set the count, even to 0 for
    // the empty text, would show.
    uint32_t lines = 99;
    scan_identifiers(c.text, &v, &lines);
    EXPECT_EQ(lines, c.want);
  }
}

}  // namespace

}  // namespace molkdb
