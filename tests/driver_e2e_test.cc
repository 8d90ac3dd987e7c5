// tests/driver_e2e_test.cc: the command line as a whole: usage screen, the
// runs that end with status 0, the output file of -o, values that do not
// fit, and a database that cannot be opened.
#include <gtest/gtest.h>

#include <string>

#include "e2e_support.h"
#include "platform/platform_testutil.h"

namespace {

// clang-format off
const std::string USAGE =
    "\nMOLK 1.35 - where items are defined, from a cross-reference database\n\n"
    "Syntax: MOLK [options] pattern\n"
    "-Eedit    editor invocation command 'edit'\n"
    "-F        display all source filenames\n"
    "-a        print all functions\n"
    "-B        print all functions and their record #\n"
    "-b[form]  batch mode, display location: 'file line' (or user defined "
    "'form')\n"
    "-e        start editor and go to item (if found)\n"
    "-fname    assume database 'name'\n"
    "-r#       print location for record # (-r# pattern)\n"
    "-Ritem    print cross reference list (file line) for 'item'\n"
    "-Dfile    print contents list for 'file'\n"
    "-o[name]  print output to file 'name' (default: MOLK.OUT)\n"
    "pattern   search item, *pattern = substring, pattern* = startstring,\n"
    "          if pattern contains spaces, it must be 'quoted' like \"x y\"\n"
    "MOLK is one of the MOLK cross-reference tools.\n";
// clang-format on

// What --help shows after the usage screen.
const std::string ADDED_OPTIONS =
    "\nAdded options:\n"
    "-A        every item of an exact pattern, also with -b, -e and -R\n"
    "--case    names compared and printed in their own letter case\n"
    "-Citem    print the callers of 'item' (caller file line)\n"
    "-citem    print what 'item' calls (callee file line)\n"
    "-H        file names as this host names them, relative to the current "
    "folder\n"
    "--help    this screen: the usage screen and the added options\n"
    "--json    one JSON object a line for each hit (JSON Lines)\n"
    "--kind    -a, -B, -C, -c: each line ends in a tab and the item's kind\n"
    "--text    lookup, -R, -C, -c, -D: each line ends in a tab and the source "
    "line\n"
    "--version the program's name and version\n"
    "\nWithout MOLKDRIVES the drives are those that molkdb recorded beside "
    "the\ndatabase (QARDR.TXT for the base QAR).\n";

}  // namespace

// These runs get no MOLKBASE and an empty working directory, so a run that tried to open a
// database would print an error and end with 100. Status 0 and the exact text show that each ends
// before that point. Arguments are read from left to right, and a usage option ends the reading:
// in -a -? -F the screen wins although -a came first.
TEST(DriverE2e, RunsThatEndWithStatusZero) {
  // clang-format off
  const struct {
    const char* name;
    std::vector<std::string> args;
    // The whole standard output, compared exactly. The usage options print USAGE alone, and only
    // --help adds ADDED_OPTIONS, even with -? after it.
    std::string out;
  } cases[] = {
      {"no arguments", {}, USAGE},
      {"-?", {"-?"}, USAGE},
      {"-h with a rest", {"-hello", "foo"}, USAGE},
      {"--help", {"--help"}, USAGE + ADDED_OPTIONS},
      {"--help stops the reading", {"--help", "-?"}, USAGE + ADDED_OPTIONS},
      {"--version",
       {"--version"},
       "MOLK 1.35 - where items are defined, from a cross-reference "
       "database\n"},
      {"usage stops the reading", {"-a", "-?", "-F"}, USAGE},
      {"one empty argument", {""}, "no search pattern specified\n"},
      {"-a alone", {"-a"}, "no search pattern specified\n"},
      {"unknown options only",
       {"-x", "--verbose", "-"},
       "no search pattern specified\n"},
      {"options after usage are not read", {"-?", "-oNEVER.OUT"}, USAGE},
  };
  // clang-format on
  temp_dir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The directory also catches stray output: a relative name given to -o would be created here,
    // where the check after the loop looks for it.
    run_result r = run_molk(c.args, {.cwd = dir.path});
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
  // file_content() gives "<missing>" for a file that cannot be opened, so this proves that
  // NEVER.OUT was not created. An empty file would give an empty string instead.
  EXPECT_EQ(output_file_content(dir.at("NEVER.OUT")), "<missing>");
}

TEST(DriverE2e, OutputFileSelection) {
  temp_dir dir;
  // -o then -?: the usage screen goes into the file.
  run_result r = run_molk({"-o" + dir.at("u.txt"), "-?"});
  // The order of the arguments counts: -o is read before -? ends the reading. The other way round,
  // as in the last case of the table above, the screen goes to standard output and no file is
  // made.
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(output_file_content(dir.at("u.txt")), USAGE);

  // An empty value means MOLK.OUT in the working directory.
  r = run_molk({"-o", "-a"}, {.cwd = dir.path});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(output_file_content(dir.at("MOLK.OUT")),
            "no search pattern specified\n");

  // Two good files: only the first is created and used.
  r = run_molk({"-o" + dir.at("first"), "-o" + dir.at("second"), "-a"});
  // -a without a pattern is a cheap run for these checks: it prints one known line and needs no
  // database. That line must be in the first file and nowhere else.
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(output_file_content(dir.at("first")),
            "no search pattern specified\n");
  EXPECT_EQ(output_file_content(dir.at("second")), "<missing>");

  // A file that cannot be created, then one that can.
  std::string bad = dir.at("no/such/dir");
  // The directories no/such do not exist, so this file cannot be created. The error goes to
  // standard output because no output file is open yet. The run then takes the next -o and still
  // ends with 0.
  r = run_molk({"-o" + bad, "-o" + dir.at("good"), "-a"});
  EXPECT_EQ(r.out, "error - cannot open file '" + bad + "'\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(output_file_content(dir.at("good")),
            "no search pattern specified\n");

  // An existing file is emptied.
  r = run_molk({"-o" + dir.at("first"), "--version"});
  // The file still held the line of an earlier run. Comparing the whole content shows that this
  // line is gone, where appending would have left it in front.
  EXPECT_EQ(
      output_file_content(dir.at("first")),
      "MOLK 1.35 - where items are defined, from a cross-reference database\n");
}

TEST(DriverE2e, ValueTooLongIsRefused) {
  // One character over the limit of 299, so this is the shortest form that must be refused. The
  // two characters of -b itself do not count.
  std::string long_form(300, '%');
  run_result r = run_molk({"-b" + long_form, "FOO"});
  EXPECT_EQ(r.out,
            "error - the form of -b is too long (at most 299 characters)\n");
  EXPECT_EQ(r.status, 100);
  // The value is 297 + 1 = 298 characters, which alone would fit. Because it ends in a slash QAR
  // is added, and the resulting 301 exceed 299, so the check has to come after the base is
  // completed.
  r = run_molk({"FOO"}, {.env = {{"MOLKBASE", std::string(297, 'b') + "/"}}});
  EXPECT_EQ(
      r.out,
      "error - the database base path is too long (at most 299 characters "
      "with QAR)\n");
  EXPECT_EQ(r.status, 100);
}

// With neither MOLKBASE nor -f the base is QAR in the working directory, which is empty here, so
// the message names the FS table without a directory.
TEST(DriverE2e, MissingDatabase) {
  temp_dir dir;
  run_result r = run_molk({"foo"}, {.cwd = dir.path});
  EXPECT_EQ(r.out,
            "error: cannot open database file QARFS.DBF\n"
            "error opening database\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 100);
  // -F, -R and -D need no pattern but do need the database.
  for (const char* opt : {"-F", "-R", "-Dx"}) {
    SCOPED_TRACE(opt);
    // Each option is the only argument. Unlike -a alone, which ends with status 0 for want of a
    // pattern, these go on to open the database and fail there with 100.
    r = run_molk({opt}, {.cwd = dir.path});
    EXPECT_EQ(r.out,
              "error: cannot open database file QARFS.DBF\n"
              "error opening database\n");
    EXPECT_EQ(r.status, 100);
  }
}
