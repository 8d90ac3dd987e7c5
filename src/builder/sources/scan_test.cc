// builder/sources/scan_test.cc: which files a folder search takes, on a tree
// with hidden folders, links and names of either case, read on one thread and
// on several.
#include "builder/sources/scan.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string_view>

#include "platform/platform_testutil.h"

namespace molkdb {

namespace {

namespace fs = std::filesystem;

// Names ending in .c or .h, either case.
bool c_name(const char* name) {
  std::string_view n = name;
  return n.size() >= 3 && n[n.size() - 2] == '.' &&
         std::string_view("cChH").find(n.back()) != std::string_view::npos;
}

TEST(CollectSources, TakesWantedNamesPassesOverHiddenFoldersAndLinkedOnes) {
  temp_dir t;
  for (const char* f : {"a.c", "sub/B.H", "sub/deep/er/c.h", "notes.txt",
                        ".hidden/h.c", "sub/.dot.c", "x.cc", "other/o.c"}) {
    fs::create_directories(fs::path(t.at(f)).parent_path());
    ASSERT_TRUE(write_file(t.at(f), "int x;\n"));
  }
  fs::create_directory_symlink(t.at("other"), t.at("linked"));
  fs::create_symlink(t.at("a.c"), t.at("sub/link.c"));
  const std::string r = t.path;
  const std::vector<std::string> want = {
      r + "/a.c",     r + "/other/o.c",       r + "/sub/.dot.c",
      r + "/sub/B.H", r + "/sub/deep/er/c.h", r + "/sub/link.c"};
  for (unsigned jobs : {1u, 4u}) {
    SCOPED_TRACE(std::to_string(jobs) + " jobs");
    std::vector<std::string> got;
    std::string error;
    ASSERT_TRUE(
        collect_sources({r}, jobs, c_name, SOURCES_BY_PATH, &got, &error))
        << error;
    EXPECT_EQ(got, want);
  }
  // A file named on the command line is taken whatever its name, each file
  // once.
  std::vector<std::string> got;
  std::string error;
  ASSERT_TRUE(collect_sources({r + "/notes.txt", r + "/sub", r + "/sub/B.H"}, 2,
                              c_name, SOURCES_BY_PATH, &got, &error))
      << error;
  EXPECT_EQ(got, (std::vector<std::string>{
                     r + "/notes.txt", r + "/sub/.dot.c", r + "/sub/B.H",
                     r + "/sub/deep/er/c.h", r + "/sub/link.c"}));
  EXPECT_FALSE(
      collect_sources({r + "/none"}, 1, c_name, SOURCES_BY_PATH, &got, &error));
  EXPECT_EQ(error, "cannot find " + r + "/none");
}

// With -k the arguments keep their order: each one's files by path, a file
// that an earlier argument reached at its first place only; by path the
// same arguments give one sorted list.
TEST(CollectSources, InArgumentOrderEachFileAtItsFirstArgument) {
  temp_dir t;
  for (const char* f : {"a.c", "sub/b.c", "sub/a.c", "z/y.c", "z/x.c"}) {
    fs::create_directories(fs::path(t.at(f)).parent_path());
    ASSERT_TRUE(write_file(t.at(f), "int x;\n"));
  }
  const std::string r = t.path;
  const std::vector<std::string> args = {r + "/z", r + "/sub/b.c", r,
                                         r + "/sub"};
  const struct {
    source_order order;
    std::vector<std::string> want;
  } cases[] = {
      {SOURCES_BY_ARGUMENT,
       {r + "/z/x.c", r + "/z/y.c", r + "/sub/b.c", r + "/a.c",
        r + "/sub/a.c"}},
      {SOURCES_BY_PATH,
       {r + "/a.c", r + "/sub/a.c", r + "/sub/b.c", r + "/z/x.c",
        r + "/z/y.c"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.order == SOURCES_BY_PATH ? "by path" : "by argument");
    for (unsigned jobs : {1u, 3u}) {
      std::vector<std::string> got;
      std::string error;
      ASSERT_TRUE(collect_sources(args, jobs, c_name, c.order, &got, &error))
          << error;
      EXPECT_EQ(got, c.want);
    }
  }
}

}  // namespace

}  // namespace molkdb
