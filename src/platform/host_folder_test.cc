// platform/host_folder_test.cc: lexical host paths, the names of the
// current folder, host names shown from the current folder, and paths
// spelled as the file system spells them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/platform_testutil.h"

namespace {

// The current folder changed for one test, put back after it.
struct cwd_guard {
  std::string saved;
  explicit cwd_guard(const std::string& to) {
    char buf[4096];
    // If the current folder can't be read, the root stands in, so the destructor still has a
    // folder to change to.
    saved = getcwd(buf, sizeof buf) != nullptr ? buf : "/";
    EXPECT_EQ(chdir(to.c_str()), 0) << to;
  }
  // Tests declare the guard after their `project`, so it is destroyed first and the process has
  // left the temp folder before temp_dir goes.
  ~cwd_guard() { EXPECT_EQ(chdir(saved.c_str()), 0); }
};

// A temp folder whose name holds no symbolic link, with `proj/src/Main.c`
// and a link `link` to `proj`.
struct project {
  temp_dir dir;
  std::string root;  // the physical name of dir
  std::string proj;
  std::string link;
  project() {
    char buf[4096];
    // getcwd reports names with links resolved, and the tests compare its results with `root` and
    // `proj`. Without realpath they would fail wherever the temp folder itself is reached through
    // a link.
    root = realpath(dir.path.c_str(), buf) != nullptr ? buf : dir.path;
    proj = root + "/proj";
    link = root + "/link";
    make_dir(proj);
    make_dir(proj + "/src");
    write_file(proj + "/src/Main.c", "x");
    // The link gives the same folder a second name, which the tests of PWD and of host_same_file
    // need.
    EXPECT_EQ(symlink(proj.c_str(), link.c_str()), 0);
  }
};

}  // namespace

TEST(HostPathAbsolute, LexicalForm) {
  // clang-format off
  const struct {
    const char* path;
    const char* folder;
    const char* want;
  } cases[] = {
      {"src/main.c", "/p", "/p/src/main.c"},
      {"./src/./x/../main.c", "/p", "/p/src/main.c"},
      {"../x", "/p/q", "/p/x"},
      {"../../../x", "/p", "/x"},
      {"", "/p/", "/p"},
      {".", "/p", "/p"},
      {"/a//b/", "/p", "/a/b"},
      {"/../a", "/p", "/a"},
      {"/", "/p", "/"},
      {"..", "/", "/"},
      {"a b/c", "//p//q/", "/p/q/a b/c"},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " in " + c.folder);
    // In the case "../../../x" in "/p", the first ".." removes "p", the other two find nothing to
    // remove, and "/x" remains.
    EXPECT_EQ(host_path_absolute(c.path, c.folder), c.want);
  }
}

TEST(HostPathBelow, ComponentsNotCharacters) {
  // clang-format off
  const struct {
    const char* path;
    const char* folder;
    const char* want;  // null: not below
  } cases[] = {
      {"/p/src/a.c", "/p", "src/a.c"},
      {"/p", "/p", "."},
      {"/pq/a.c", "/p", nullptr},
      {"/p", "/p/q", nullptr},
      {"/a", "/", "a"},
      {"/", "/", "."},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " below " + c.folder);
    // The start value shows that a path which isn't below leaves the output as it was.
    std::string rel = "untouched";
    EXPECT_EQ(host_path_below(c.path, c.folder, &rel), c.want != nullptr);
    EXPECT_EQ(rel, c.want != nullptr ? c.want : "untouched");
  }
}

TEST(HostCurrentFolders, ShellNameFirstWhenItNamesTheFolder) {
  project p;
  cwd_guard in(p.proj);
  // clang-format off
  const struct {
    const char* name;
    std::string pwd;  // "-": unset
    std::vector<std::string> want;
  } cases[] = {
      {"no PWD", "-", {p.proj}},
      {"PWD the same name", p.proj + "/", {p.proj}},
      {"PWD through a link", p.link, {p.link, p.proj}},
      {"PWD of another folder", p.root, {p.proj}},
      {"a relative PWD", "proj", {p.proj}},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The guard lives for one pass, so each case sets PWD anew and none sees the value of the case
    // before it.
    env_guard pwd("PWD", c.pwd == "-" ? nullptr : c.pwd.c_str());
    // In the second case PWD has a trailing slash. Its lexical form equals the physical name, so
    // one name is expected and not two. In the last two cases PWD is refused and the physical name
    // alone remains.
    EXPECT_EQ(host_current_folders(), c.want);
  }
}

TEST(HostShownName, RelativeInsideAbsoluteOutside) {
  project p;
  cwd_guard in(p.proj);
  // clang-format off
  const struct {
    const char* name;
    std::string pwd;
    std::string host;
    std::string want;
  } cases[] = {
      {"inside", "-", p.proj + "/src/Main.c", "src/Main.c"},
      {"a file that does not exist", "-", p.proj + "/src/GONE.C", "src/GONE.C"},
      {"outside", "-", p.root + "/other/x.c", p.root + "/other/x.c"},
      {"the folder itself", "-", p.proj, "."},
      {"a trailing slash stays", "-", p.proj + "/src/", "src/"},
      {"lexical form", "-", p.proj + "//src/./x/../Main.c", "src/Main.c"},
      {"a relative host name", "-", "src/../src/Main.c", "src/Main.c"},
      {"a relative name outside", "-", "../other", p.root + "/other"},
      {"the link's name inside", p.link, p.link + "/src/Main.c", "src/Main.c"},
      {"the physical name inside", p.link, p.proj + "/src/Main.c", "src/Main.c"},
      {"outside shown from the shell's name", p.link, "../x.c", p.root + "/x.c"},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    env_guard pwd("PWD", c.pwd == "-" ? nullptr : c.pwd.c_str());
    // With PWD naming the link, both names of the folder are tried. A path through `proj` isn't
    // below `link`, fails the first comparison and is made relative by the second. For "../x.c"
    // neither matches, and the result is built from the first name: "/link" is removed and `root`
    // + "/x.c" remains.
    EXPECT_EQ(host_shown_name(c.host), c.want);
  }
}

TEST(HostSameFile, OneFileUnderTwoNames) {
  project p;
  ASSERT_TRUE(write_file(p.proj + "/src/other.c", "y"));
  const std::string main_c = p.proj + "/src/Main.c";
  // The two names differ as text and meet only through the link, so this needs the file system's
  // own identity of the file.
  EXPECT_TRUE(host_same_file(main_c, p.link + "/src/Main.c"));
  EXPECT_TRUE(host_same_file(main_c, main_c));
  EXPECT_FALSE(host_same_file(main_c, p.proj + "/src/other.c"));
  EXPECT_FALSE(host_same_file(main_c, p.proj + "/src/none.c"));
  // Equal names aren't enough: the file has to exist for the answer to be true.
  EXPECT_FALSE(host_same_file(p.proj + "/none", p.proj + "/none"));
}

TEST(HostPathOnDisk, CaseAsTheFileSystemHasIt) {
  project p;
  // clang-format off
  const struct {
    std::string path;
    std::string folder;
    std::string want;
  } cases[] = {
      {"src/Main.c", p.proj, p.proj + "/src/Main.c"},
      {"SRC/MAIN.C", p.proj, p.proj + "/src/Main.c"},
      {"./Src/../src/main.C", p.proj, p.proj + "/src/Main.c"},
      {p.proj + "/SRC/main.c", "/", p.proj + "/src/Main.c"},
      {"src/None.c", p.proj, p.proj + "/src/None.c"},
      {"NO/Main.c", p.proj, p.proj + "/NO/Main.c"},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // The last two cases hold a component that doesn't exist. It is expected back as it was
    // written, with no failure reported, and so is what follows it in "NO/Main.c".
    EXPECT_EQ(host_path_on_disk(c.path, c.folder), c.want);
  }
}

// Within the drives of a run, a DOS name is shown as host_shown_name shows
// its host name, though what the names of one DOS folder share is found
// once: a leaf that matches as it stands or folded (the first of two in
// byte order), folders that match nothing, the current folder itself and
// names above it, a drive mapped through a link or to a relative folder,
// and an unmapped drive.
TEST(HostShownNameOf, WithinTheRunsDrivesAsOneByOne) {
  project p;
  make_dir(p.proj + "/src/Lib");
  write_file(p.proj + "/src/Lib/Util.c", "x");
  write_file(p.proj + "/src/Lib/UTIL.c", "x");
  cwd_guard in(p.proj + "/src");
  const std::string drives = "C=" + p.proj + ";D=" + p.link + ";E=..;G=/";
  const char* const names[] = {
      "C:\\SRC\\MAIN.C",
      "C:\\src\\Main.c",
      "C:\\SRC\\LIB\\UTIL.C",
      "C:\\SRC\\LIB\\Util.c",
      "C:\\SRC\\GONE\\X.C",
      "C:\\SRC\\NONE.C",
      "C:\\SRC",
      "C:\\",
      "C:\\SRC\\",
      "C:\\SRC\\.\\MAIN.C",
      "C:\\SRC\\..\\SRC\\MAIN.C",
      "C:\\SRC\\LIB\\..",
      "C:/SRC/MAIN.C",
      "C:SRC\\MAIN.C",
      "D:\\SRC\\MAIN.C",
      "E:\\SRC\\LIB\\UTIL.C",
      "G:\\",
      "F:\\X.C",
  };
  for (const char* pwd : {"-", "link"}) {
    std::string link_pwd = p.link + "/src";
    env_guard shell("PWD",
                    std::string(pwd) == "-" ? nullptr : link_pwd.c_str());
    env_guard env("MOLKDRIVES", drives.c_str());
    // One by one, outside a run's drives: nothing is kept.
    std::vector<std::string> want;
    std::vector<bool> mapped;
    for (const char* name : names) {
      std::string host;
      mapped.push_back(host_name_of(name, &host));
      want.push_back(mapped.back() ? host_shown_name(host) : "");
    }
    host_drives_use(drive_map_parse(drives.c_str()));
    for (int pass = 0; pass < 2; ++pass) {  // the second from what was kept
      for (size_t i = 0; i < std::size(names); ++i) {
        SCOPED_TRACE(std::string(pwd) + " " + names[i]);
        std::string got;
        EXPECT_EQ(host_shown_name_of(names[i], &got), mapped[i]);
        EXPECT_EQ(got, want[i]);
      }
    }
    host_drives_end();
  }
}
