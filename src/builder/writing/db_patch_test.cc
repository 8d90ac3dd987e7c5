// builder/writing/db_patch_test.cc: the patched tables of a small tree are
// those written from its rows, and a patch that cannot be made is refused.
#include "builder/writing/db_patch.h"

#include <gtest/gtest.h>

#include "xref/call_marks.h"

namespace molkdb {

namespace {

// Two files: a.c defines alpha (item 0), b.c defines beta (item 1), whose
// body calls alpha at `refs` lines; b.c refers to alpha once more outside
// any function when `pseudo` is set.
xref_records two_files(const std::vector<uint32_t>& refs, bool pseudo,
                       uint32_t alpha_extra = 0) {
  xref_records t;
  t.ff = {{"", "A.C", "\\", "C", 1, 10, 3, 1, 0, 0},
          {"", "B.C", "\\", "C", 2, 20, 9, 1, 0, 0}};
  t.fd = {{1, 1, STATUS_BODY}, {2, 2, STATUS_BODY}};
  if (pseudo) {
    t.fd.push_back({2, 0, 0});
  }
  t.fs = {{"ALPHA", 1, STATUS_BODY, alpha_extra}, {"BETA", 2, STATUS_BODY, 0}};
  t.spelled = {"alpha", "beta"};
  t.kinds = {"function", "function"};
  t.roles = {'F', 'F'};
  for (uint32_t line : refs) {
    t.fe.push_back({2, 1, line});
    t.calls.push_back(CALL_MARK);
  }
  if (pseudo) {
    t.fe.push_back({3, 1, 9});
    t.calls.push_back(' ');
  }
  t.fs[0].mcnt += static_cast<uint32_t>(t.fe.size());
  t.ff[1].mcnt = static_cast<uint32_t>(t.fe.size());
  return t;
}

std::vector<std::string> images_of(const xref_records& t) {
  std::vector<std::string> v = table_images(t);
  v.push_back(spellings_image(t));
  v.push_back(call_marks_image(t));
  return v;
}

// b.c read again: beta at `line`, calling alpha at `refs`, and outside any
// function at line 9 when `pseudo` is set.
files_resolved b_read_again(uint32_t line, const std::vector<uint32_t>& refs,
                            bool pseudo) {
  files_resolved r;
  r.items = 2;
  r.all_files = 2;
  files_resolved::file& f = r.files.emplace_back();
  f.index = 1;
  f.first_item = 1;
  f.fd = {{2, line, STATUS_BODY}};
  for (uint32_t l : refs) {
    f.refs.push_back({l, 0, 1, CALL_MARK});
  }
  if (pseudo) {
    f.refs.push_back({9, 0, OUTSIDE_ITEMS, ' '});
  }
  f.ff = {"", "B.C", "\\", "C", 3, 25, 9, 1, 0, 0};
  f.ff.mcnt = static_cast<uint32_t>(f.refs.size());
  return r;
}

TEST(PatchTables, GivesTheTablesOfTheNewRows) {
  for (bool pseudo : {false, true}) {
    SCOPED_TRACE(pseudo ? "with a pseudo definition" : "without");
    std::vector<std::string> images;
    patched_counts counts;
    ASSERT_TRUE(patch_tables(images_of(two_files({3, 4}, pseudo)),
                             b_read_again(4, {5, 6, 7}, pseudo), 2, &images,
                             &counts));
    xref_records want = two_files({5, 6, 7}, pseudo);
    want.fd[1].line = 4;
    want.ff[1].ftime = 3;
    want.ff[1].size = 25;
    EXPECT_EQ(images, images_of(want));
    EXPECT_EQ(counts.references, want.fe.size());
    EXPECT_EQ(counts.definitions, want.fd.size());
  }
}

TEST(PatchTables, RefusesWhatItCannotPatch) {
  std::vector<std::string> old = images_of(two_files({3, 4}, false));
  const struct {
    const char* what;
    std::vector<std::string> old;
    files_resolved read;
  } cases[] = {
      {"a pseudo definition gained", old, b_read_again(2, {3}, true)},
      {"a pseudo definition lost", images_of(two_files({3}, true)),
       b_read_again(2, {3}, false)},
      {"another count of items", old,
       [] {
         files_resolved r = b_read_again(2, {3}, false);
         r.items = 3;
         return r;
       }()},
      {"another count of files", old,
       [] {
         files_resolved r = b_read_again(2, {3}, false);
         r.all_files = 3;
         return r;
       }()},
      {"an item named more often than MCNT holds",
       images_of(two_files({3, 4}, false, LINK_MAX - 2)),
       b_read_again(2, {3}, false)},
      {"a table cut short",
       {old[0], old[1], old[2].substr(1), old[3], old[4], old[5]},
       b_read_again(2, {3}, false)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> images = {"untouched"};
    patched_counts counts;
    EXPECT_FALSE(patch_tables(c.old, c.read, 2, &images, &counts));
    EXPECT_EQ(images, std::vector<std::string>{"untouched"});
  }
}

}  // namespace

}  // namespace molkdb
