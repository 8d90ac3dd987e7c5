// builder/reading/tokens_test.cc: which identifiers the lexer hands on, with
// their lines and places, in each language.
#include "builder/reading/tokens.h"

#include <gtest/gtest.h>

#include <string>

namespace molkdb {

namespace {

// "name@line name@line ..." for a text; ".name" in a member place,
// "#name" in a macro place, "%name" in a tag place.
std::string uses_of(const std::string& text, syntax lang = syntax::C) {
  // The names in v are views into text, so text has to outlive the loop below. It does, being the
  // caller's string bound to a const reference, and each name is copied into s before the return.
  std::vector<ident_use> v;
  // The scan needs somewhere to put the line count, but this helper drops it; CountsLines checks
  // that value.
  uint32_t lines = 0;
  scan_identifiers(text, &v, &lines, lang);
  std::string s;
  for (const ident_use& u : v) {
    // Each use adds a blank (except before the first), a place mark, the name and "@line":
    // "a.f();" read as C gives "a@1" and then " .f@1". A use whose place is none of the three
    // tested here gets no mark, so a plain code use shows as its bare name. The name is a view and
    // is turned into a std::string so that + can join it.
    s += (s.empty() ? "" : " ") +
         std::string(u.place == PLACE_MEMBER  ? "."
                     : u.place == PLACE_MACRO ? "#"
                     : u.place == PLACE_TAG   ? "%"
                                              : "") +
         std::string(u.name) + "@" + std::to_string(u.line);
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
      {"member after dot and arrow", "a.f(); b->g(); c . h\n",
       "a@1 .f@1 b@1 .g@1 c@1 .h@1"},
      {"member after a comment", "a./* x */f\n", "a@1 .f@1"},
      {"designated initializer", "{ .read = my_read }\n", ".read@1 my_read@1"},
      {"varargs are no member access", "f(a, ...) g\n", "f@1 a@1 g@1"},
      {"number with exponent and suffix", "x = 1.5e+f1 + 0x1fUL; y\n",
       "x@1 y@1"},
      {"number after dot", "a = .5; b\n", "a@1 b@1"},
      {"include operand", "#include \"f.h\"\n#include <g.h>\nh\n", "h@3"},
      {"error text with an apostrophe", "#error don't f\ng\n", "g@2"},
      {"define: name in a macro place, body kept", "#define f(x) g(x)\n",
       "#f@1 x@1 g@1 x@1"},
      {"ifdef, ifndef name; none after undef",
       "#undef f\n#ifdef g\n#ifndef h\n#endif\n#endif\n", "#g@2 #h@3"},
      {"ifndef of the name defined next: a guard, no use",
       "#ifndef H\n/* c */\n\n#  define H 1\n#endif\n", "#H@4"},
      {"ifndef not followed by its define",
       "#ifndef H\nint x;\n#define H\n#ifndef G\n#define F\n"
       "#ifndef E\n#else\n#define E\n",
       "#H@1 int@2 x@2 #H@3 #G@4 #F@5 #E@6 #E@8"},
      {"defined in #if and #elif",
       "#if defined(f) && g\n#elif defined h\n#endif\n", "#f@1 g@1 #h@2"},
      {"directive after blanks", "  #  define f g\n", "#f@1 g@1"},
      {"hash inside a line is no directive", "a # define b\n",
       "a@1 define@1 b@1"},
      {"if 0 group with nesting and else",
       "#if 0\nf\n#if 1\ng\n#endif\n#else\nh\n#endif\ni\n", "h@7 i@9"},
      {"if 0 then elif", "#if 0\nf\n#elif X\ng\n#endif\n", "X@3 g@4"},
      {"#if 0x1 is not #if 0", "#if 0x1\nf\n#endif\n", "f@2"},
      {"splice inside a line", "a \\\n b\n", "a@1 b@2"},
      {"CRLF line ends", "a\r\nb\r\n", "a@1 b@2"},
      {"directive state ends at the line end", "#define f\ng\n", "#f@1 g@2"},
      // Without the fix the "/*" inside the line comment opened a block
      // comment that hid line 2.
      {"line comment holds no block comment", "// f /*\ng */ h\n", "g@2 h@2"},
      {"digit separators", "x = 1'000'000 + 0x1'f; y\n", "x@1 y@1"},
      {"encoding prefixes", "s = L\"f\" u8\"g\" u'h'; t\n", "s@1 t@1"},
      {"no raw strings in C", "R\"(f)\" g\n", "R@1 g@1"},
  };
  for (const auto& c : cases) {
    // All rows share one EXPECT_EQ, so the line number of a failure does not tell which row broke;
    // the trace adds the row's label. It lasts until the end of the loop body, so it does not
    // carry over to the next row.
    SCOPED_TRACE(c.what);
    // A failing EXPECT lets the loop go on, so one run reports every broken row; an ASSERT would
    // stop at the first.
    EXPECT_EQ(uses_of(c.text), c.want);
  }
}

// Each language's comments and literals hide the names in them; the code
// inside interpolations counts.
TEST(ScanIdentifiers, MarksTheNamesOfTags) {
  // A tag keyword marks at most one name, and the names after it are code again: "struct stat st;"
  // gives %stat and then a plain st. A "{" ends the wait for a tag, so in "struct { int x; } s;"
  // neither int nor s is marked. Names inside an attribute are listed as plain uses while the wait
  // goes on past it, which is why s after __attribute__((packed, aligned(4))) is still %s.
  const struct {
    const char* what;
    const char* text;
    // Set row by row because the rule depends on it: "enum class color" and "[[nodiscard]]" are
    // read as C++, and the Java row shows the same "struct stat" giving two unmarked names.
    syntax lang;
    const char* want;
  } cases[] = {
      {"struct, union, enum", "struct stat st; union u; enum e x;\n", syntax::C,
       "struct@1 %stat@1 st@1 union@1 %u@1 enum@1 %e@1 x@1"},
      {"a definition, then code", "struct s { int stat; } v;\n", syntax::C,
       "struct@1 %s@1 int@1 stat@1 v@1"},
      {"no name: the next is code", "struct { int x; } s;\n", syntax::C,
       "struct@1 int@1 x@1 s@1"},
      {"after a comment and a line end", "struct /* c */\n  stat *p;\n",
       syntax::C, "struct@1 %stat@2 p@2"},
      {"attributes passed over",
       "struct __attribute__((packed, aligned(4))) s;\n", syntax::C,
       "struct@1 __attribute__@1 packed@1 aligned@1 %s@1"},
      {"in sizeof and casts", "sizeof(struct s) + (struct t *)p\n", syntax::C,
       "sizeof@1 struct@1 %s@1 struct@1 %t@1 p@1"},
      {"a member named like a keyword's tag", "p->stat; struct stat\n",
       syntax::C, "p@1 .stat@1 struct@1 %stat@1"},
      {"enum class in C++", "enum class color : int { red };\n", syntax::CPP,
       "enum@1 class@1 %color@1 int@1 red@1"},
      {"C++ attribute", "struct [[nodiscard]] r;\n", syntax::CPP,
       "struct@1 nodiscard@1 %r@1"},
      {"not in Java", "struct stat\n", syntax::JAVA, "struct@1 stat@1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The language must be passed on here; without it uses_of falls back to C, and the Java row
    // would then get a %stat.
    EXPECT_EQ(uses_of(c.text, c.lang), c.want);
  }
}

TEST(ScanIdentifiers, FollowsEachLanguage) {
  using enum syntax;
  // clang-format off
  const struct {
    syntax lang;
    const char* what;
    const char* text;
    // Marks turn up only in the C++ rows, as member and macro places belong to C and C++;
    // "s.area()" in Java gives a plain area@1, but .area@1 in C++. The shell rows list command
    // words alone, so "area x y" yields area and neither argument.
    const char* want;
  } cases[] = {
      {CPP, "raw string", "s = R\"x(f \" g)x\"; h\n", "s@1 h@1"},
      {CPP, "raw string over lines", "R\"(a\nb)\" c\n", "c@2"},
      {CPP, "raw string with a prefix", "u8R\"(f)\" g\n", "g@1"},
      {CPP, "members and methods", "s.area(); p->area(); n::f()\n",
       "s@1 .area@1 p@1 .area@1 n@1 f@1"},
      {CPP, "directives as in C", "#ifdef f\n#include <g>\n#endif\n", "#f@1"},

      {CSHARP, "verbatim string", "s = @\"f \"\" g\"; h\n", "s@1 h@1"},
      {CSHARP, "verbatim string over lines", "@\"f\ng\" h\n", "h@2"},
      {CSHARP, "interpolated string", "$\"{Area()} f {{g}}\" + $@\"{h}\"\n",
       "Area@1 h@1"},
      {CSHARP, "raw string", "\"\"\"\nf \"\" g\n\"\"\" h\n", "h@3"},
      {CSHARP, "directive line", "#region f g\nh\n", "h@2"},
      {CSHARP, "character and verbatim name", "c = '\"'; @d.E\n",
       "c@1 d@1 E@1"},

      {JAVA, "text block", "s = \"\"\"\n  f \"g\"\n  \"\"\"; h\n", "s@1 h@3"},
      {JAVA, "dollar in names", "$f = g$h + 'i';\n", "$f@1 g$h@1"},
      {JAVA, "members are plain uses", "s.area()\n", "s@1 area@1"},

      {JAVASCRIPT, "template with code", "`f ${area(`g ${h}`)} i` + j\n",
       "area@1 h@1 j@1"},
      {JAVASCRIPT, "regular expression", "x = /f\\/g[/]h/gi; y\n", "x@1 y@1"},
      {JAVASCRIPT, "divisions", "a = b / c / (d) / e\n", "a@1 b@1 c@1 d@1 e@1"},
      {JAVASCRIPT, "regular expression after return", "return /f/.test(g)\n",
       "return@1 test@1 g@1"},
      {JAVASCRIPT, "both quotes", "'f' + \"g\" + h\n", "h@1"},
      {JAVASCRIPT, "first line for the interpreter", "#!/usr/bin/env f\ng()\n",
       "g@2"},

      {GO, "raw string over lines", "s := `f\n\\g` + h\n", "s@1 h@2"},
      {GO, "rune", "r := '\"'; s\n", "r@1 s@1"},
      {GO, "package-qualified call", "fmt.Println(x)\n", "fmt@1 Println@1 x@1"},

      {RUST, "raw strings", "r#\"f \"g\" \"# + r\"h\" + i\n", "i@1"},
      {RUST, "byte strings and bytes", "b\"f\" + b'g' + br\"h\" + i\n", "i@1"},
      {RUST, "nested comments", "/* f /* g */ h */ i\n", "i@1"},
      {RUST, "lifetimes and characters",
       "fn f<'a>(x: &'a str) -> char { 'b' }\n", "fn@1 f@1 x@1 str@1 char@1"},
      {RUST, "character with an escape", "'\\'' + x\n", "x@1"},
      {RUST, "raw identifier", "r#match(x)\n", "match@1 x@1"},
      {RUST, "string over lines", "\"f\ng\" h\n", "h@2"},
      {RUST, "ranges are no numbers", "0..n\n", "n@1"},

      {PYTHON, "comment", "f() # g\nh\n", "f@1 h@2"},
      {PYTHON, "triple quotes over lines", "\"\"\"f\n'g'\n\"\"\" h\n", "h@3"},
      {PYTHON, "triple single quotes", "'''f''' g\n", "g@1"},
      {PYTHON, "string prefixes", "rb'f' + Rb\"g\" + u'x' + h\n", "h@1"},
      {PYTHON, "f-string with code", "f'{area(x)} g {{h}}' + i\n",
       "area@1 x@1 i@1"},
      {PYTHON, "triple f-string", "f\"\"\"\n{g}\n\"\"\" h\n", "g@2 h@3"},
      {PYTHON, "unclosed string ends at its line", "'f\ng\n", "g@2"},

      {RUBY, "comments", "f # g\n=begin\nh\n=end\ni\n", "f@1 i@5"},
      {RUBY, "interpolation in double quotes only",
       "\"f #{area} g\" + 'h #{i}'\n", "area@1"},
      {RUBY, "percent literals", "%w[f g] + %Q{h #{area}} + %(i) + x % y\n",
       "area@1 x@1 y@1"},
      {RUBY, "here-document", "x = <<~EOS\n  f\n  EOS\ng\n", "x@1 g@4"},
      {RUBY, "code after a here-document opener",
       "f(<<-A, g)\n h\n A\ni\n", "f@1 g@1 i@4"},
      {RUBY, "variables", "@f + @@g + $h + i\n", "i@1"},
      {RUBY, "regular expression", "x =~ /f/i; y\n", "x@1 y@1"},
      {RUBY, "symbols count", "send(:area)\n", "send@1 area@1"},
      {RUBY, "nothing after __END__", "f\n__END__\ng\n", "f@1"},

      {PERL, "comments and POD", "f; # g\n=pod\nh\n=cut\ni\n", "f@1 i@5"},
      {PERL, "strings", "'f' . \"g\" . h\n", "h@1"},
      {PERL, "variables and a sub call", "$f + @g + %h + &i + $#j + $/\n",
       "i@1"},
      {PERL, "quote-like operators", "q(f) . qq{g} . qw/h/ . i\n", "i@1"},
      {PERL, "substitutions", "s/f/g/e; tr{a} {b}; y/c/d/; j\n", "j@1"},
      {PERL, "hash keys", "$x{f} = { g => 1 }; h\n", "h@1"},
      {PERL, "here-document", "print <<\"EOF\";\nf\nEOF\ng\n",
       "print@1 g@4"},
      {PERL, "regular expression after split", "split /f/, g\n",
       "split@1 g@1"},
      {PERL, "package variable", "$Foo::bar + baz\n", "baz@1"},
      {PERL, "nothing after __DATA__", "f\n__DATA__\ng\n", "f@1"},

      {SHELL, "command position", "area x y\n", "area@1"},
      {SHELL, "comments", "area # f\n# g\n", "area@1"},
      {SHELL, "strings with substitutions",
       "echo \"f $(area) `perim`\" 'g $(h)' i\n", "echo@1 area@1 perim@1"},
      {SHELL, "hash inside a word", "echo a#b; area\n", "echo@1 area@1"},
      {SHELL, "after reserved words", "if area; then perim; fi\n",
       "area@1 perim@1"},
      {SHELL, "pipes and lists", "a | b && c || d; e & f\n",
       "a@1 b@1 c@1 d@1 e@1 f@1"},
      {SHELL, "assignments before a command", "X=1 Y=$(f) area\n",
       "f@1 area@1"},
      {SHELL, "variables", "echo $area ${area:-x} $1\n", "echo@1"},
      {SHELL, "here-document", "cat <<EOF\narea\nEOF\nperim\n",
       "cat@1 perim@4"},
      {SHELL, "quoted here-document with tabs",
       "cat <<-'E' | f\n\tarea\n\tE\nperim\n", "cat@1 f@1 perim@4"},
      {SHELL, "command substitution", "x=`area`\n", "area@1"},
      {SHELL, "function definitions", "area() { perim; }\nfunction f { g; }\n",
       "area@1 perim@1 f@2 g@2"},
      {SHELL, "a splice continues the command", "echo \\\n area\n",
       "echo@1"},
      {SHELL, "ANSI-C string", "echo $'f \\' g' h\n", "echo@1"},

      {MAKE, "comment", "CC = gcc # f\n", "CC@1 gcc@1"},
      {MAKE, "targets, prerequisites, recipes",
       "all: build test\nbuild:\n\t$(CC) -o build x.c\n",
       "all@1 build@1 test@1 build@2 CC@3 build@3"},
      {MAKE, "strings with macros", "\techo \"build $(CC)\" 'f'\n",
       "echo@1 CC@1"},
      {MAKE, "escaped hash", "X = a\\#b c\n", "X@1 c@1"},
      {MAKE, "comment continued by a splice", "# f \\\n g\nh\n", "h@3"},

      {LUA, "comment", "f() -- g\nh\n", "f@1 h@2"},
      {LUA, "long comment", "--[==[ f\n]] g ]==] h\n", "h@2"},
      {LUA, "long strings", "s = [[f\ng]] .. [=[h]=] .. i\n", "s@1 i@2"},
      {LUA, "strings", "'f' .. \"g\" .. h\n", "h@1"},
      {LUA, "method call", "obj:area()\n", "obj@1 area@1"},

      {SQL, "comments", "SELECT area(x) -- f\nFROM t /* g */\n",
       "SELECT@1 area@1 x@1 FROM@2 t@2"},
      {SQL, "strings", "'f''g' || \"h\" || i\n", "i@1"},
  };
  // clang-format on
  for (const auto& c : cases) {
    // An enum class does not convert to a number by itself, hence the cast. The figure is the
    // position in syntax, counted from 0: C is 0 and SQL is 13, so an enumerator added in the
    // middle shifts the figures of those after it.
    SCOPED_TRACE(std::to_string(static_cast<int>(c.lang)) + ": " + c.what);
    EXPECT_EQ(uses_of(c.text, c.lang), c.want);
  }
}

// Texts that end in the middle of a construct end the scan there.
TEST(ScanIdentifiers, UnclosedConstructsEndWithTheText) {
  // There is no expected list here, because the point is that the scan comes back from a text that
  // stops inside a comment, a string, an interpolation or a here-document. The last row ends in a
  // lone backslash, where a splice has no line end to join.
  const struct {
    syntax lang;
    const char* text;
  } cases[] = {
      {syntax::C, "/* f"},          {syntax::CPP, "R\"x(f"},
      {syntax::JAVASCRIPT, "`${f"}, {syntax::RUST, "/* /* */ f"},
      {syntax::RUBY, "<<E\nf"},     {syntax::PERL, "s{f}"},
      {syntax::SHELL, "\"$(f"},     {syntax::LUA, "--[[ f"},
      {syntax::PYTHON, "'''f"},     {syntax::MAKE, "\\"},
  };
  for (const auto& c : cases) {
    // The rows have no label, so the text itself names the one that failed.
    SCOPED_TRACE(c.text);
    std::vector<ident_use> v;
    uint32_t lines = 0;
    scan_identifiers(c.text, &v, &lines, c.lang);
    // At most one use, since a name inside an unclosed interpolation, as in "`${f", may count as
    // code. The bound still catches a construct that is not recognised: "<<E\nf" read as ordinary
    // Ruby code would give both E and f.
    EXPECT_LE(v.size(), 1u);
  }
}

// Interpolations nested beyond the depth the scanner follows count as
// text instead of running it out of stack.
TEST(ScanIdentifiers, DeepInterpolationsStayText) {
  // Each opener starts a string and an interpolation within it, so repeating it nests one level
  // deeper every time, and nothing ever closes.
  const struct {
    syntax lang;
    const char* open;
  } cases[] = {{syntax::JAVASCRIPT, "`${"},
               {syntax::PYTHON, "f'{"},
               {syntax::SHELL, "\"$("}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.open);
    std::string text;
    // Every opener is three characters long, so each text has 300,000 characters and 100,000
    // levels. A scanner that recursed once per level without a limit would risk overflowing its
    // stack here.
    for (int i = 0; i < 100000; ++i) {
      text += c.open;
    }
    std::vector<ident_use> v;
    uint32_t lines = 0;
    // The joined string is a temporary that is gone once this statement ends, and the names in v
    // point into it. Only lines may be read afterwards; a check on the names would need the string
    // kept in a variable first.
    scan_identifiers(text + "\nf\n", &v, &lines, c.lang);
    // Getting here at all shows that the call returned. The count is 2 because the openers make up
    // one long line and f the second, and the final line end starts no third.
    EXPECT_EQ(lines, 2u);
  }
}

// "name name( name> ...": the uses of a text, "(" after a call, ">" after
// the name that ends a macro's body.
std::string marks_of(const std::string& text, syntax lang = syntax::C) {
  // As in uses_of, the names view the caller's text and are copied before the return.
  std::vector<ident_use> v;
  uint32_t lines = 0;
  scan_identifiers(text, &v, &lines, lang);
  std::string s;
  for (const ident_use& u : v) {
    // The mark follows the name here, and neither place nor line is shown: "s.f(1)" gives "s f(",
    // with no dot. A test that needs the place or the line has to go through uses_of.
    s += (s.empty() ? "" : " ") + std::string(u.name) +
         (u.call == USE_CALL      ? "("
          : u.call == USE_THROUGH ? ">"
                                  : "");
  }
  return s;
}

// Checks when a name is followed closely enough by "(" to be a call, and when it ends a macro's
// body. In C, "f\n  (x);" marks f, while "f\n\n(x);" does not, because only the next line is
// looked at; lines holding nothing but comments do not use up that chance. Go, Python and Ruby
// have rows where the same line break leaves g plain, and Lua has one where it does not.
TEST(ScanIdentifiers, MarksCalls) {
  using enum syntax;
  // clang-format off
  const struct {
    syntax lang;
    const char* what;
    const char* text;
    // In the macro rows the defined name never gets a mark, even in "#define f(x) 1", where "("
    // follows it directly. The ">" needs an identifier that is not a parameter at the end of the
    // body: "#define a b" gives "a b>", but "#define f(x, y) g(y) + x" ends in the parameter x and
    // gives "f x y g( y x".
    const char* want;
  } cases[] = {
      {C, "same line, blanks between", "f(x); g (y);\n", "f( x g( y"},
      {C, "first token of the next line", "f\n  (x);\n", "f( x"},
      {C, "two lines down is no call", "f\n\n(x);\n", "f x"},
      {C, "lines of comments alone between count as nothing",
       "f\n  /* why */\n  // and\n  (x);\n", "f( x"},
      {C, "not the first token of the next line", "f\n+ (x)\n", "f x"},
      {C, "comments between count as nothing",
       "f /* a\n b */ (x); g // c\n(y);\n", "f( x g( y"},
      {C, "a string between is no call", "f \"s\" (x);\n", "f x"},
      {C, "a value, a declaration, a cast",
       "p = f; int g; (T)(x); void (*h)(int);\n", "p f int g T x void( h int"},
      // A keyword is marked as any name is; no item bears its name.
      {C, "members and keywords", "s.f(1); if (a) b->g\n(2);\n",
       "s f( if( a b g("},
      {C, "sizeof and return are no names", "sizeof(x) + f(return)\n",
       "sizeof( x f( return"},
      {C, "alias macro", "#define a b\n", "a b>"},
      {C, "alias after a comment", "#define a b /* c */\n", "a b>"},
      {C, "a parenthesized body is no alias", "#define a (b)\n", "a b"},
      {C, "a macro that calls", "#define f(x) g(x)\n", "f x g( x"},
      {C, "a parameter ends the body", "#define f(x, y) g(y) + x\n",
       "f x y g( y x"},
      {C, "blank before the parameter list", "#define f (x) y\n",
       "f x y>"},
      {C, "a splice is no line break", "#define f g \\\n (x)\n",
       "f g( x"},
      {C, "the body ends at its line end", "#define a b\n(x);\n", "a b> x"},
      {C, "a directive between", "f\n#if X\n(x)\n#endif\n", "f X x"},
      {C, "a directive line ends the chance", "#if f\n(x)\n#endif\n",
       "f x"},
      {C, "no marks in a macro place", "#define f(x) 1\n#ifdef g\n#endif\n",
       "f x g"},
      {C, "an alias under if 0 is no use", "#if 0\n#define a b\n#endif\nc\n",
       "c"},
      {CPP, "template arguments between", "f<int>(x); g::h(y);\n",
       "f int x g h( y"},
      {JAVASCRIPT, "a template between", "f `${g}` (x)\n", "f g x"},
      {JAVASCRIPT, "a call inside a template", "`${f(x)}`(y)\n", "f( x y"},
      {GO, "same line only", "f(x)\ng\n(y)\n", "f( x g y"},
      {PYTHON, "same line only", "f (x)\ng\n(y)\n", "f( x g y"},
      {PYTHON, "an f-string between", "f f'{(x)}' (y)\n", "f x y"},
      {RUBY, "same line only", "f(x)\ng\n(y)\n", "f( x g y"},
      {RUST, "macro calls", "f!(x); v![1]; m!{}; a != (b)\n",
       "f( x v( m( a b"},
      {LUA, "next line", "f\n(x)\n", "f( x"},
      {PERL, "a variable between", "f $x (y)\n", "f y"},
      {SQL, "function call", "SELECT area (x) FROM t\n",
       "SELECT area( x FROM t"},
      {SHELL, "command words are calls", "area x; X=1 f\n", "area( f("},
      {MAKE, "nothing is a call", "all: f\n\t$(CC) g(x)\n", "all f CC g x"},
  };
  // clang-format on
  for (const auto& c : cases) {
    // The same labels turn up under several languages, such as "same line only" for Go, Python and
    // Ruby, so the language number is needed to tell the rows apart.
    SCOPED_TRACE(std::to_string(static_cast<int>(c.lang)) + ": " + c.what);
    EXPECT_EQ(marks_of(c.text, c.lang), c.want);
  }
}

// The literal operands of #include lines, outside groups under #if 0, as
// one text: "op op ...".
TEST(ScanIdentifiers, HandsOutIncludeOperands) {
  // The rows cover both ways an operand is held back: by its form, as with the macro operand
  // HEADER or the unclosed "open, and by where the line stands, as in a comment, a string, a group
  // under #if 0 or a Java text.
  const struct {
    syntax lang;
    const char* text;
    // Quotes and angle brackets stay part of the operand, so that "a.h" and <a.h> remain distinct.
    const char* want;
  } cases[] = {
      {syntax::C,
       "#include \"a.h\"\n  #  include <sys/b.h> /* c */\n"
       "#include_next <d.h>\n#import \"e.h\"\n",
       "\"a.h\" <sys/b.h> <d.h> \"e.h\""},
      {syntax::CPP, "#include <vector>\n#include \"../f/g.hpp\"\n",
       "<vector> \"../f/g.hpp\""},
      {syntax::C, "#include HEADER\n#include \"\"\n#include \"open\n", ""},
      {syntax::C, "#if 0\n#include \"no.h\"\n#endif\n#include \"yes.h\"\n",
       "\"yes.h\""},
      {syntax::C, "/* #include \"no.h\" */ s = \"#include <x.h>\";\n", ""},
      {syntax::JAVA, "#include \"no.h\"\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<ident_use> v;
    // Holds views into c.text, which is a string literal and so outlives them.
    std::vector<std::string_view> includes;
    uint32_t lines = 0;
    // The fifth argument is what asks for the operands; it defaults to null, and the other tests
    // leave it out. The identifiers in v are collected as well but not looked at here.
    scan_identifiers(c.text, &v, &lines, c.lang, &includes);
    std::string got;
    for (std::string_view i : includes) {
      // Joined with single blanks in the order handed out, so the comparison below checks order
      // and number as well as spelling.
      got += (got.empty() ? "" : " ") + std::string(i);
    }
    EXPECT_EQ(got, c.want);
  }
}

// A line end closes a line and does not open another, so "a" and "a\n" both count as 1, while
// "a\nb" counts as 2 because its last line has text. Lines that hold nothing count too: three line
// ends alone make 3.
TEST(ScanIdentifiers, CountsLines) {
  const struct {
    const char* text;
    uint32_t want;
  } cases[] = {{"", 0}, {"a", 1}, {"a\n", 1}, {"a\nb", 2}, {"\n\n\n", 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<ident_use> v;
    // Starts at a value that no row expects, so a scan that failed to set the count would be
    // noticed; starting from 0 would hide that in the row that wants 0.
    uint32_t lines = 99;
    scan_identifiers(c.text, &v, &lines, syntax::C);
    EXPECT_EQ(lines, c.want);
  }
}

}  // namespace

}  // namespace molkdb
