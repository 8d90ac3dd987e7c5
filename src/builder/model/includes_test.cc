// builder/model/includes_test.cc: which files the #include operands of a
// tree name, and which files see each other through their translation
// units.
#include "builder/model/includes.h"

#include <gtest/gtest.h>

#include "builder/sources/languages.h"

namespace molkdb {

namespace {

// A tree of C files by path, each with its include operands.
std::vector<source_file> tree(
    const std::vector<std::pair<std::string, std::vector<std::string>>>&
        files) {
  std::vector<source_file> out;
  for (const auto& [path, includes] : files) {
    source_file& f = out.emplace_back();
    f.host_path = path;
    f.lang = find_language("C");
    f.includes = includes;
  }
  return out;
}

// "from>to to; from>to; ..." for the files that include any, by path.
std::string targets_text(const std::vector<source_file>& files) {
  std::vector<std::vector<uint32_t>> t =
      include_targets(files, static_cast<uint32_t>(files.size()), 2);
  std::string s;
  for (size_t f = 0; f < t.size(); ++f) {
    if (t[f].empty()) {
      continue;
    }
    s += files[f].host_path + ">";
    for (uint32_t g : t[f]) {
      s += (g == t[f][0] ? "" : " ") + files[g].host_path;
    }
    s += "; ";
  }
  return s;
}

TEST(Includes, NormalPaths) {
  const struct {
    const char* path;
    const char* want;
  } cases[] = {
      {"a/./b//c.h", "a/b/c.h"},
      {"a/b/../c.h", "a/c.h"},
      {"../a/../../b.h", "../../b.h"},
      {"/a/../../b.h", "/b.h"},
      {"./a.c", "a.c"},
      {"a/..", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(normal_path(c.path), c.want) << c.path;
  }
}

TEST(Includes, HeadersByTheirNames) {
  for (const char* h : {"a.h", "d/a.hpp", "x.inc", "vector", "d.x/tcc"}) {
    EXPECT_TRUE(is_header(h)) << h;
  }
  for (const char* c : {"a.c", "d.h/a.cc", "x.cpp", "y.C"}) {
    EXPECT_FALSE(is_header(c)) << c;
  }
}

// "x" beside the including file first; else, and for <x>, the files that
// end in /x: the nearest, then the least deep, all that tie so.
TEST(Includes, OperandsNameTheFilesOfTheTree) {
  const struct {
    const char* what;
    std::vector<std::pair<std::string, std::vector<std::string>>> files;
    const char* want;
  } cases[] = {
      {"beside, and up a folder",
       {{"s/a.c", {"\"a.h\"", "\"../inc/b.h\""}},
        {"s/a.h", {}},
        {"inc/b.h", {}},
        {"t/a.h", {}}},
       "s/a.c>s/a.h inc/b.h; "},
      {"quoted, not beside: the file that ends in its path",
       {{"s/a.c", {"\"sys/t.h\""}}, {"inc/sys/t.h", {}}, {"inc/t.h", {}}},
       "s/a.c>inc/sys/t.h; "},
      {"angle brackets: the nearest, not one beside elsewhere",
       {{"lib/x/a.c", {"<c.h>"}},
        {"lib/c.h", {}},
        {"lib/x/y/c.h", {}},
        {"other/c.h", {}}},
       "lib/x/a.c>lib/x/y/c.h; "},
      {"equally near: the least deep, and all of those",
       {{"m/a.c", {"<bits/t.h>"}},
        {"d/bits/t.h", {}},
        {"e/bits/t.h", {}},
        {"d/arch/bits/t.h", {}}},
       "m/a.c>d/bits/t.h e/bits/t.h; "},
      {"files of one folder alike, of another as theirs, none itself",
       {{"lib/x/a.c", {"<c.h>", "\"a.c\"", "\"b.c\""}},
        {"lib/x/b.c", {"<c.h>", "\"a.c\"", "\"b.c\""}},
        {"other/d.c", {"<c.h>", "\"a.c\""}},
        {"lib/x/y/c.h", {}},
        {"other/c.h", {}}},
       "lib/x/a.c>lib/x/b.c lib/x/y/c.h; lib/x/b.c>lib/x/a.c lib/x/y/c.h; "
       "other/d.c>lib/x/a.c other/c.h; "},
      {"a name is matched whole, unknown ones and the file itself dropped",
       {{"s/a.c", {"<xa.h>", "<none.h>", "\"a.c\"", "<>"}}, {"s/xxa.h", {}}},
       ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(targets_text(tree(c.files)), c.want) << c.what;
  }
}

TEST(Includes, NoTranslationUnitNoIncludes) {
  EXPECT_EQ(targets_text(tree({{"a.h", {"\"b.h\""}}, {"b.h", {}}})), "");
}

// a.c includes h1.h and a.inc; b.c includes h1.h, which includes h2.h;
// lone.h is included by nothing.
TEST(Includes, FilesSeeEachOtherThroughAUnit) {
  std::vector<source_file> files = tree({{"a.c", {"\"h1.h\"", "\"a.inc\""}},
                                         {"a.inc", {}},
                                         {"b.c", {"\"h1.h\""}},
                                         {"h1.h", {"\"h2.h\""}},
                                         {"h2.h", {}},
                                         {"lone.h", {}}});
  uint32_t n = static_cast<uint32_t>(files.size());
  include_reach r = reach_of(files, n, include_targets(files, n, 2), 2);
  ASSERT_TRUE(r.any);
  enum { A, A_INC, B, H1, H2, LONE };
  const struct {
    uint32_t u, d;
    bool want;
  } cases[] = {
      {A, A, true},        {A_INC, A, true},  {A, A_INC, true},
      {A_INC, H2, true},   {H2, B, true},     {H1, A_INC, true},
      {B, A, false},       {B, A_INC, false}, {A, LONE, false},
      {LONE, LONE, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sees(r, c.u, c.d), c.want) << c.u << " " << c.d;
  }
  EXPECT_TRUE(unreached(r, LONE));
  EXPECT_FALSE(unreached(r, A_INC));
  // The reach about some files alone answers for them as the whole one.
  for (std::vector<uint32_t> about :
       std::vector<std::vector<uint32_t>>{{A_INC}, {B}, {H2, LONE}, {A, H1}}) {
    std::vector<char> marks(n, 0);
    for (uint32_t f : about) {
      marks[f] = 1;
    }
    include_reach some =
        reach_of(files, n, include_targets(files, n, 2), 2, &marks);
    EXPECT_TRUE(some.any);
    for (uint32_t u : about) {
      SCOPED_TRACE("about " + files[u].host_path);
      EXPECT_EQ(unreached(some, u), unreached(r, u));
      for (uint32_t d = 0; d < n; ++d) {
        EXPECT_EQ(sees(some, u, d), sees(r, u, d)) << files[d].host_path;
      }
    }
  }
}

}  // namespace

}  // namespace molkdb
