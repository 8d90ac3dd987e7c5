// builder/update_test.cc: which recorded results an update takes over, and
// how their uses follow the names of the new tree.
#include "builder/update.h"

#include <gtest/gtest.h>

namespace molkdb {

namespace {

// Checks the two steps of an update on small results made by hand. The first test compares
// recorded stamps with those of the present files; the second gives names new numbers and follows
// the uses through them. The helpers differ in that `recorded` also fills in a scan and one tag,
// so a result taken over can be told from a bare one.
file_result result(const std::string& path, uint64_t size, int64_t mtime) {
  file_result r;
  r.path = path;
  r.stamp = {size, mtime, 0};
  return r;
}

file_result recorded(const std::string& path, uint64_t size, int64_t mtime) {
  file_result r = result(path, size, mtime);
  r.tagged = r.scanned = true;
  r.lines = 3;
  r.tags = {{"f", 1, 2, true, false}};
  return r;
}

TEST(TakeOver, OnlyFilesWithTheirRecordedStamp) {
  build_state last;
  // Both lists are in path order, as take_over needs. "/gone.c" sorts after "/e.c", so it is never
  // matched and goes when the list is cleared.
  last.files = {recorded("/a.c", 10, 100), recorded("/b.c", 10, 100),
                recorded("/c.c", 10, 100), recorded("/gone.c", 10, 100)};
  last.files[2].tagged = false;  // never read by ctags: nothing to take
  std::vector<file_result> now = {
      result("/a.c", 10, 100),   // unchanged
      result("/b.c", 10, 101),   // touched
      result("/c.c", 10, 100),   // unchanged, but not tagged then
      result("/d.c", 10, 100),   // new
      result("/e.c", 11, 100)};  // new
  EXPECT_EQ(take_over(&last, &now), 1u);
  const bool taken[] = {true, false, false, false, false};
  for (size_t i = 0; i < now.size(); ++i) {
    SCOPED_TRACE(now[i].path);
    EXPECT_EQ(now[i].tagged, taken[i]);
    // The tag shows that the whole recorded result was moved in, not just its flag.
    EXPECT_EQ(now[i].tags.size(), taken[i] ? 1u : 0u);
  }
  EXPECT_TRUE(last.files.empty());
}

TEST(RefitUses, RenumbersDropsAndMarksForANewScan) {
  known_names known;
  for (const char* n : {"kept", "new_name", "also_kept"}) {
    add_known_name(&known, n);
  }
  std::vector<std::string> last_names = {"also_kept", "gone", "kept"};
  file_result plain;  // uses also_kept, gone, kept
  plain.scanned = true;
  plain.uses = {{1, 0}, {2, 1}, {3, 2}};
  plain.words = {word_hash("also_kept"), word_hash("gone"), word_hash("kept")};
  std::sort(plain.words.begin(), plain.words.end());
  file_result mentions_new = plain;  // and has the identifier new_name
  mentions_new.words.push_back(word_hash("new_name"));
  std::sort(mentions_new.words.begin(), mentions_new.words.end());
  file_result unscanned;
  // Names "gone", which a scanned result would lose.
  unscanned.uses = {{9, 1}};
  std::vector<file_result> results = {plain, mentions_new, unscanned};
  EXPECT_EQ(refit_uses(last_names, known, &results), 1u);
  ASSERT_EQ(results[0].uses.size(), 2u);
  EXPECT_EQ(results[0].uses[0].line, 1u);
  EXPECT_EQ(known.names[results[0].uses[0].name], "also_kept");
  EXPECT_EQ(results[0].uses[1].line, 3u);
  EXPECT_EQ(known.names[results[0].uses[1].name], "kept");
  EXPECT_TRUE(results[0].scanned);
  EXPECT_FALSE(results[1].scanned) << "new_name must be looked for";
  EXPECT_TRUE(results[1].uses.empty());
  EXPECT_EQ(results[2].uses.size(), 1u) << "not scanned: left alone";
}

}  // namespace

}  // namespace molkdb
