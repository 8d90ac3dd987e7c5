// builder/reading/tree_results_test.cc: the known names of a tree's tags,
// found on one thread and on many.
#include "builder/reading/tree_results.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace molkdb {

namespace {

// Each name once per language group, in the order of its first tag, and
// found by its group and spelling; the same on any number of threads.
TEST(CollectNames, FirstTagsOrderTheNamesOnAnyThreads) {
  std::vector<file_result> results(40);
  std::vector<std::pair<uint8_t, std::string>> want;
  for (size_t f = 0; f < results.size(); ++f) {
    for (size_t k = 0; k < 30; ++k) {
      file_tag t;
      t.name = "n" + std::to_string((f * 7 + k * 13) % 500);
      t.group = static_cast<uint8_t>((f + k) % 3 == 0 ? 1 : 0);
      results[f].tags.push_back(t);
      if (std::find(want.begin(), want.end(), std::pair(t.group, t.name)) ==
          want.end()) {
        want.push_back({t.group, t.name});
      }
    }
  }
  for (unsigned jobs : {1u, 2u, 7u, 200u}) {
    SCOPED_TRACE(jobs);
    known_names k = collect_names(results, jobs);
    ASSERT_EQ(k.names.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(k.groups[i], want[i].first);
      EXPECT_EQ(k.names[i], want[i].second);
      EXPECT_EQ(find_known_name(k, want[i].first, want[i].second), i);
    }
    EXPECT_EQ(find_known_name(k, 0, "n500"), NO_NAME);
    EXPECT_EQ(find_known_name(k, 2, "n1"), NO_NAME);
  }
  EXPECT_TRUE(collect_names({}, 4).names.empty());
}

}  // namespace

}  // namespace molkdb
