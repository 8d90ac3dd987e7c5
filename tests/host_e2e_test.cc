// tests/host_e2e_test.cc: molk on the host it runs on: the host names of
// -H, -D given a host path, the search for the database from a subfolder,
// and the warnings about MOLKDRIVES on standard error.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e_db.h"

namespace {

using env_list = std::vector<std::pair<std::string, std::string>>;

// FOO1 and FOO2 defined in C:\SRC\MAIN.C and C:\SRC\UTIL.C.
db_rows two_files() {
  return {.fs = {{"FOO1", 1}, {"FOO2", 2}},
          .fd = {{1, 120}, {2, 340}},
          .ff = {{"MAIN.C", "\\SRC\\", "C"}, {"UTIL.C", "\\SRC\\", "C"}}};
}

}  // namespace

TEST(HostE2e, UnreadableDriveEntriesAreNamedOnce) {
  temp_dir tree;
  write_source(tree, "SRC/MAIN.C", "int main;\n", 0);
  const std::string good = "C=" + tree.path;
  // clang-format off
  const struct {
    const char* name;
    std::string drives;
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {"no '='", "C:/src;" + good, {"-b", "FOO*"},
       "molk: MOLKDRIVES: cannot read entry 'C:/src'\n"},
      {"each kind, each text once, in order",
       "CC=/x;" + good + ";=/y;E=;1=/z;CC=/x;;", {"-b", "FOO*"},
       "molk: MOLKDRIVES: cannot read entry 'CC=/x'\n"
       "molk: MOLKDRIVES: cannot read entry '=/y'\n"
       "molk: MOLKDRIVES: cannot read entry 'E='\n"
       "molk: MOLKDRIVES: cannot read entry '1=/z'\n"},
      {"a blank before the letter", " C=/x;" + good, {"FOO1"},
       "molk: MOLKDRIVES: cannot read entry ' C=/x'\n"},
      {"empty entries are no fault", ";;" + good + ";", {"-b", "FOO*"}, ""},
      {"a list run warns too", "C:/src;" + good, {"-F"},
       "molk: MOLKDRIVES: cannot read entry 'C:/src'\n"},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    run_result r =
        run_on_rows(two_files(), c.args, {.env = {{"MOLKDRIVES", c.drives}}});
    // The good entry still maps drive C; what stdout shows is unchanged.
    run_result plain =
        run_on_rows(two_files(), c.args, {.env = {{"MOLKDRIVES", good}}});
    EXPECT_EQ(r.out, plain.out);
    EXPECT_EQ(r.status, plain.status);
    EXPECT_EQ(r.err, c.err);
  }
  // A run that ends before the database is opened says nothing.
  for (const char* arg : {"-?", "--help", "--version", "-a"}) {
    SCOPED_TRACE(arg);
    run_result r = run_molk({arg}, {.env = {{"MOLKDRIVES", "C:/src"}}});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
}
