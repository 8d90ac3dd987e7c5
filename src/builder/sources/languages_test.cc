// builder/sources/languages_test.cc: the --languages and --kinds lists, the
// kind tables against ctags's own, the file mapping against the languages ctags
// itself gives the same files, and the name lookup of the reference scan.
#include "builder/sources/languages.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace molkdb {

namespace {

// Checks how language and kind lists are parsed, how a ctags tag turns into the facts the
// reference scan uses, and which language a file name gets. The early tests are tables of cases
// that need no outside program. The later ones start the ctags program the build names, and
// several of them skip when it cannot supply the listing or map. Those that compare languages load
// a map, give unclaimed files to the fallback, turn the map into ctags options and ask ctags about
// the same files, in that order. No test relies on another's state.
std::string names_of(const std::vector<const language*>& v) {
  std::string s;
  for (const language* l : v) {
    s += (s.empty() ? "" : " ") + std::string(l->name);
  }
  return s;
}

// Joined with single blanks in table order, just as names_of joins a parsed list, so the two
// strings can be compared directly.
std::string all_names() {
  std::string s;
  for (const language& l : all_languages()) {
    s += (s.empty() ? "" : " ") + std::string(l.name);
  }
  return s;
}

// Languages come out in the order first named, and a repeat is dropped: "c,C" gives one C. For
// "sh,ALL" the wanted text is Sh followed by the full list with the three characters " Sh" cut
// out. That cut needs Sh to stand after another name in the table, since the search includes the
// blank before it.
TEST(ParseLanguageList, NamesInAnyCaseOrAll) {
  const struct {
    const char* list;
    std::string want;  // the names, or the error
  } cases[] = {
      {"c,C++", "C C++"},
      {"PYTHON, sh ", "Python Sh"},
      {"c,C", "C"},
      {"all", all_names()},
      {"sh,ALL", "Sh " + all_names().substr(0, all_names().find(" Sh")) +
                     all_names().substr(all_names().find(" Sh") + 3)},
      {"", "bad --languages list '': an empty name"},
      {"c,,sh", "bad --languages list 'c,,sh': an empty name"},
      {"c,cobol",
       "unknown language 'cobol' in --languages; molkdb reads C, C++, C#, "
       "Java, JavaScript, Go, Rust, Python, Ruby, Perl, Sh, Make, Lua, SQL "
       "(or all)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    std::vector<const language*> got;
    std::string error;
    bool ok = parse_language_list(c.list, &got, &error);
    // One string stands for either outcome, so a list that parses when it should be refused fails
    // too: its names are compared with the error text.
    EXPECT_EQ(ok ? names_of(got) : error, c.want);
  }
}

// A word in the list is either a class such as functions or a single ctags kind such as struct.
// Classes may overlap: C's prototype is wanted under functions and also under "Macros,types",
// which leaves function out. Even "all" leaves out labels and locals.
TEST(ParseKindList, ClassesAndCtagsKinds) {
  const language& c = *find_language("C");
  const language& java = *find_language("Java");
  const language& python = *find_language("Python");
  const struct {
    const char* list;
    std::vector<std::pair<const language*, const char*>> wanted, not_wanted;
  } cases[] = {
      {"functions",
       {{&c, "function"}, {&c, "prototype"}, {&java, "method"}},
       {{&c, "macro"}, {&c, "struct"}}},
      {"Macros,types",
       {{&c, "macro"},
        {&c, "typedef"},
        {&java, "interface"},
        {&c, "prototype"}},
       {{&c, "function"}, {&c, "variable"}}},
      {"all",
       {{&c, "variable"}, {&c, "enumerator"}, {&c, "member"}, {&c, "macro"}},
       {{&c, "label"}, {&c, "local"}}},
      {"struct,method",
       {{&c, "struct"}, {&java, "method"}},
       {{&c, "union"}, {&c, "function"}}},
      // Python's "member" kind is its methods.
      {"functions", {{&python, "member"}, {&python, "function"}}, {}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.list);
    kind_selection sel;
    std::string error;
    // A selection from a refused list would make the checks below meaningless, so a failure here
    // ends the whole test and the later cases do not run.
    ASSERT_TRUE(parse_kind_list(k.list, &sel, &error)) << error;
    for (const auto& [lang, kind] : k.wanted) {
      EXPECT_TRUE(kind_wanted(sel, *lang, kind)) << lang->name << " " << kind;
    }
    for (const auto& [lang, kind] : k.not_wanted) {
      EXPECT_FALSE(kind_wanted(sel, *lang, kind)) << lang->name << " " << kind;
    }
  }
  kind_selection sel;
  std::string error;
  EXPECT_FALSE(parse_kind_list("functions,widgets", &sel, &error));
  EXPECT_NE(error.find("unknown kind 'widgets'"), std::string::npos) << error;
  // The comma at the end leaves an empty last name, which is refused rather than ignored.
  EXPECT_FALSE(parse_kind_list("functions,", &sel, &error));
  EXPECT_TRUE(kind_wanted(default_kinds(), c, "macro"));
  EXPECT_FALSE(kind_wanted(default_kinds(), c, "variable"));
}

// A colon, a double colon and a dot each separate parts. When nothing follows the last separator,
// as in "odd.", the whole name is kept, so a name that is not empty does not become empty.
TEST(Unqualified, LastPartOfTheName) {
  const struct {
    const char* name;
    const char* want;
  } cases[] = {{"area", "area"},    {"Shape:area", "area"},
               {"M.util.go", "go"}, {"Shape::perim", "perim"},
               {"odd.", "odd."},    {"", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(unqualified(c.name), c.want);
  }
}

// Each kind's class gives its role; a macro with a signature (ctags gives
// one for a parameter list) calls, one without stands for a value; every
// Rust macro is called as name!(...).
TEST(TagSiteOf, KindsAndRoles) {
  const struct {
    const char* lang;
    const char* kind;
    bool signature;
    const char* want;  // kind, role
  } cases[] = {
      {"C", "function", true, "function F"},
      {"C", "prototype", true, "prototype P"},
      {"C", "macro", true, "macro M"},
      {"C", "macro", false, "macro D"},
      {"C", "struct", false, "struct T"},
      {"C", "typedef", false, "typedef T"},
      {"C", "variable", false, "variable V"},
      {"C", "enumerator", false, "enumerator K"},
      {"C", "member", false, "member R"},
      {"Java", "method", true, "method F"},
      {"Python", "member", true, "member F"},
      {"Rust", "macro", false, "macro M"},
      {"Sh", "alias", false, "alias D"},
      {"C", "label", false, " O"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.lang) + " " + c.kind);
    ctags_tag t;
    t.kind = c.kind;
    t.line = t.end = 3;
    t.signature = c.signature;
    tag_facts s = tag_facts_of(t, *find_language(c.lang));
    // A C label has no kind text, only the role O, so the joined string starts with the blank: "
    // O".
    EXPECT_EQ(std::string(s.kind) + " " + s.role, c.want);
  }
  // The std::string makes this compare characters; two plain C strings would be compared by
  // address. A kind that is not known gives an empty text, not null.
  EXPECT_EQ(kind_text("enumConstant"), std::string("enumConstant"));
  EXPECT_STREQ(kind_text("nothing"), "");
}

TEST(TagSiteOf, BodiesMembersMacrosAndEnds) {
  const language& cpp = *find_language("C++");
  const language& js = *find_language("JavaScript");
  const struct {
    const char* what;
    const language* lang;
    const char* kind;
    const char* scope_kind;
    bool has_end;
    std::string want;  // body, member, macro, end
  } cases[] = {
      {"function", &cpp, "function", "", true, "b 9"},
      {"method", &cpp, "function", "class", true, "bm 9"},
      {"method declared", &cpp, "prototype", "struct", true, "m 9"},
      {"function in a namespace", &cpp, "function", "namespace", true, "b 9"},
      {"data member", &cpp, "member", "class", true, "bm 9"},
      {"macro", &cpp, "macro", "", true, "bd 9"},
      {"type", &cpp, "struct", "", false, "b 9"},
      {"function without an end", &js, "function", "", false, "b 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ctags_tag t;
    t.kind = c.kind;
    t.scope_kind = c.scope_kind;
    t.line = 3;
    // A function without an end keeps its own line, 3, here, yet the wanted end is 0: the tag's
    // line must not pass for a real end. The 0 marks it as open, the state close_open_ends starts
    // from.
    t.end = c.has_end ? 9 : 3;
    t.has_end = c.has_end;
    if (!c.has_end && std::string(c.kind) != "function") {
      t.end = 9;  // parse_ctags_line's end for a tag without one is its line
    }
    tag_facts s = tag_facts_of(t, *c.lang);
    EXPECT_EQ(std::string(s.body ? "b" : "") + (s.member ? "m" : "") +
                  (s.macro ? "d" : "") + " " + std::to_string(s.end),
              c.want);
  }
}

// In each tag the first two numbers are line and end, an end of 0 being open, and the number after
// the inner braces is the file.
TEST(CloseOpenEnds, BeforeTheNextDefinitionOrWithTheFile) {
  std::vector<tag_site> tags = {
      {{1, 0, true, false}, 0, 0},   // open: ends before g
      {{3, 3, false, false}, 0, 1},  // a prototype ends nothing
      {{5, 7, true, false}, 0, 2},
      {{9, 0, true, false}, 0, 3},  // open, the last of its file
      {{2, 0, true, false}, 1, 4},  // open, alone in its file
  };
  close_open_ends(&tags);
  EXPECT_EQ(tags[0].end, 4u);
  EXPECT_EQ(tags[2].end, 7u);
  // With no later definition in the same file to stop it, the end is the highest number. The
  // search for the function around a use (enclosing_item in builder/tables.cc) tests end >= line,
  // so such a definition holds every line after its start.
  EXPECT_EQ(tags[3].end, UINT32_MAX);
  EXPECT_EQ(tags[4].end, UINT32_MAX);
}

TEST(UseNames, OwnGroupAndLetterCase) {
  std::vector<std::string> names = {"area", "area", "Area", "perim"};
  const language& c = *find_language("C");
  const language& cpp = *find_language("C++");
  const language& python = *find_language("Python");
  const language& sh = *find_language("Sh");
  const language& sql = *find_language("SQL");
  // The last argument of each add is the id a lookup returns. The same spelling may be added once
  // per group: "area" is 0 for C and 1 for Python, and neither hides the other.
  use_names u;
  use_names_add(&u, names[0], c.group, 0);
  use_names_add(&u, names[1], python.group, 1);
  use_names_add(&u, names[2], sql.group, 2);
  use_names_add(&u, names[3], c.group, 3);
  EXPECT_EQ(use_names_find(u, c, "area"), 0u);
  EXPECT_EQ(use_names_find(u, cpp, "area"), 0u) << "C and C++ are one group";
  EXPECT_EQ(use_names_find(u, python, "area"), 1u);
  // Nothing was added under Sh's group, so a name known to other groups is still not found.
  EXPECT_EQ(use_names_find(u, sh, "area"), NO_NAME);
  // SQL ignores letter case, so "AREA" finds the "Area" added as 2. In C the same lookup finds
  // nothing, as its group holds only "area".
  EXPECT_EQ(use_names_find(u, sql, "AREA"), 2u);
  EXPECT_EQ(use_names_find(u, c, "AREA"), NO_NAME);
  EXPECT_EQ(use_names_find(u, python, "perim"), NO_NAME);
}

struct temp_dir {
  std::filesystem::path path;
  temp_dir() {
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/molkdb_languages_XXXXXX";
    path = mkdtemp(tmpl);
  }
  // Removes the files a test wrote along with the folder, also when a failed ASSERT or a skip
  // leaves the test early.
  ~temp_dir() { std::filesystem::remove_all(path); }
};

// The pointers lead to the entries of all_languages() and not to copies, in the table's order.
// That order matters to callers, because the first language passed to load_language_map becomes
// the fallback.
std::vector<const language*> every_language() {
  std::vector<const language*> v;
  for (const language& l : all_languages()) {
    v.push_back(&l);
  }
  return v;
}

// The language ctags gives each file ("NONE" for none), with `options`.
std::map<std::string, std::string> ctags_languages(
    const std::vector<std::string>& options,
    const std::vector<std::string>& paths) {
  // The options go first and the paths last, so that the mappings are in force when ctags comes to
  // the files.
  std::vector<std::string> args = options;
  args.push_back("--print-language");
  args.insert(args.end(), paths.begin(), paths.end());
  std::map<std::string, std::string> out;
  std::string error;
  // An ASSERT cannot be used here, since it returns no value and this function must return one.
  // After a failure the map may be short, and the callers' comparisons then fail as well.
  EXPECT_TRUE(run_ctags_listing(
      MOLKDB_CTAGS_PROGRAM, args,
      [&](const std::string& line) {
        // Splits at the last ": " so that a path with a colon and blank in it stays whole:
        // "/tmp/d/a.c: C" gives the key "/tmp/d/a.c" and the value "C".
        size_t colon = line.rfind(": ");
        out[line.substr(0, colon)] = line.substr(colon + 2);
      },
      &error))
      << error;
  return out;
}

TEST(KindTables, EveryKindIsOneOfCtags) {
  for (const language& l : all_languages()) {
    SCOPED_TRACE(l.name);
    std::vector<std::string> kinds;
    std::string error;
    if (!run_ctags_listing(
            MOLKDB_CTAGS_PROGRAM,
            {"--machinable", std::string("--list-kinds-full=") + l.name},
            [&](const std::string& line) {
              // With --machinable the columns are separated by tabs, and the name is the second.
              // For "f", tab, "function", tab, the tabs are at 1 and 10, so 10 - 1 - 1 = 8
              // characters are taken from position 2.
              size_t a = line.find('\t'), b = line.find('\t', a + 1);
              kinds.push_back(line.substr(a + 1, b - a - 1));
            },
            &error)) {
      GTEST_SKIP() << error;
    }
    // The check goes one way: a kind in molkdb's table must exist in ctags, but a kind that only
    // ctags has is no failure.
    for (const kind_entry& k : l.kinds) {
      EXPECT_NE(std::find(kinds.begin(), kinds.end(), k.name), kinds.end())
          << k.name;
    }
  }
}

// Every name goes to the language that ctags, run with the options molkdb
// gives it, reads the file as; --map options of the command line and the
// fallback for names no language takes included.
TEST(LanguageMap, AgreesWithCtags) {
  temp_dir dir;
  const char* names[] = {"a.c",       "a.h",      "b.H",
                         "x.C",       "y.cc",     "z.cpp",
                         "Makefile",  "makefile", "GNUmakefile",
                         "r.mk",      "p.py",     "SConstruct",
                         "q.rb",      "s.pl",     "t.pm",
                         "u.sh",      "v.bash",   "w.lua",
                         "x.sql",     "y.go",     "z.rs",
                         "A.java",    "b.js",     "c.cs",
                         "notes.txt", "README",   "CMakeLists.txt",
                         "d.JS",      "e.Py"};
  std::vector<std::string> paths;
  for (const char* n : names) {
    paths.push_back((dir.path / n).string());
    // The files must exist for ctags to look at them. A lone newline gives it no content to judge
    // by, so the name decides.
    std::ofstream(paths.back()) << "\n";
  }
  language_map m;
  std::string error;
  if (!load_language_map(MOLKDB_CTAGS_PROGRAM, every_language(),
                         {"--map-C=+.h", "--map-Python=+(SConstruct)"}, &m,
                         &error)) {
    GTEST_SKIP() << error;
  }
  std::vector<std::string> unmapped;
  for (const std::string& p : paths) {
    if (language_of(m, p) == nullptr) {
      unmapped.push_back(p);
    }
  }
  // notes.txt, README, d.JS, e.Py, and CMakeLists.txt: CMake is no
  // language molkdb reads.
  EXPECT_EQ(unmapped.size(), 5u);
  // The fallback is C because every_language() starts with it. This has to come before the options
  // are made below: ctags learns of these five files only through the map, and would otherwise
  // answer "NONE" for them.
  for (const std::string& p : unmapped) {
    EXPECT_EQ(map_to_fallback(&m, p), find_language("C"));
  }
  std::map<std::string, std::string> theirs =
      ctags_languages(ctags_language_options(m, default_kinds()), paths);
  for (const std::string& p : paths) {
    SCOPED_TRACE(p);
    const language* ours = language_of(m, p);
    // Stops before the null pointer would be used below, and shows that the names given to the
    // fallback are now found in the map.
    ASSERT_NE(ours, nullptr);
    EXPECT_EQ(theirs[p], ours->name);
  }
  EXPECT_EQ(language_of(m, (dir.path / "a.h").string())->name, std::string("C"))
      << "C claims .h first";
}

TEST(LanguageMap, FallbackForOddNames) {
  temp_dir dir;
  std::vector<std::string> paths;
  for (const char* n : {"odd(1)*.txt", "[x]?y", "plain"}) {
    paths.push_back((dir.path / n).string());
    std::ofstream(paths.back()) << "\n";
  }
  paths.push_back((dir.path / "odd_1_x.txt").string());  // not named
  std::ofstream(paths.back()) << "\n";
  language_map m;
  std::string error;
  if (!load_language_map(MOLKDB_CTAGS_PROGRAM, {find_language("Sh")}, {}, &m,
                         &error)) {
    GTEST_SKIP() << error;
  }
  // Stops one short of the end, leaving the last path out of the fallback.
  for (size_t i = 0; i + 1 < paths.size(); ++i) {
    EXPECT_EQ(map_to_fallback(&m, paths[i]), find_language("Sh"));
  }
  std::map<std::string, std::string> theirs =
      ctags_languages(ctags_language_options(m, default_kinds()), paths);
  EXPECT_EQ(theirs[paths[0]], "Sh");
  EXPECT_EQ(theirs[paths[1]], "Sh");
  EXPECT_EQ(theirs[paths[2]], "Sh");
  EXPECT_EQ(theirs[paths[3]], "NONE");
  EXPECT_EQ(language_of(m, paths[3]), nullptr);
}

TEST(LanguageMap, OptionsForCtags) {
  language_map m;
  std::string error;
  if (!load_language_map(MOLKDB_CTAGS_PROGRAM,
                         {find_language("Python"), find_language("C")},
                         {"--map-python=+.c"}, &m, &error)) {
    GTEST_SKIP() << error;
  }
  // The fallback is the first language of the list as passed, Python, although the options name
  // the languages in molkdb's own order, C before Python.
  EXPECT_EQ(m.fallback, find_language("Python"));
  // In the options wanted below, the user's "+.c" for Python stays and a "-.c" follows it. ctags
  // applies them in turn, so the removal has to come second to leave .c with C.
  kind_selection sel;
  ASSERT_TRUE(parse_kind_list("functions,types", &sel, &error));
  // C and Python both claim .c: C, the first in molkdb's order, keeps it.
  EXPECT_EQ(ctags_language_options(m, sel),
            (std::vector<std::string>{
                "--languages=C,Python",
                "--kinds-C={function}{prototype}{struct}{union}{enum}{typedef}"
                "{macro}{parameter}{local}{macroparam}{member}{variable}"
                "{enumerator}",
                "--kinds-Python={function}{member}{class}", "--map-Python=+.c",
                "--map-Python=-.c"}));
  std::string list = language_list_text(m);
  // The star marks a language that is read; C++ is listed too, with a blank in its place. The
  // newline right after "*.c" shows that C has no further pattern here.
  EXPECT_NE(list.find("* C          *.c\n"), std::string::npos) << list;
  EXPECT_NE(list.find("  C++        *."), std::string::npos) << list;
  EXPECT_NE(list.find("* Python     *.py"), std::string::npos) << list;
}

TEST(LanguageMap, LanguageCtagsDoesNotKnow) {
  temp_dir dir;
  std::string fake = (dir.path / "ctags").string();
  std::ofstream(fake) << "#!/bin/sh\n"
                      << MOLKDB_CTAGS_PROGRAM << " \"$@\" | grep -v '^Lua'\n";
  chmod(fake.c_str(), 0755);
  language_map m;
  std::string error;
  // A language missing from ctags does no harm until it is asked for: C loads with the same
  // program that is refused for Lua below.
  EXPECT_TRUE(load_language_map(fake, {find_language("C")}, {}, &m, &error))
      << error;
  EXPECT_FALSE(load_language_map(fake, {find_language("Lua")}, {}, &m, &error));
  EXPECT_EQ(error, "'" + fake +
                       "' does not know the language Lua (ctags "
                       "--list-languages lists those it knows)");
  EXPECT_FALSE(load_language_map(MOLKDB_CTAGS_PROGRAM, {find_language("C")},
                                 {"--map-Cobol=+.cob"}, &m, &error));
  EXPECT_NE(error.find("molkdb reads no language 'Cobol'"), std::string::npos)
      << error;
}

}  // namespace

}  // namespace molkdb
