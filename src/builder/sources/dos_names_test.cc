// builder/sources/dos_names_test.cc: DOS names of host files and the file names
// of the tables for a base.
#include "builder/sources/dos_names.h"

#include <gtest/gtest.h>

namespace molkdb {

namespace {

// Both roots hold "/home/me/src/main.c", and the longer one wins, giving "D:\main.c".
// "/home/me/srcx/a.c" starts with the text of the D root but lies outside that folder, so it falls
// to C: a root has to end at a slash of the path.
TEST(HostToDos, NamesFilesUnderTheLongestRoot) {
  std::vector<drive_map> maps = {{'C', "/"}, {'D', "/home/me/src"}};
  const struct {
    const char* host;
    const char* want;  // full DOS name, or "!" + reason start
  } cases[] = {
      {"/etc/x.c", "C:\\etc\\x.c"},
      {"/x.c", "C:\\x.c"},
      {"/home/me/src/main.c", "D:\\main.c"},
      {"/home/me/src/lib/a b.c", "D:\\lib\\a b.c"},
      {"/home/me/srcx/a.c", "C:\\home\\me\\srcx\\a.c"},
      {"/home/me/src/back\\slash.c", "!its name holds a backslash"},
      {"/home/me/src/tab\t.c", "!its name holds a control"},
      {"/home/me/src/blank.c ", "!its name ends in a blank"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    dos_name n;
    std::string error;
    bool ok = host_to_dos(c.host, maps, false, &n, &error);
    if (c.want[0] == '!') {
      EXPECT_FALSE(ok);
      // rfind with position 0 can match only at the start, so this checks that the error begins
      // with the text after the '!', whatever follows it.
      EXPECT_EQ(error.rfind(c.want + 1, 0), 0u) << error;
    } else {
      ASSERT_TRUE(ok) << error;
      EXPECT_EQ(dos_full_name(n), c.want);
    }
  }
}

TEST(HostToDos, SplitsIntoDrivePathAndName) {
  dos_name n;
  std::string error;
  ASSERT_TRUE(
      host_to_dos("/r/src/lib/main.c", {{'C', "/r"}}, false, &n, &error));
  EXPECT_EQ(n.drive, "C");
  // The path part keeps its backslash at both ends, so the name can follow it directly.
  EXPECT_EQ(n.path, "\\src\\lib\\");
  EXPECT_EQ(n.fname, "main.c");
}

TEST(HostToDos, CapitalsBelowTheRootOnly) {
  dos_name n;
  std::string error;
  ASSERT_TRUE(host_to_dos("/Home/me/src/Lib/wörds.c", {{'C', "/Home/me"}}, true,
                          &n, &error));
  // The root "/Home/me" is gone and the rest is in capitals, except for the two UTF-8 bytes C3 B6
  // of the "ö": only ASCII letters are raised.
  EXPECT_EQ(dos_full_name(n), "C:\\SRC\\LIB\\W\xc3\xb6RDS.C");
}

TEST(HostToDos, RefusesFilesOutsideEveryRootAndOverlongNames) {
  dos_name n;
  std::string error;
  EXPECT_FALSE(host_to_dos("/other/a.c", {{'C', "/r"}}, false, &n, &error));
  EXPECT_NE(error.find("outside"), std::string::npos);
  // "C:\" + name: 252 characters of name fit, 253 do not.
  std::string fits = "/r/" + std::string(250, 'a') + ".c";
  // The name is 250 + 2 = 252 characters, and "C:\" adds 3, which makes 255, the longest full name
  // accepted.
  EXPECT_TRUE(host_to_dos(fits, {{'C', "/r"}}, false, &n, &error)) << error;
  EXPECT_EQ(dos_full_name(n).size(), DOS_FULL_NAME_MAX);
  // substr(3) drops "/r/", and the extra "a" makes a name of 253 characters, 256 with the drive:
  // one too many.
  EXPECT_FALSE(
      host_to_dos("/r/a" + fits.substr(3), {{'C', "/r"}}, false, &n, &error));
  EXPECT_NE(error.find("255"), std::string::npos);
}

TEST(ParseDriveMap, TakesLetterAndFolder) {
  drive_map m;
  std::string error;
  // The letter comes back as a capital and the folder in its shortest form: "x/.." cancels out and
  // the last slash goes.
  ASSERT_TRUE(parse_drive_map("d=/tmp/x/../y/", &m, &error));
  EXPECT_EQ(m.letter, 'D');
  EXPECT_EQ(m.root, "/tmp/y");
  // In order: nothing at all, no "=", no folder, a digit for the letter, two letters, and ":"
  // where "=" belongs.
  for (const char* bad : {"", "C", "C=", "1=/x", "CC=/x", "C:/x"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parse_drive_map(bad, &m, &error));
  }
}

TEST(MolkSettings, AbsoluteBaseAndDrivesAsShellWords) {
  // Taken at run time, so that the cases with a relative or empty base hold in whatever folder the
  // test is started.
  const std::string cwd = host_absolute(".");
  // The line that says where the drives are recorded: a database of the
  // default name is found from the folders below its own.
  auto found_below = [](const std::string& folder) {
    return "# molk in " + folder +
           " or a folder below it needs no setting: the drives are recorded "
           "in " +
           folder + "/QARDR.TXT\n";
  };
  const std::string head =
      "# from any folder molk finds this database and its sources with:\n";
  // clang-format off
  const struct {
    const char* name;
    // A base that ends in a slash is a folder and gets the default record name QARDR.TXT.
    // Otherwise its last part is a name, of which the record keeps six characters: "project.x"
    // gives "projecDR.TXT".
    std::string base;
    // The drives are joined by ';' in MOLKDRIVES, so a value with two drives needs shell quotes,
    // while a lone "C=/c" stands bare.
    std::vector<drive_map> drives;
    std::string want;
  } cases[] = {
      {"an absolute base", "/srv/db/", {{'C', "/home/me/project"}},
       found_below("/srv/db") + head +
           "export MOLKBASE=/srv/db/\nexport MOLKDRIVES=C=/home/me/project\n"},
      {"a name part kept", "/srv/db/project.x", {{'C', "/"}},
       "# molk given this database by MOLKBASE or -f needs no MOLKDRIVES: the "
       "drives are recorded in /srv/db/projecDR.TXT\n" + head +
           "export MOLKBASE=/srv/db/project.x\nexport MOLKDRIVES=C=/\n"},
      {"no base: the current folder", "", {{'C', "/"}},
       found_below(cwd) + head + "export MOLKBASE=" + cwd +
           "/\nexport MOLKDRIVES=C=/\n"},
      {"a relative base", "db/./x/../", {{'C', "/"}},
       found_below(cwd + "/db") + head + "export MOLKBASE=" + cwd +
           "/db/\nexport MOLKDRIVES=C=/\n"},
      {"several drives, quoted", "/srv/my db/", {{'C', "/a b"}, {'D', "/d"}},
       found_below("/srv/my db") + head +
           "export MOLKBASE='/srv/my db/'\nexport MOLKDRIVES='C=/a b;D=/d'\n"},
      {"a ';' in a folder: in the record, not in MOLKDRIVES", "/db/",
       {{'C', "/c"}, {'D', "/x;y"}},
       found_below("/db") + head + "export MOLKBASE=/db/\nexport MOLKDRIVES=C=/c\n"
              "# left out, as MOLKDRIVES cannot hold a ';': D=/x;y\n"},
      {"a newline in a folder: in MOLKDRIVES, not in the record", "/db/",
       {{'C', "/c"}, {'E', "/x\ny"}},
       found_below("/db") +
           "# left out of the record, as a line cannot hold a newline: drive E\n" +
           head + "export MOLKBASE=/db/\nexport MOLKDRIVES='C=/c;E=/x\ny'\n"},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(molk_settings(c.base, c.drives), c.want);
  }
}

// The record holds each drive on a line of its own, a ';' included, in
// letter order; a folder with a newline is left out and its letter named.
TEST(DriveRecord, OneLineEachInLetterOrder) {
  // The drives are given as D, C, E to show that the record sorts them itself.
  std::string left_out;
  EXPECT_EQ(
      drive_record({{'D', "/d;e"}, {'C', "/c"}, {'E', "/x\ny"}}, &left_out),
      "MOLK DRIVES 1\nC=/c\nD=/d;e\n");
  EXPECT_EQ(left_out, "E");
}

}  // namespace

}  // namespace molkdb
