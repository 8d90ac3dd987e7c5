// builder/scan_test.cc: which files a folder search takes, on a tree with
// hidden folders, links and names of either case, read on one thread and
// on several.
#include "builder/scan.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace molkdb {

namespace {

namespace fs = std::filesystem;

struct temp_tree {
  fs::path root;
  temp_tree() {
    char tmpl[] = "/tmp/molkdb_scan_XXXXXX";
    root = mkdtemp(tmpl);
  }
  ~temp_tree() { fs::remove_all(root); }
  void file(const std::string& name) {
    fs::create_directories((root / name).parent_path());
    std::ofstream(root / name) << "int x;\n";
  }
};

TEST(CollectSources, TakesCSourcesPassesOverHiddenFoldersAndLinkedOnes) {
  temp_tree t;
  for (const char* f : {"a.c", "sub/B.H", "sub/deep/er/c.h", "notes.txt",
                        ".hidden/h.c", "sub/.dot.c", "x.cc", "other/o.c"}) {
    t.file(f);
  }
  fs::create_directory_symlink(t.root / "other", t.root / "linked");
  fs::create_symlink(t.root / "a.c", t.root / "sub/link.c");
  const std::string r = t.root.string();
  const std::vector<std::string> want = {
      r + "/a.c",     r + "/other/o.c",       r + "/sub/.dot.c",
      r + "/sub/B.H", r + "/sub/deep/er/c.h", r + "/sub/link.c"};
  for (unsigned jobs : {1u, 4u}) {
    SCOPED_TRACE(std::to_string(jobs) + " jobs");
    std::vector<std::string> got;
    std::string error;
    ASSERT_TRUE(collect_sources({r}, jobs, &got, &error)) << error;
    EXPECT_EQ(got, want);
  }
  // A file named on the command line is taken whatever its name, each file
  // once.
  std::vector<std::string> got;
  std::string error;
  ASSERT_TRUE(collect_sources({r + "/notes.txt", r + "/sub", r + "/sub/B.H"}, 2,
                              &got, &error))
      << error;
  EXPECT_EQ(got, (std::vector<std::string>{
                     r + "/notes.txt", r + "/sub/.dot.c", r + "/sub/B.H",
                     r + "/sub/deep/er/c.h", r + "/sub/link.c"}));
  EXPECT_FALSE(collect_sources({r + "/none"}, 1, &got, &error));
  EXPECT_EQ(error, "cannot find " + r + "/none");
}

}  // namespace

}  // namespace molkdb
