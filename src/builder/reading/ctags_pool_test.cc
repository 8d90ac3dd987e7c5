// builder/reading/ctags_pool_test.cc: how the files are shared among the ctags
// children, and that every tag reaches its file whatever the share, with a
// stand-in for ctags that names each file's tags after the file.
#include "builder/reading/ctags_pool.h"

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
  EXPECT_EQ(share_count(0, 16), 0u);
  EXPECT_EQ(share_count(3, 16), 1u) << "one start of ctags for a few files";
  EXPECT_EQ(share_count(100, 15), 12u);
  EXPECT_EQ(share_count(10000, 1), 8u);
  EXPECT_EQ(share_count(10000, 4), 16u);
}

ctags_tag tag(std::string name, std::string path, const char* kind,
              const char* language, uint32_t line, uint32_t end) {
  ctags_tag t;
  t.name = std::move(name);
  t.path = std::move(path);
  t.kind = kind;
  t.language = language;
  t.line = line;
  t.end = end;
  t.has_end = end != 0;
  return t;
}

// A ctags that gives each file tags out of line order: a function on line
// 9, a static prototype on 2, a macro on 4, a Python method without an end
// (qualified as ctags has it) on 6; then tags that make no item (a
// variable, which --kinds leaves out, a name that is no identifier, a
// language molkdb does not read). For a file named "lost..." it gives a tag
// of a file it was not asked about, as a ctags would that changed a name.
bool stand_in(const std::vector<std::string>& paths,
              const std::function<void(const ctags_tag&)>& on_tag,
              std::string* error) {
  for (const std::string& p : paths) {
    if (p.find("bad") != std::string::npos) {
      *error = "cannot read " + p;
      return false;
    }
    std::string name = p.substr(p.rfind('/') + 2, 3);
    on_tag(tag("late_" + name, p, "function", "C", 9, 12));
    ctags_tag early = tag("early_" + name, p, "prototype", "C", 2, 2);
    early.file_local = true;
    on_tag(early);
    on_tag(tag("MAX_" + name, p, "macro", "C", 4, 4));
    ctags_tag method = tag("Shape.area_" + name, p, "member", "Python", 6, 0);
    method.scope_kind = "class";
    on_tag(method);
    on_tag(tag("var_" + name, p, "variable", "C", 3, 3));
    on_tag(tag("operator+", p, "function", "C++", 5, 5));
    on_tag(tag("para_" + name, p, "section", "Markdown", 1, 1));
    if (p.find("lost") != std::string::npos) {
      on_tag(tag("stray", "/src/lat\xe9.c", "function", "C", 1, 1));
    }
  }
  return true;
}

TEST(TagFiles, EveryTagReachesItsFileSortedByLine) {
  std::vector<file_result> files = files_of_sizes(std::vector<uint64_t>(40, 5));
  files[3].tagged = true;
  size_t last_done = 0, last_bodies = 0;
  std::string error;
  ASSERT_TRUE(tag_files(
      stand_in, default_kinds(), 4, &files,
      [&](size_t done, size_t bodies) {
        last_done = done;
        last_bodies = bodies;
      },
      &error))
      << error;
  EXPECT_EQ(last_done, 39u);
  EXPECT_EQ(last_bodies, 39u * 3) << "the prototypes have no body";
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i].path);
    EXPECT_TRUE(files[i].tagged);
    if (i == 3) {
      EXPECT_TRUE(files[i].tags.empty());
      continue;
    }
    std::string n = std::to_string(100 + i);
    std::string got;
    for (const file_tag& t : files[i].tags) {
      got += t.name + ":" + std::to_string(t.line) + "-" +
             std::to_string(t.end) + (t.body ? "b" : "") +
             (t.file_local ? "s" : "") + (t.member ? "m" : "") +
             (t.macro ? "d" : "") + "/" + std::to_string(t.group) + " ";
    }
    // The method ends where the next definition begins.
    EXPECT_EQ(got, "early_" + n + ":2-2s/0 MAX_" + n + ":4-4bd/0 area_" + n +
                       ":6-8bm/7 late_" + n + ":9-12b/0 ");
  }
}

TEST(TagFiles, AFailingChildStopsTheRun) {
  std::vector<file_result> files = files_of_sizes(std::vector<uint64_t>(20, 5));
  files[7].path = "/src/bad7.c";
  files[15].path = "/src/bad15.c";
  std::string error;
  EXPECT_FALSE(tag_files(
      stand_in, default_kinds(), 1, &files, [](size_t, size_t) {}, &error));
  EXPECT_NE(error.find("cannot read /src/bad"), std::string::npos) << error;
}

// A tag that no file of its share takes was dropped without a word, and the
// file it belonged to lost its definitions.
TEST(TagFiles, ATagOfNoFileStopsTheRunNamingIt) {
  std::vector<file_result> files = files_of_sizes(std::vector<uint64_t>(20, 5));
  files[11].path = "/src/lost11.c";
  std::string error;
  EXPECT_FALSE(tag_files(
      stand_in, default_kinds(), 2, &files, [](size_t, size_t) {}, &error));
  EXPECT_EQ(error,
            "cannot place the tags that ctags gave for /src/lat\xe9.c: it was "
            "handed no file of that name");
}

}  // namespace

}  // namespace molkdb
