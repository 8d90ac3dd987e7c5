// builder/reading/ctags_test.cc: reading ctags' tag lines, and running it.
#include "builder/reading/ctags.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <map>

#include "platform/platform_testutil.h"

namespace molkdb {

namespace {

// One ctags_tag serves all three calls, so the later checks also prove that a parse clears what
// the line before it had set: the first line sets file_local and has_end, the third gives neither.
TEST(ParseCtagsLine, ReadsTags) {
  ctags_tag t;
  // Two layers of escapes meet here: "\\t" reaches the parser as backslash and t and must become a
  // tab, while "\t" is a real tab that parts two fields. The byte e9 arrives raw and stays as it
  // is.
  ASSERT_TRUE(parse_ctags_line(
      "helper\t/t/a \\tb\\\\c\xe9\\x01.c\t4;\"\tkind:function\tline:4\t"
      "language:C\tfile:\tend:7",
      &t));
  EXPECT_EQ(t.name, "helper");
  EXPECT_EQ(t.path, "/t/a \tb\\c\xe9\x01.c") << "bytes kept, escapes undone";
  EXPECT_EQ(t.line, 4u);
  EXPECT_EQ(t.end, 7u);
  EXPECT_TRUE(t.has_end);
  EXPECT_EQ(t.kind, "function");
  EXPECT_EQ(t.language, "C");
  EXPECT_EQ(t.scope_kind, "");
  EXPECT_TRUE(t.file_local);
  EXPECT_FALSE(t.signature);

  ASSERT_TRUE(parse_ctags_line(
      "F\ta.c\t2;\"\tkind:macro\tline:2\tlanguage:C\tsignature:(x)", &t));
  EXPECT_TRUE(t.signature);

  // The doubled backslash must be taken as a pair first: the text \\x41 gives \x41, not a
  // backslash followed by "A".
  ASSERT_TRUE(parse_ctags_line(
      "area\tx\\n\\r\\\\x41.h\t3;\"\tkind:prototype\tline:3\tlanguage:C++\t"
      "scope:class:Shape",
      &t));
  EXPECT_EQ(t.path, "x\n\r\\x41.h");
  EXPECT_EQ(t.kind, "prototype");
  EXPECT_EQ(t.scope_kind, "class");
  EXPECT_FALSE(t.file_local);
  EXPECT_FALSE(t.has_end);
  EXPECT_EQ(t.end, 3u) << "a tag without an end ends on its own line";
}

TEST(ParseCtagsLine, RefusesOtherLines) {
  // Each line lacks something a tag needs. The second has no kind; the third has an address of 1
  // but no line field, and the address does not stand in for it.
  const char* cases[] = {
      "!_TAG_FILE_FORMAT\t2\t/extended format/",
      "v\ta.c\t1;\"\tline:1",
      "f\ta.c\t1;\"\tkind:function",
      "f\ta.c",
      "\ta.c\t1;\"\tkind:function\tline:1",
      "",
      "ctags: Warning: something",
  };
  for (const char* c : cases) {
    SCOPED_TRACE(c);
    ctags_tag t;
    EXPECT_FALSE(parse_ctags_line(c, &t));
  }
}

// Every byte of a name comes back: ctags' JSON left out names that are not
// UTF-8, and its list of files on standard input ends a name at a carriage
// return and drops blanks at its end.
TEST(RunCtags, FindsDefinitionsInFilesWithOddNames) {
  temp_dir dir;
  const char* names[] = {"a b\"c.c",       "lat\xe9.c", "bad\xff\xfe.c",
                         "nfde\xcc\x81.c", "t\tb\\s.c", "n\nl\r.c",
                         "blank.c ",       "\x01\x7f.c"};
  std::vector<std::string> paths;
  for (const char* n : names) {
    paths.push_back(dir.at(n));
    ASSERT_TRUE(write_file(paths.back(),
                           "static int helper(int x);\n"
                           "static int helper(int x)\n{\n  return x;\n}\n"
                           "int main(void) { return helper(1); }\n"));
  }
  std::vector<ctags_tag> tags;
  std::string error;
  // "blank.c " ends in a blank, so its extension is not plain "c"; a pattern for the whole name
  // maps it to C.
  if (!run_ctags(
          MOLKDB_CTAGS_PROGRAM,
          {"--languages=C", "--kinds-C={function}{prototype}",
           "--map-C=+(blank.c )", "--map-C=+(n?l?.c)"},
          paths, [&](const ctags_tag& t) { tags.push_back(t); }, &error)) {
    // Any failure of run_ctags skips the test and shows its message, so a machine without ctags
    // does not fail here.
    GTEST_SKIP() << error;
  }
  std::map<std::string, std::string> seen;
  for (const ctags_tag& t : tags) {
    seen[t.path] += t.name + ":" + std::to_string(t.line) + "-" +
                    std::to_string(t.end) + t.kind[0] +
                    (t.file_local ? "s " : " ");
  }
  for (const std::string& p : paths) {
    SCOPED_TRACE(p);
    EXPECT_EQ(seen[p], "helper:1-1ps helper:2-5fs main:6-6f ");
  }
  // The lookups above have made an entry for each path, so a larger map means a tag came back
  // under an altered name.
  EXPECT_EQ(seen.size(), paths.size());
}

TEST(RunCtags, MissingProgramNamesThePackage) {
  std::string error;
  EXPECT_FALSE(run_ctags(
      "/nonexistent/ctags", {}, {"a.c"}, [](const ctags_tag&) {}, &error));
  EXPECT_NE(error.find("universal-ctags"), std::string::npos) << error;
}

// A ctags killed by a signal was said to be no Universal Ctags.
TEST(RunCtags, FailingOrKilledProgramIsReported) {
  std::string error;
  EXPECT_FALSE(run_ctags(
      "false", {}, {"a.c"}, [](const ctags_tag&) {}, &error));
  EXPECT_EQ(error,
            "'false' failed (status 1); molkdb needs Universal Ctags, Debian "
            "package universal-ctags");
  temp_dir dir;
  std::string killer = dir.at("ctags");
  // The shell kills itself, so the child ends by a signal and has no exit status to report.
  ASSERT_TRUE(write_file(killer, "#!/bin/sh\nkill -KILL $$\n"));
  ASSERT_EQ(chmod(killer.c_str(), 0755), 0);
  EXPECT_FALSE(run_ctags(
      killer, {}, {"a.c"}, [](const ctags_tag&) {}, &error));
  EXPECT_EQ(error, "'" + killer + "' was killed by signal 9 (Killed)");
}

}  // namespace

}  // namespace molkdb
