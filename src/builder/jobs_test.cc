// builder/jobs_test.cc: the shared work reaches every piece once, whatever
// the number of threads, and a tree is walked whole or stopped.
#include "builder/jobs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace molkdb {

namespace {

TEST(RunShared, EveryPieceOnceOnAnyNumberOfThreads) {
  // 0 must behave as one thread, and 16 is more than some of the counts have pieces.
  for (unsigned threads : {0u, 1u, 3u, 16u}) {
    for (size_t count : {size_t{0}, size_t{1}, size_t{5}, size_t{1000}}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, " +
                   std::to_string(count) + " pieces");
      std::vector<std::atomic<int>> seen(count);
      std::atomic<unsigned> highest_thread{0};
      size_t ticks = 0;
      run_shared(
          threads, count,
          [&](size_t i, unsigned t) {
            ++seen[i];
            unsigned h = highest_thread.load();
            // A failed exchange loads the current value into `h`, so the loop ends once `t` is
            // stored or another thread has stored one at least as high.
            while (t > h && !highest_thread.compare_exchange_weak(h, t)) {
            }
          },
          [&] { ++ticks; });
      for (size_t i = 0; i < count; ++i) {
        EXPECT_EQ(seen[i].load(), 1) << i;
      }
      EXPECT_LT(highest_thread.load(), threads < 1 ? 1 : threads);
      // This holds for a count of 0 too, where no thread starts.
      EXPECT_GE(ticks, 1u) << "once at the end at least";
    }
  }
}

TEST(RunTree, VisitsEveryNodeOnceOrStops) {
  // Node "n" has the children n0 and n1 down to a depth of 8.
  for (unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    std::mutex m;
    std::vector<std::string> seen;
    auto work = [&](const std::string& item, unsigned,
                    std::vector<std::string>* more) {
      {
        std::lock_guard<std::mutex> lock(m);
        seen.push_back(item);
      }
      // "n" with 8 digits has 9 characters and is a leaf, so the tree has 1 + 2 + 4 + ... + 256 =
      // 511 nodes.
      if (item.size() < 9) {
        more->push_back(item + "0");
        more->push_back(item + "1");
      }
      return true;
    };
    EXPECT_TRUE(run_tree(threads, {"n"}, work));
    EXPECT_EQ(seen.size(), 511u);
    std::sort(seen.begin(), seen.end());
    // On the sorted list unique returns the end only if no node was visited twice.
    EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
    seen.clear();
    auto failing = [&](const std::string& item, unsigned t,
                       std::vector<std::string>* more) {
      // The node is recorded before it fails, and its children are still appended but not handed
      // out.
      return work(item, t, more) && item != "n01";
    };
    EXPECT_FALSE(run_tree(threads, {"n"}, failing));
    // One thread takes the newest item first: n, the 255 nodes from n1 down, n0 and then n01,
    // which makes 258 visits.
    EXPECT_LT(seen.size(), 511u);
  }
}

TEST(JobsDefault, AtLeastOne) { EXPECT_GE(jobs_default(), 1u); }

}  // namespace

}  // namespace molkdb
