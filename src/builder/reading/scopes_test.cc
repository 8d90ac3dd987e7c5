// builder/reading/scopes_test.cc: which uses a file's parameters, locals and
// declarations take from the items.
#include "builder/reading/scopes.h"

#include <gtest/gtest.h>

#include <string>

namespace molkdb {

namespace {

// The names of the test: a use spells one of these by its index.
const char* const NAMES[] = {"read", "stat", "size"};

// Stands in for the name index of a build. UINT32_MAX is the answer for a spelling that no use
// has, and drop_scoped_uses then passes over the tag.
uint32_t name_of(std::string_view s) {
  for (uint32_t i = 0; i < std::size(NAMES); ++i) {
    if (s == NAMES[i]) {
      return i;
    }
  }
  return UINT32_MAX;
}

// "name@line" for each use kept; ".name" in a member place, "%name" in a
// tag place.
std::string kept(const std::vector<scope_tag>& tags,
                 std::vector<file_use> uses) {
  // `uses` is a copy, so dropping from it leaves the table of cases as it was.
  drop_scoped_uses(tags, name_of, &uses);
  std::string s;
  for (const file_use& u : uses) {
    s += (s.empty() ? "" : " ") +
         std::string(u.place == PLACE_MEMBER ? "."
                     : u.place == PLACE_TAG  ? "%"
                                             : "") +
         NAMES[u.name] + "@" + std::to_string(u.line);
  }
  return s;
}

// These must follow the order of NAMES, since a use holds only the index.
constexpr uint32_t READ = 0, STAT = 1, SIZE = 2;

TEST(DropScopedUses, TakesWhatParametersLocalsAndDeclarationsName) {
  const scope_tag f_body = {"", 10, 20, SCOPE_BODY};
  const struct {
    const char* what;
    std::vector<scope_tag> tags;
    std::vector<file_use> uses;
    const char* want;
  } cases[] = {
      {"a parameter shadows its name to the end of the body",
       {f_body, {"read", 10, 10, SCOPE_LOCAL}},
       {{9, READ}, {10, READ}, {15, READ}, {20, READ}, {21, READ}},
       "read@9 read@21"},
      {"a local from its own line on",
       {f_body, {"read", 14, 14, SCOPE_LOCAL}},
       {{12, READ}, {14, READ}, {18, READ}},
       "read@12"},
      {"the innermost body holds it",
       {f_body, {"", 12, 13, SCOPE_BODY}, {"read", 12, 12, SCOPE_LOCAL}},
       {{12, READ}, {13, READ}, {14, READ}},
       "read@14"},
      {"outside every body: its own line only",
       {{"read", 3, 3, SCOPE_LOCAL}},
       {{3, READ}, {4, READ}},
       "read@4"},
      {"other names stay, and names no use has",
       {f_body, {"read", 10, 10, SCOPE_LOCAL}, {"x", 11, 11, SCOPE_LOCAL}},
       {{11, STAT}, {11, READ}},
       "stat@11"},
      {"members and tags are never locals",
       {f_body, {"stat", 10, 10, SCOPE_LOCAL}},
       {{12, STAT, PLACE_MEMBER}, {12, STAT, PLACE_TAG}, {12, STAT}},
       ".stat@12 %stat@12"},
      {"a site takes the first use on its line",
       {{"read", 5, 5, SCOPE_SITE}},
       {{4, READ}, {5, READ}, {5, READ}, {6, READ}},
       "read@4 read@5 read@6"},
      {"two sites of a line take two",
       {{"size", 5, 5, SCOPE_SITE}, {"size", 5, 5, SCOPE_SITE}},
       {{5, SIZE}, {5, SIZE}, {5, SIZE}},
       "size@5"},
      {"a site passes over uses in other places",
       {{"stat", 5, 5, SCOPE_SITE}},
       {{5, STAT, PLACE_TAG}, {5, STAT}, {5, STAT}},
       "%stat@5 stat@5"},
      {"no scope tags", {}, {{1, READ}}, "read@1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(kept(c.tags, c.uses), c.want);
  }
}

TEST(DropScopedUses, KnowsTheScopeKindsOfCAndCpp) {
  EXPECT_EQ(scope_role_of(syntax::C, "parameter"), SCOPE_LOCAL);
  EXPECT_EQ(scope_role_of(syntax::CPP, "local"), SCOPE_LOCAL);
  EXPECT_EQ(scope_role_of(syntax::C, "macroparam"), SCOPE_LOCAL);
  EXPECT_EQ(scope_role_of(syntax::C, "enumerator"), SCOPE_SITE);
  EXPECT_EQ(scope_role_of(syntax::C, "function"), SCOPE_BODY);
  // A kind that is not in the table has no role.
  EXPECT_EQ(scope_role_of(syntax::C, "struct"), SCOPE_NONE);
  // The same kind name means nothing here in a language other than C and C++, for which the table
  // of kinds is empty.
  EXPECT_EQ(scope_role_of(syntax::JAVA, "local"), SCOPE_NONE);
}

}  // namespace

}  // namespace molkdb
