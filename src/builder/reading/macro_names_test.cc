// builder/reading/macro_names_test.cc: the names that macros make of a
// definition's name, and the #define lines they are read from.
#include "builder/reading/macro_names.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace molkdb {

namespace {

// The macros of a test: each name with its variants, as #define lines.
struct macros {
  // One name may have several variants, and a multimap keeps equal keys in the order they were
  // inserted, so the variants come out in the order of the #define lines. The expected strings of
  // the tests rely on that order. std::less<> lets equal_range take a string_view without making a
  // string.
  std::multimap<std::string, macro_text, std::less<>> defs;
};

// parse_define has to be told the name it looks for, so the name is cut from the line first. Each
// line must contain "define", with only spaces between it and the name.
macros make(std::initializer_list<const char*> lines) {
  macros m;
  for (const char* l : lines) {
    std::string_view s = l;
    size_t at = s.find("define") + 6;
    while (s[at] == ' ') {
      ++at;
    }
    size_t end = at;
    // The name ends at the first character that is no letter, digit or "_": "PREFIX(name)" gives
    // PREFIX, and "elf_swap_out NAME(" gives elf_swap_out.
    while (end < s.size() &&
           (isalnum(static_cast<unsigned char>(s[end])) || s[end] == '_')) {
      ++end;
    }
    std::string name(s.substr(at, end - at));
    macro_text t;
    // EXPECT and not ASSERT, since a fatal assertion can stand only in a function that returns
    // void. A line that fails to parse is reported, and its entry is added all the same.
    EXPECT_TRUE(parse_define(s, name, &t)) << l;
    m.defs.emplace(name, t);
  }
  return m;
}

// The callback that made_names and written_definitions look macros up with; `ctx` is the address
// of the test's macros. The pointers lead into the map's own nodes, so they hold as long as that
// object lives. An unknown name gives an empty list.
std::vector<const macro_text*> lookup(void* ctx, std::string_view name) {
  auto& m = static_cast<macros*>(ctx)->defs;
  std::vector<const macro_text*> out;
  for (auto [b, e] = m.equal_range(name); b != e; ++b) {
    out.push_back(&b->second);
  }
  return out;
}

std::string made(macros& m, std::string_view text) {
  std::string s;
  for (const std::string& n : made_names(text, lookup, &m)) {
    s += (s.empty() ? "" : " ") + n;
  }
  return s;
}

TEST(MacroNames, PastesAndVariants) {
  // NAME pastes in 64 or 32, so elf_swap_out, which expands to a NAME invocation, makes two names.
  // CONCAT4 goes through XCONCAT2, whose body has no ##: its arguments become bfd_elf and 32_read
  // before CONCAT2 joins them.
  macros m = make({
      "#define PREFIX(name) byte_##name",
      "# define PREFIX(name) wcs_ ## name",
      "#define NAME(x, y) x ## 64 ## _ ## y",
      "#define NAME(x, y) x ## 32 ## _ ## y",
      "#define elf_swap_out NAME(bfd_elf, swap_out)",
      "#define CONCAT2(a,b) a##b",
      "#define XCONCAT2(a,b) CONCAT2(a,b)",
      "#define CONCAT4(a,b,c,d) XCONCAT2(CONCAT2(a,b),CONCAT2(c,d))",
      "#define re_search xre_search /* renamed */",
      "#define STR(x) #x",
      "#define loop loop",
      "#define ping pong",
      "#define pong ping",
      "#define TWO(a) a b",
  });
  struct {
    const char* text;
    const char* names;
  } cases[] = {
      {"PREFIX(match)", "byte_match wcs_match"},
      {"PREFIX (\n  compile)", "byte_compile wcs_compile"},
      {"elf_swap_out", "bfd_elf64_swap_out bfd_elf32_swap_out"},
      // arguments that no ## touches are expanded first
      {"CONCAT4(bfd_,elf,32_,read)", "bfd_elf32_read"},
      {"CONCAT2(, alone)", "alone"},
      // none: a rename without ##, a string, itself, a cycle, two tokens,
      // no arguments
      {"re_search", ""},
      {"STR(x)", ""},
      {"loop", ""},
      {"ping", ""},
      {"TWO(x)", ""},
      {"PREFIX", ""},
      {"plain", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(made(m, c.text), c.names) << c.text;
  }
}

// The definitions written in an invocation's arguments, as "name kind
// line" (" static" for a static one), one a line.
TEST(MacroNames, DefinitionsWrittenInArguments) {
  // LATE hands its argument on to PACKED, so a definition has to be followed through two macros.
  // The body of DROP is empty, and the function in COUNTER gets its name from a paste.
  macros m = make({
      "#define PACKED(decl) decl __attribute__((__packed__))",
      "#define LATE(decl) PACKED(decl)",
      "#define DROP(decl)",
      "#define CAT(a, b) a##b",
      "#define COUNTER(n) static int CAT(n, _get)(void) { return 0; }",
  });
  // Lines count from 0 at the start of the text, and a typedef has the line of its name: packed_t
  // stands after one line end, so 1. The second "enum e" adds no second entry.
  struct {
    const char* text;
    const char* defs;
  } cases[] = {
      {"PACKED(\nstruct hdr {\n  int len; /* two\nlines */\n  int n;\n})",
       "hdr struct 1\n"},
      {"LATE(union u { int a; } /* x */)", "u union 0\n"},
      {"PACKED(typedef struct { int a; }\n  packed_t;)",
       "packed_t typedef 1\n"},
      {"PACKED(static int f(void) { return 0; })", "f function 0 static\n"},
      {"PACKED(enum e { A };) PACKED(enum e { B };)", "e enum 0\n"},
      // the argument dropped; names that ## makes; no body
      {"DROP(struct gone { int b; })", ""},
      {"COUNTER(hits)", ""},
      {"PACKED(struct CAT(a, b) { int x; })", ""},
      {"PACKED(struct fwd;)", ""},
  };
  for (const auto& c : cases) {
    std::string got;
    for (const written_def& d : written_definitions(c.text, lookup, &m)) {
      got += d.name + " " + d.kind + " " + std::to_string(d.line) +
             (d.file_local ? " static" : "") + "\n";
    }
    EXPECT_EQ(got, c.defs) << c.text;
  }
}

TEST(MacroNames, ReadsDefineLines) {
  macro_text t;
  ASSERT_TRUE(
      parse_define("#  define  CAT(a, b, ...) \\\n  a ## b\n", "CAT", &t));
  EXPECT_TRUE(t.has_params);
  EXPECT_EQ(t.params, (std::vector<std::string>{"a", "b", "__VA_ARGS__"}));
  // The backslash and line end go, but the blanks around them stay: one before the backslash and
  // two that begin the next line make the three in front of "a". The final line end is dropped.
  EXPECT_EQ(t.body, "   a ## b");
  // `t` still holds the parameters of CAT here, so this also checks that parse_define clears what
  // an earlier call left.
  ASSERT_TRUE(parse_define("#define EMPTY", "EMPTY", &t));
  EXPECT_FALSE(t.has_params);
  EXPECT_EQ(t.body, "");
  ASSERT_TRUE(parse_define("#define SPACED (x) y", "SPACED", &t));
  EXPECT_FALSE(t.has_params);  // a body that starts with "(x)"
  // The name must match as a whole word, the directive must be exactly "define", and a parameter
  // list must be closed.
  EXPECT_FALSE(parse_define("#define CATS 1", "CAT", &t));
  EXPECT_FALSE(parse_define("#defined CAT 1", "CAT", &t));
  EXPECT_FALSE(parse_define("int CAT;", "CAT", &t));
  EXPECT_FALSE(parse_define("#define CAT(a 1", "CAT", &t));
}

}  // namespace

}  // namespace molkdb
