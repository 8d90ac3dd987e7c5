// builder/model/unexpanded_test.cc: which macros of small scans written by
// hand no code expands.
#include "builder/model/unexpanded.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "builder/reading/tokens.h"

namespace molkdb {

namespace {

// A #define with a body that runs from `line` to `end`, both included. `file` must be 0 or 1,
// since unexpanded_of builds a scan of two files, and a case lists its macros in file, then line
// order, as reach_of_macros expects of its items.
struct macro_def {
  uint32_t file;
  const char* name;
  uint32_t line, end;
};

// A use beyond the #define's own, which unexpanded_of adds by itself. `place` is written out just
// where it decides the result: PLACE_MEMBER does not expand a macro, PLACE_MACRO does.
struct name_at {
  uint32_t file;
  uint32_t line;
  const char* name;
  uint8_t place = PLACE_CODE;
};

// Equal spellings get one index, so a macro and its uses meet under the same number; a new name is
// appended.
uint32_t name_of(tree_scan* s, const std::string& n) {
  for (uint32_t i = 0; i < s->names.size(); ++i) {
    if (s->names[i] == n) {
      return i;
    }
  }
  s->names.push_back(n);
  return static_cast<uint32_t>(s->names.size() - 1);
}

// The names of the macros that reach_of_macros finds unexpanded, each
// followed by a blank, in item order. Each macro is an item, its name a
// use at its #define line (as the scan hands it on); `uses` are in file,
// then line order.
std::string unexpanded_of(const std::vector<macro_def>& macros,
                          const std::vector<name_at>& uses) {
  tree_scan s;
  s.files.resize(2);
  std::vector<uint32_t> item_tags;
  std::vector<name_use> all;
  for (const macro_def& m : macros) {
    tag_site t;
    t.line = m.line;
    t.end = m.end;
    t.body = true;
    t.macro = true;
    t.file = m.file;
    t.name = name_of(&s, m.name);
    item_tags.push_back(static_cast<uint32_t>(s.tags.size()));
    s.tags.push_back(t);
    all.push_back({{m.line, t.name, PLACE_MACRO}, m.file});
  }
  for (const name_at& u : uses) {
    all.push_back({{u.line, name_of(&s, u.name), u.place}, u.file});
  }
  // reach_of_macros takes each unbroken run of one file as that file's uses and moves forward
  // through its macros by line, so both keys matter. Stability keeps a #define's own use ahead of
  // a case's use of the same name on that line.
  std::stable_sort(
      all.begin(), all.end(), [](const name_use& x, const name_use& y) {
        return x.file != y.file ? x.file < y.file : x.line < y.line;
      });
  s.uses = all;
  macro_reach r = reach_of_macros(s, item_tags, 2);
  std::string out;
  for (size_t i = 0; i < item_tags.size(); ++i) {
    out += r.unexpanded[i] ? std::string(macros[i].name) + " " : "";
  }
  return out;
}

// In the case of any depth, A is named in file 1 outside every body, A's body names B and B's
// names C, so all three are expanded and nothing is listed. A macro with an empty body is not
// listed either, though nothing names it: its definition does not count as a use in the body, so
// its name is not watched.
TEST(ReachOfMacros, FindsTheMacrosThatNoCodeExpands) {
  const struct {
    const char* what;
    std::vector<macro_def> macros;
    std::vector<name_at> uses;
    const char* want;
  } cases[] = {
      {"named in code", {{0, "A", 1, 1}}, {{0, 1, "f"}, {0, 5, "A"}}, ""},
      {"named by nothing", {{0, "A", 1, 2}}, {{0, 2, "f"}}, "A "},
      {"a body without uses changes nothing", {{0, "A", 1, 1}}, {}, ""},
      {"named in another file",
       {{0, "A", 1, 1}},
       {{0, 1, "f"}, {1, 3, "A"}},
       ""},
      {"through the bodies of expanded macros, to any depth",
       {{0, "A", 1, 1}, {0, "B", 2, 2}, {0, "C", 3, 3}},
       {{0, 1, "B"}, {0, 2, "C"}, {0, 3, "f"}, {1, 1, "A"}},
       ""},
      {"only in the body of a macro that nothing expands",
       {{0, "A", 1, 1}, {0, "B", 2, 2}},
       {{0, 1, "B"}, {0, 2, "f"}},
       "A B "},
      {"a cycle that nothing enters",
       {{0, "A", 1, 1}, {0, "B", 2, 2}},
       {{0, 1, "B"}, {0, 2, "A"}},
       "A B "},
      {"its own name in its body", {{0, "A", 1, 3}}, {{0, 2, "A"}}, "A "},
      {"a member of its name",
       {{0, "A", 1, 1}},
       {{0, 1, "f"}, {1, 4, "A", PLACE_MEMBER}},
       "A "},
      {"a test of its name",
       {{0, "A", 1, 1}},
       {{0, 1, "f"}, {1, 4, "A", PLACE_MACRO}},
       ""},
      {"two definitions of a name: either expanded with it",
       {{0, "A", 1, 1}, {1, "A", 1, 1}},
       {{0, 1, "f"}, {1, 1, "g"}, {1, 6, "A"}},
       ""},
      {"after the last body of its file",
       {{0, "A", 1, 1}},
       {{0, 1, "f"}, {0, 9, "A"}},
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(unexpanded_of(c.macros, c.uses), c.want);
  }
}

}  // namespace

}  // namespace molkdb
