// platform/host_path_test.cc: MOLKDRIVES, the split of DOS names and their
// lookup on the host with DOS's disregard for letter case.
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "platform/platform_testutil.h"

namespace {

// Table-driven checks of the way from drive mappings to a host file: the mapping text is parsed, a
// DOS name is split by it, its components are matched against directory entries, and the file
// found gives size and time. The parse and split tests work on text alone. The lookup tests build
// a dos_tree and put its path into MOLKDRIVES through an env_guard that must outlive the calls,
// since host_name_of reads the environment anew each time. The tree needs a host file system that
// tells SRC from src.
TEST(DriveMapParse, EntriesLettersAndMalformedParts) {
  const struct {
    const char* text;
    char letter;
    const char* want;  // "" for unmapped
  } cases[] = {
      {"C=/srv/dos/c;D=/mnt/d", 'C', "/srv/dos/c"},
      {"C=/srv/dos/c;D=/mnt/d", 'D', "/mnt/d"},
      {"C=/srv/dos/c;D=/mnt/d", 'E', ""},
      {"c=/lower", 'C', "/lower"},
      {"C=/first;c=/second", 'C', "/first"},
      {"bad;CC=/x;=/y;E=;F=/f", 'C', ""},
      {"bad;CC=/x;=/y;E=;F=/f", 'E', ""},
      {"bad;CC=/x;=/y;E=;F=/f", 'F', "/f"},
      {"G=/g;", 'G', "/g"},
      {";;H=/h;;", 'H', "/h"},
      {"I=a=b", 'I', "a=b"},
      {"J=/with blank ", 'J', "/with blank "},
      {" K=/k", 'K', ""},
      {"", 'A', ""},
      {nullptr, 'A', ""},
  };
  for (const auto& c : cases) {
    // A null text is replaced here because a std::string must not be built from a null pointer.
    SCOPED_TRACE(std::string(c.text != nullptr ? c.text : "(null)") + " " +
                 c.letter);
    drive_map drives = drive_map_parse(c.text);
    EXPECT_EQ(drives.dir[c.letter - 'A'], c.want);
  }
}

TEST(DriveMapParse, UnreadableEntriesAreNotedOnce) {
  const struct {
    const char* text;
    std::vector<std::string> want;
  } cases[] = {
      {"C=/c;D=/d", {}},
      {";;C=/c;", {}},
      {"C:/src", {"C:/src"}},
      {"bad;CC=/x;=/y;E=;F=/f", {"bad", "CC=/x", "=/y", "E="}},
      {" K=/k;1=/one;C=", {" K=/k", "1=/one", "C="}},
      {"C:/src;D=/d;C:/src", {"C:/src"}},
      {"C=/first;C=/second", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Whole vectors are compared, so order and repeats count: "C:/src" written twice must appear
    // once, and a second mapping for C must not appear.
    EXPECT_EQ(drive_map_parse(c.text).unreadable, c.want);
  }
}

TEST(DosNameSplit, DrivesEmptyDriveAndBackslashes) {
  drive_map drives = drive_map_parse("C=/srv/c;D=/d/");
  const struct {
    const char* dos;
    bool ok;
    const char* dir;
    const char* rest;
  } cases[] = {
      {"C:\\SRC\\MAIN.C", true, "/srv/c", "SRC/MAIN.C"},
      {"c:\\SRC\\MAIN.C", true, "/srv/c", "SRC/MAIN.C"},
      {"C:SRC\\MAIN.C", true, "/srv/c", "SRC/MAIN.C"},
      {"C:\\\\SRC\\MAIN.C", true, "/srv/c", "SRC/MAIN.C"},
      {"C:\\", true, "/srv/c", ""},
      {"D:\\X.C", true, "/d/", "X.C"},
      {"E:\\SRC\\MAIN.C", false, "", ""},
      {":\\SRC\\MAIN.C", true, "", "/SRC/MAIN.C"},
      {":MAIN.C", true, "", "MAIN.C"},
      {"SRC\\MAIN.C", true, "", "SRC/MAIN.C"},
      {"\\SRC\\MAIN.C", true, "", "/SRC/MAIN.C"},
      {"user defined name", true, "", "user defined name"},
      {"1:\\X", true, "", "1:/X"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dos);
    // The marker text shows whether a failed split wrote to its output.
    host_name_parts parts = {"untouched", "untouched"};
    ASSERT_EQ(dos_name_split(drives, c.dos, &parts), c.ok);
    if (c.ok) {
      EXPECT_EQ(parts.dir, c.dir);
      EXPECT_EQ(parts.rest, c.rest);
    } else {
      EXPECT_EQ(parts.dir, "untouched");
    }
  }
}

// A tree with names that differ only in case: c/SRC/MAIN.C, c/src/main.c
// and c/Lib/Util.c.
struct dos_tree {
  // Must stay declared before `c`: members are initialized in declaration order, and the
  // initializer of `c` calls dir.at.
  temp_dir dir;
  std::string c;
  dos_tree() : c(dir.at("c")) {
    make_dir(c);
    make_dir(c + "/SRC");
    make_dir(c + "/src");
    make_dir(c + "/Lib");
    write_file(c + "/SRC/MAIN.C", "upper");
    write_file(c + "/src/main.c", "lower");
    // These four bytes are the size that the file status test expects.
    write_file(c + "/Lib/Util.c", "util");
  }
};

TEST(HostNameOf, ComponentsMatchedAsDosWould) {
  dos_tree tree;
  env_guard drives("MOLKDRIVES", ("C=" + tree.c).c_str());
  const struct {
    const char* dos;
    const char* want;  // below the drive's directory
  } cases[] = {
      {"C:\\SRC\\MAIN.C", "/SRC/MAIN.C"},  // exact match preferred
      {"C:\\src\\main.c", "/src/main.c"},
      {"C:\\src\\MAIN.C", "/src/main.c"},  // exact dir, folded file
      {"C:\\Src\\Main.c", "/SRC/MAIN.C"},  // first of SRC, src in byte order
      {"C:\\LIB\\UTIL.C", "/Lib/Util.c"},
      {"C:\\lib\\util.c", "/Lib/Util.c"},
      {"C:\\NOPE\\Util.c", "/NOPE/Util.c"},  // kept once nothing matches
      {"C:\\LIB\\NONE.C", "/Lib/NONE.C"},
      {"C:\\", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dos);
    std::string host;
    ASSERT_TRUE(host_name_of(c.dos, &host));
    // For C:\Src\Main.c no entry Src exists, so find_folded takes SRC, as 'R' (0x52) sorts before
    // 'r' (0x72); Main.c is then sought in SRC only and becomes MAIN.C.
    EXPECT_EQ(host, tree.c + c.want);
  }
}

TEST(HostNameOf, NameWithoutDriveIsLookedUpAsItStands) {
  dos_tree tree;
  env_guard drives("MOLKDRIVES", nullptr);
  std::string host;
  // With no drive the split leaves `dir` empty, so the temporary directory's own path is matched
  // too; its components exist as spelled and stay unchanged, and only LIB and UTIL.C are folded.
  ASSERT_TRUE(host_name_of((tree.c + "\\LIB\\UTIL.C").c_str(), &host));
  EXPECT_EQ(host, tree.c + "/Lib/Util.c");
  ASSERT_TRUE(host_name_of((":" + tree.c + "\\lib\\util.c").c_str(), &host));
  EXPECT_EQ(host, tree.c + "/Lib/Util.c");
}

TEST(HostMatchComponents, JoinsDirectoryAndRestWithOneSlash) {
  const struct {
    const char* dir;
    const char* rest;
    const char* want;
  } cases[] = {
      {"/nonexistent/c", "SRC/MAIN.C", "/nonexistent/c/SRC/MAIN.C"},
      {"/nonexistent/c/", "SRC/MAIN.C", "/nonexistent/c/SRC/MAIN.C"},
      {"/nonexistent/c", "", "/nonexistent/c"},
      {"", "/nonexistent//X", "/nonexistent//X"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.dir) + " + " + c.rest);
    // The directories are meant not to exist, so no component matches and the text comes back as
    // written, which leaves only the joining slash to be seen.
    EXPECT_EQ(host_match_components({c.dir, c.rest}), c.want);
  }
}

TEST(FileStatusOf, SizeAndTimeOfTheMatchedFile) {
  dos_tree tree;
  env_guard drives("MOLKDRIVES", ("c=" + tree.c).c_str());
  // The time exceeds 2147483647, the largest signed 32-bit count of seconds, so a narrowed mtime
  // would fail the comparison.
  time_t when = utc_time(2041, 3, 4, 5, 6, 8);  // past 2038
  ASSERT_TRUE(set_mtime(tree.c + "/Lib/Util.c", when));
  file_status st = {};
  ASSERT_TRUE(file_status_of("C:\\LIB\\UTIL.C", &st));
  EXPECT_EQ(st.size, 4u);
  EXPECT_EQ(st.mtime, static_cast<int64_t>(when));
}

TEST(FileStatusOf, FailsForUnmappedDriveAndMissingFile) {
  dos_tree tree;
  env_guard drives("MOLKDRIVES", ("C=" + tree.c).c_str());
  // The first name fails in host_name_of, as D is unmapped; the other two get a host path, and
  // stat fails on it.
  for (const char* dos :
       {"D:\\SRC\\MAIN.C", "C:\\SRC\\NONE.C", "C:\\NOPE\\MAIN.C"}) {
    SCOPED_TRACE(dos);
    // Nonzero values make a write to `st` on failure visible.
    file_status st = {7, 7};
    EXPECT_FALSE(file_status_of(dos, &st));
    EXPECT_EQ(st.size, 7u);
  }
}

}  // namespace
