// platform/host_folder_win_test.cc: host paths on Windows, run under wine:
// lexical forms below drive roots and shares, letter case ignored in
// comparisons, host names shown from the current folder, paths spelled as
// the file system spells them, the folders above the current one, and one
// file under two names.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/platform_testutil.h"

namespace {

// The current folder changed for one test, put back after it.
struct cwd_guard {
  std::string saved;
  explicit cwd_guard(const std::string& to) {
    char buf[MAX_PATH + 1];
    DWORD n = GetCurrentDirectoryA(sizeof buf, buf);
    // On success GetCurrentDirectoryA returns the length without the terminator; for a buffer that
    // is too small it returns the size needed, and 0 on failure. Only a length up to MAX_PATH
    // therefore means that `buf` holds a name; otherwise the drive root is used.
    saved = n > 0 && n <= MAX_PATH ? buf : "C:\\";
    EXPECT_NE(SetCurrentDirectoryA(to.c_str()), 0) << to;
  }
  // The guard is declared after `project` in the tests and so is destroyed first. This matters on
  // Windows, where a folder that is the current one of a process can't be removed.
  ~cwd_guard() { EXPECT_NE(SetCurrentDirectoryA(saved.c_str()), 0); }
};

// A temp folder with proj\src\Main.c; `root` is its name in lexical form.
struct project {
  temp_dir dir;
  std::string root;
  std::string proj;
  project() {
    // The expected values are made by appending to `root`, so it must already have backslashes and
    // no trailing separator, as the functions under test return their paths.
    root = host_path_absolute(dir.path, "C:\\");
    proj = root + "\\proj";
    make_dir(proj);
    make_dir(proj + "\\src");
    write_file(proj + "\\src\\Main.c", "x");
  }
};

std::string upper(std::string s) {
  for (char& c : s) {
    // Only ASCII letters change, the same range that the comparison of paths ignores case in.
    c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return s;
}

}  // namespace

TEST(HostPathAbsolute, DrivesSharesAndTheRootOfTheDrive) {
  // clang-format off
  const struct {
    const char* path;
    const char* folder;
    const char* want;
  } cases[] = {
      {"src\\main.c", "C:\\p", "C:\\p\\src\\main.c"},
      {"./src/x/../main.c", "C:\\p", "C:\\p\\src\\main.c"},
      {"..\\..\\..\\x", "C:\\p", "C:\\x"},
      {"", "C:\\p\\", "C:\\p"},
      {".", "C:\\p", "C:\\p"},
      {"D:\\a\\\\b\\", "C:\\p", "D:\\a\\b"},
      {"d:/a/b", "C:\\p", "d:\\a\\b"},
      {"\\a", "C:\\p\\q", "C:\\a"},
      {"C:x", "c:\\p", "c:\\p\\x"},
      {"D:x", "C:\\p", "D:\\x"},
      {"C:\\", "D:\\p", "C:\\"},
      {"..", "C:\\", "C:\\"},
      {"\\\\srv\\share\\a\\..\\b", "C:\\p", "\\\\srv\\share\\b"},
      {"//srv/share", "C:\\p", "\\\\srv\\share\\"},
      {"x", "\\\\srv\\share\\d", "\\\\srv\\share\\d\\x"},
      {"..\\..", "\\\\srv\\share\\d", "\\\\srv\\share\\"},
      {"\\x", "\\\\srv\\share\\d", "\\\\srv\\share\\x"},
      {"a b\\c", "C:\\p q", "C:\\p q\\a b\\c"},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " in " + c.folder);
    // "C:x" in "c:\p" is relative to the folder's own drive, so the folder's root and components
    // are used and the result keeps its small "c:". "D:x" names another drive, whose current
    // folder isn't known, so it starts at that drive's root. In a share, ".." stops below
    // "\\srv\share\", which is a root like "C:\".
    EXPECT_EQ(host_path_absolute(c.path, c.folder), c.want);
  }
}

TEST(HostPathIsAbsolute, OnlyADriveWithItsRootOrAShare) {
  const struct {
    const char* path;
    bool want;
  } cases[] = {
      {"C:\\x", true},    {"c:/x", true}, {"C:\\", true}, {"\\\\srv\\sh", true},
      {"//srv/sh", true}, {"C:x", false}, {"\\x", false}, {"/tmp/x", false},
      {"x\\y", false},    {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // "C:x" and "\x" are not absolute although they begin with a drive or a separator: the first
    // still depends on a current folder, the second on the current drive.
    EXPECT_EQ(host_path_is_absolute(c.path), c.want);
  }
}

TEST(HostPathBelow, ComponentsAndLetterCase) {
  // clang-format off
  const struct {
    const char* path;
    const char* folder;
    const char* want;  // null: not below
  } cases[] = {
      {"C:\\p\\src\\a.c", "C:\\p", "src\\a.c"},
      {"c:\\P\\Src\\a.c", "C:\\p", "Src\\a.c"},
      {"C:\\p", "c:\\P", "."},
      {"C:\\pq\\a.c", "C:\\p", nullptr},
      {"C:\\p", "C:\\p\\q", nullptr},
      {"C:\\a", "C:\\", "a"},
      {"C:\\", "C:\\", "."},
      {"D:\\p\\a.c", "C:\\p", nullptr},
      {"\\\\srv\\share\\a", "\\\\SRV\\share\\", "a"},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " below " + c.folder);
    std::string rel = "untouched";
    // Case is ignored for the comparison only: "c:\P\Src\a.c" is below "C:\p", and the rest keeps
    // the path's own spelling, "Src\a.c". The share case has a folder that already ends in a
    // separator, so no second one may be added to the prefix.
    EXPECT_EQ(host_path_below(c.path, c.folder, &rel), c.want != nullptr);
    EXPECT_EQ(rel, c.want != nullptr ? c.want : "untouched");
  }
}

TEST(HostCurrentFolders, OneNameInLexicalForm) {
  project p;
  // The folder is entered by a roundabout name, and the one name expected back has the ".."
  // resolved.
  cwd_guard in(p.proj + "\\src\\..");
  EXPECT_EQ(host_current_folders(), std::vector<std::string>{p.proj});
}

TEST(HostShownName, RelativeInsideWithBackslashesAbsoluteOutside) {
  project p;
  cwd_guard in(p.proj);
  // clang-format off
  const struct {
    const char* name;
    std::string host;
    std::string want;
  } cases[] = {
      {"inside", p.proj + "\\src\\Main.c", "src\\Main.c"},
      {"inside, in other letter case", upper(p.proj) + "\\SRC\\MAIN.C",
       "SRC\\MAIN.C"},
      {"written with slashes", p.proj + "/src/Main.c", "src\\Main.c"},
      {"a file that does not exist", p.proj + "\\src\\GONE.C", "src\\GONE.C"},
      {"outside", p.root + "\\other\\x.c", p.root + "\\other\\x.c"},
      {"another drive", "Q:\\SRC\\X.C", "Q:\\SRC\\X.C"},
      {"the folder itself", p.proj, "."},
      {"a trailing separator stays", p.proj + "\\src\\", "src\\"},
      {"lexical form", p.proj + "\\\\src\\.\\x\\..\\Main.c", "src\\Main.c"},
      {"a relative host name", "src\\..\\src\\Main.c", "src\\Main.c"},
      {"a relative name outside", "..\\other", p.root + "\\other"},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Nothing here asks the disk for the spelling: "SRC\MAIN.C" stays in capitals, and a file that
    // doesn't exist is shown like any other. A path on drive Q: shares no prefix with the current
    // folder and so stays absolute.
    EXPECT_EQ(host_shown_name(c.host), c.want);
  }
}

TEST(HostPathOnDisk, LetterCaseAsTheFileSystemHasIt) {
  project p;
  // clang-format off
  const struct {
    std::string path;
    std::string folder;
    std::string want;
  } cases[] = {
      {"src\\Main.c", p.proj, p.proj + "\\src\\Main.c"},
      {"SRC\\MAIN.C", p.proj, p.proj + "\\src\\Main.c"},
      {"./Src/../src/main.C", p.proj, p.proj + "\\src\\Main.c"},
      {upper(p.proj) + "\\SRC\\main.c", "C:\\", p.proj + "\\src\\Main.c"},
      {"src\\None.c", p.proj, p.proj + "\\src\\None.c"},
      {"NO\\Main.c", p.proj, p.proj + "\\NO\\Main.c"},
      {"src\\M*.c", p.proj, p.proj + "\\src\\M*.c"},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // Each component is looked up in the folder found so far, so "SRC" becomes "src" before
    // "MAIN.C" is searched in it. The first one without an entry ends the search and it and the
    // rest stay as written, as in "NO\Main.c". "M*.c" must not be taken as a pattern, or it would
    // come back as "Main.c".
    EXPECT_EQ(host_path_on_disk(c.path, c.folder), c.want);
  }
}

// Every folder above is read: Windows says through access control lists
// who may write where.
TEST(ParentFolders, EachFolderUpToTheDriveRootAllTrusted) {
  project p;
  cwd_guard in(p.proj + "\\src");
  std::vector<parent_folder> parents = parent_folders();
  // The current folder is proj\src, so at least `proj` and `root` lie above it; the indexing below
  // relies on that, hence ASSERT and not EXPECT.
  ASSERT_GE(parents.size(), 2u);
  EXPECT_EQ(parents[0].relative, "..\\");
  EXPECT_EQ(parents[0].name, p.proj);
  EXPECT_EQ(parents[1].relative, "..\\..\\");
  EXPECT_EQ(parents[1].name, p.root);
  // The first three characters of `root` are the drive's root, such as "C:\", where the walk has
  // to end.
  EXPECT_EQ(parents.back().name, p.root.substr(0, 3)) << "the drive's root";
  for (const parent_folder& f : parents) {
    SCOPED_TRACE(f.name);
    EXPECT_EQ(f.trust, FOLDER_TRUSTED);
    // The two fields of an entry must name one folder: "..\..\" taken from proj\src gives `root`.
    EXPECT_EQ(host_path_absolute(f.relative, p.proj + "\\src"), f.name);
  }
}

TEST(HostSameFile, OneFileUnderTwoNames) {
  project p;
  const std::string main_c = p.proj + "\\src\\Main.c";
  ASSERT_TRUE(write_file(p.proj + "\\src\\other.c", "y"));
  // A hard link is a second name that no comparison of text could match, so the test shows that
  // the file's identity is compared.
  ASSERT_NE(
      CreateHardLinkA((p.proj + "\\linked.c").c_str(), main_c.c_str(), nullptr),
      0);
  EXPECT_TRUE(host_same_file(main_c, main_c));
  EXPECT_TRUE(host_same_file(main_c, upper(p.proj) + "/SRC/MAIN.C"));
  EXPECT_TRUE(host_same_file(main_c, p.proj + "\\linked.c"));
  EXPECT_FALSE(host_same_file(main_c, p.proj + "\\src\\other.c"));
  EXPECT_FALSE(host_same_file(main_c, p.proj + "\\src\\none.c"));
  // Neither file can be opened, and two unknown identities don't count as equal even under one
  // name.
  EXPECT_FALSE(host_same_file(p.proj + "\\none", p.proj + "\\none"));
  EXPECT_TRUE(host_file_exists(main_c.c_str()));
  // A folder counts as existing too, not just a regular file.
  EXPECT_TRUE(host_file_exists(p.proj.c_str()));
  EXPECT_FALSE(host_file_exists((p.proj + "\\none").c_str()));
}
