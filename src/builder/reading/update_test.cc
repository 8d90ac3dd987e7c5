// builder/reading/update_test.cc: which recorded results an update takes over,
// and how their uses follow the names of the new tree.
#include "builder/reading/update.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "builder/reading/tokens.h"

namespace molkdb {

namespace {

const language* const C = find_language("C");
const language* const PYTHON = find_language("Python");
const language* const SQL = find_language("SQL");

file_result result(const std::string& path, uint64_t size, int64_t mtime,
                   const language* lang = C) {
  file_result r;
  r.path = path;
  r.stamp = {size, mtime, 0};
  r.lang = lang;
  return r;
}

file_result recorded(const std::string& path, uint64_t size, int64_t mtime) {
  file_result r = result(path, size, mtime);
  r.tagged = r.scanned = true;
  r.lines = 3;
  r.tags = {{{1, 2, true, false}, "f"}};
  return r;
}

// The files of the run in path order, and (-k) in the order of the
// arguments: the same files are taken.
TEST(TakeOver, OnlyFilesWithTheirRecordedStamp) {
  const std::vector<file_result> files = {
      result("/a.c", 10, 100),           // unchanged
      result("/b.c", 10, 101),           // touched
      result("/c.c", 10, 100),           // unchanged, but not tagged then
      result("/d.c", 10, 100),           // new
      result("/e.c", 11, 100),           // new
      result("/run", 10, 100, PYTHON)};  // now read as another language
  const bool taken[] = {true, false, false, false, false, false};
  for (const std::vector<size_t>& order :
       {std::vector<size_t>{0, 1, 2, 3, 4, 5},
        std::vector<size_t>{4, 2, 5, 0, 3, 1}}) {
    SCOPED_TRACE(order[0] == 0 ? "by path" : "in another order");
    build_state last;
    last.files = {recorded("/a.c", 10, 100), recorded("/b.c", 10, 100),
                  recorded("/c.c", 10, 100), recorded("/gone.c", 10, 100),
                  recorded("/run", 10, 100)};
    last.files[2].tagged = false;  // never read by ctags: nothing to take
    std::vector<file_result> now;
    for (size_t i : order) {
      now.push_back(files[i]);
    }
    EXPECT_EQ(take_over(&last, &now), 1u);
    for (size_t k = 0; k < now.size(); ++k) {
      SCOPED_TRACE(now[k].path);
      EXPECT_EQ(now[k].path, files[order[k]].path);
      EXPECT_EQ(now[k].tagged, taken[order[k]]);
      EXPECT_EQ(now[k].tags.size(), taken[order[k]] ? 1u : 0u);
    }
    EXPECT_TRUE(last.files.empty());
  }
}

TEST(RefitUses, RenumbersDropsAndMarksForANewScan) {
  known_names known;
  for (const char* n : {"kept", "new_name", "also_kept"}) {
    add_known_name(&known, 0, n);
  }
  build_state last;
  last.names = {"also_kept", "gone", "kept"};
  last.groups = {0, 0, 0};
  file_result plain = result("/plain.c", 1, 1);  // uses also_kept, gone, kept
  plain.scanned = true;
  plain.uses = {{1, 0, PLACE_CODE}, {2, 1, PLACE_CODE}, {3, 2, PLACE_MEMBER}};
  plain.words = {word_hash("also_kept"), word_hash("gone"), word_hash("kept")};
  std::sort(plain.words.begin(), plain.words.end());
  file_result mentions_new = plain;  // and has the identifier new_name
  mentions_new.words.push_back(word_hash("new_name"));
  std::sort(mentions_new.words.begin(), mentions_new.words.end());
  file_result unscanned = result("/unscanned.c", 1, 1);
  unscanned.uses = {{9, 1}};
  std::vector<file_result> results = {plain, mentions_new, unscanned};
  EXPECT_EQ(refit_uses(last, known, &results), 1u);
  ASSERT_EQ(results[0].uses.size(), 2u);
  EXPECT_EQ(results[0].uses[0].line, 1u);
  EXPECT_EQ(known.names[results[0].uses[0].name], "also_kept");
  EXPECT_EQ(results[0].uses[1].line, 3u);
  EXPECT_EQ(known.names[results[0].uses[1].name], "kept");
  EXPECT_EQ(results[0].uses[1].place, PLACE_MEMBER);
  EXPECT_TRUE(results[0].scanned);
  EXPECT_FALSE(results[1].scanned) << "new_name must be looked for";
  EXPECT_TRUE(results[1].uses.empty());
  EXPECT_EQ(results[2].uses.size(), 1u) << "not scanned: left alone";
}

// With names kept waiting (those that macros make are known later), a
// use of a missing name stays in its place until the names are settled:
// then it names the name if it is known by now, and is dropped if not.
TEST(RefitUses, UsesOfMissingNamesWaitForThem) {
  known_names known;
  add_known_name(&known, 0, "kept");
  build_state last;
  last.names = {"made_later", "kept", "gone"};
  last.groups = {0, 0, 0};
  file_result r = result("/r.c", 1, 1);
  r.scanned = true;
  r.uses = {{1, 0, PLACE_CODE}, {2, 1, PLACE_CODE}, {3, 2, PLACE_CODE}};
  std::vector<file_result> results = {r};
  pending_names pending;
  bool same = true;
  EXPECT_EQ(refit_uses(last, known, &results, &same, &pending), 0u);
  EXPECT_FALSE(same);
  EXPECT_EQ(pending.names, (std::vector<std::string>{"made_later", "gone"}));
  ASSERT_EQ(results[0].uses.size(), 3u);
  add_known_name(&known, 0, "made_later");  // as the macros make it
  EXPECT_FALSE(settle_pending(pending, known, &results)) << "gone is gone";
  ASSERT_EQ(results[0].uses.size(), 2u);
  EXPECT_EQ(results[0].uses[0].line, 1u);
  EXPECT_EQ(known.names[results[0].uses[0].name], "made_later");
  EXPECT_EQ(known.names[results[0].uses[1].name], "kept");
  pending.names.pop_back();  // without "gone", all are found
  pending.groups.pop_back();
  results = {r};
  results[0].uses.resize(1);
  results[0].uses[0].name = PENDING_USE;
  EXPECT_TRUE(settle_pending(pending, known, &results));
  EXPECT_EQ(known.names[results[0].uses[0].name], "made_later");
}

// The names of the last build in another order are the same names (the
// uses follow them to their new numbers); as many names, one of them
// another or of another group, are not.
TEST(RefitUses, SameNamesInAnyOrder) {
  build_state last;
  last.names = {"alpha", "beta", "gamma"};
  last.groups = {0, 0, 0};
  const struct {
    const char* what;
    std::vector<std::pair<uint8_t, const char*>> known;
    bool same;
  } cases[] = {
      {"in the same order", {{0, "alpha"}, {0, "beta"}, {0, "gamma"}}, true},
      {"in another order", {{0, "gamma"}, {0, "alpha"}, {0, "beta"}}, true},
      {"one other name", {{0, "gamma"}, {0, "alpha"}, {0, "delta"}}, false},
      {"one of another group",
       {{0, "gamma"}, {0, "alpha"}, {PYTHON->group, "beta"}},
       false},
      {"one fewer", {{0, "gamma"}, {0, "alpha"}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    known_names known;
    for (const auto& [group, name] : c.known) {
      add_known_name(&known, group, name);
    }
    file_result r = result("/uses.c", 1, 1);
    r.scanned = true;
    r.uses = {{1, 0, PLACE_CODE}, {2, 2, PLACE_CODE}};  // alpha, gamma
    std::vector<file_result> results = {r};
    bool same = !c.same;
    refit_uses(last, known, &results, &same);
    EXPECT_EQ(same, c.same);
    if (c.same) {
      ASSERT_EQ(results[0].uses.size(), 2u);
      EXPECT_EQ(known.names[results[0].uses[0].name], "alpha");
      EXPECT_EQ(known.names[results[0].uses[1].name], "gamma");
    }
  }
}

// A name is new to the files of its own language group only; in a language
// of any letter case, a word is scanned again when its capitals name
// another name than before (here "Total" named total, which is gone, and
// now names TOTAL, which was there).
TEST(RefitUses, NamesOfALanguageGroupAndOfAnyLetterCase) {
  build_state last;
  last.names = {"area", "total", "TOTAL", "count"};
  last.groups = {0, SQL->group, SQL->group, SQL->group};
  known_names known;
  add_known_name(&known, 0, "area");
  add_known_name(&known, PYTHON->group, "area");  // new, in Python
  add_known_name(&known, SQL->group, "TOTAL");
  add_known_name(&known, SQL->group, "count");
  auto scanned = [](const char* path, const language* lang,
                    std::vector<std::string> words) {
    file_result r = result(path, 1, 1, lang);
    r.scanned = true;
    for (const std::string& w : words) {
      r.words.push_back(word_hash(w, lang->any_case));
    }
    std::sort(r.words.begin(), r.words.end());
    return r;
  };
  const struct {
    const char* what;
    file_result r;
    bool again;
  } cases[] = {
      {"C: area is no new name here", scanned("/a.c", C, {"area"}), false},
      {"Python: area is new", scanned("/a.py", PYTHON, {"area"}), true},
      {"SQL: Total names TOTAL now", scanned("/a.sql", SQL, {"Total"}), true},
      {"SQL: COUNT names count still", scanned("/b.sql", SQL, {"COUNT"}),
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<file_result> results = {c.r};
    EXPECT_EQ(refit_uses(last, known, &results), c.again ? 1u : 0u);
    EXPECT_EQ(results[0].scanned, !c.again);
  }
}

}  // namespace

}  // namespace molkdb
