// builder/ctags_pool_test.cc: how the files are shared among the ctags
// children, and that every tag reaches its file whatever the share, with a
// stand-in for ctags that names each file's tags after the file.
#include "builder/ctags_pool.h"

#include <gtest/gtest.h>

#include <mutex>

namespace molkdb {

namespace {

std::vector<file_result> files_of_sizes(const std::vector<uint64_t>& sizes) {
  std::vector<file_result> out;
  for (size_t i = 0; i < sizes.size(); ++i) {
    file_result r;
    r.path = "/src/f" + std::to_string(100 + i) + ".c";
    r.stamp.size = sizes[i];
    out.push_back(r);
  }
  return out;
}

TEST(ShareFiles, EvenBytesAndPathOrderWithinAShare) {
  std::vector<file_result> files =
      files_of_sizes({900, 100, 100, 100, 100, 500, 400, 10, 10});
  files[8].tagged = true;  // read before: not shared
  std::vector<std::vector<size_t>> shares = share_files(files, 3);
  ASSERT_EQ(shares.size(), 3u);
  std::vector<int> seen(files.size(), 0);
  for (const auto& s : shares) {
    uint64_t bytes = 0;
    for (size_t k = 0; k < s.size(); ++k) {
      ++seen[s[k]];
      bytes += files[s[k]].stamp.size;
      if (k > 0) {
        EXPECT_LT(s[k - 1], s[k]);
      }
    }
    EXPECT_GE(bytes, 600u);
    EXPECT_LE(bytes, 910u);
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 1, 1, 1, 1, 1, 1, 1, 0}));
  EXPECT_EQ(share_files(files, 50).size(), 8u) << "no share without a file";
  EXPECT_EQ(share_count(3, 16), 3u);
  EXPECT_EQ(share_count(10000, 1), 8u);
  EXPECT_EQ(share_count(10000, 4), 16u);
}

// A ctags that gives each file two tags on lines 9 and 2 (out of order),
// plus one of a file it was not asked about.
bool stand_in(const std::vector<std::string>& paths,
              const std::function<void(const ctags_tag&)>& on_tag,
              std::string* error) {
  for (const std::string& p : paths) {
    if (p.find("bad") != std::string::npos) {
      *error = "cannot read " + p;
      return false;
    }
    std::string name = p.substr(p.rfind('/') + 2, 3);
    on_tag({"late_" + name, p, 9, 12, true, false});
    on_tag({"early_" + name, p, 2, 2, false, true});
    on_tag({"stray", "/elsewhere.c", 1, 1, true, false});
  }
  return true;
}

TEST(TagFiles, EveryTagReachesItsFileSortedByLine) {
  std::vector<file_result> files = files_of_sizes(std::vector<uint64_t>(40, 5));
  files[3].tagged = true;
  size_t last_done = 0;
  std::string error;
  ASSERT_TRUE(tag_files(
      stand_in, 4, &files, [&](size_t done, size_t) { last_done = done; },
      &error))
      << error;
  EXPECT_EQ(last_done, 39u);
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i].path);
    EXPECT_TRUE(files[i].tagged);
    if (i == 3) {
      EXPECT_TRUE(files[i].tags.empty());
      continue;
    }
    ASSERT_EQ(files[i].tags.size(), 2u);
    std::string n = std::to_string(100 + i);
    EXPECT_EQ(files[i].tags[0].name, "early_" + n);
    EXPECT_TRUE(files[i].tags[0].file_local);
    EXPECT_EQ(files[i].tags[1].name, "late_" + n);
    EXPECT_EQ(files[i].tags[1].end, 12u);
  }
}

TEST(TagFiles, AFailingChildStopsTheRun) {
  std::vector<file_result> files = files_of_sizes(std::vector<uint64_t>(20, 5));
  files[7].path = "/src/bad7.c";
  files[15].path = "/src/bad15.c";
  std::string error;
  EXPECT_FALSE(tag_files(
      stand_in, 1, &files, [](size_t, size_t) {}, &error));
  EXPECT_NE(error.find("cannot read /src/bad"), std::string::npos) << error;
}

}  // namespace

}  // namespace molkdb
