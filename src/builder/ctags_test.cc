// builder/ctags_test.cc: reading ctags' JSON lines, and running it.
#include "builder/ctags.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/platform_testutil.h"

namespace molkdb {

namespace {

// Feeds hand-written JSON lines to parse_ctags_line and checks the fields or the refusal, then
// calls run_ctags with the configured ctags, a path that does not exist and a program that fails.
// The parser tests start no program. The one test that needs a working ctags skips itself when the
// run fails.
TEST(ParseCtagsLine, ReadsTags) {
  ctags_tag t;
  ASSERT_TRUE(parse_ctags_line(
      R"({"_type": "tag", "name": "helper", "path": "/t/a \"b\"\\c\u00e9.c", "file": true, )"
      R"("language": "C", "line": 4, "kind": "function", "end": 7})",
      &t));
  EXPECT_EQ(t.name, "helper");
  EXPECT_EQ(t.path, "/t/a \"b\"\\c\xc3\xa9.c");
  EXPECT_EQ(t.line, 4u);
  EXPECT_EQ(t.end, 7u);
  EXPECT_TRUE(t.has_end);
  EXPECT_EQ(t.kind, "function");
  EXPECT_EQ(t.language, "C");
  EXPECT_EQ(t.scope_kind, "");
  EXPECT_TRUE(t.file_local);

  // The same `t` is parsed into again, so the end 7, has_end and file_local of the first tag must
  // not survive into this one.
  ASSERT_TRUE(parse_ctags_line(
      R"({"_type": "tag", "name": "area", "path": "x.h", "language": "C++", "line": 3, )"
      R"("kind": "prototype", "scope": "Shape", "scopeKind": "class"})",
      &t));
  EXPECT_EQ(t.kind, "prototype");
  EXPECT_EQ(t.scope_kind, "class");
  EXPECT_FALSE(t.file_local);
  EXPECT_FALSE(t.has_end);
  EXPECT_EQ(t.end, 3u) << "a tag without an end ends on its own line";
}

TEST(ParseCtagsLine, RefusesOtherLines) {
  // In order: a _type other than tag, no kind, no line, an unclosed string, no closing brace, a
  // high surrogate without its low half, an empty line, and text that is not JSON.
  const char* cases[] = {
      R"({"_type": "ptag", "name": "JSON_OUTPUT_VERSION", "path": "0.0", "line": 1, "kind": "function"})",
      R"({"_type": "tag", "name": "v", "path": "a.c", "line": 1})",
      R"({"_type": "tag", "name": "f", "path": "a.c", "kind": "function"})",
      R"({"_type": "tag", "name": "f", "path": "a.c, "line": 1, "kind": "function"})",
      R"({"_type": "tag", "name": "f", "path": "a.c", "line": 1, "kind": "function")",
      R"({"_type": "tag", "name": "f", "path": "\ud800\u0041", "line": 1, "kind": "function"})",
      "",
      "ctags: Warning: something",
  };
  for (const char* c : cases) {
    SCOPED_TRACE(c);
    ctags_tag t;
    EXPECT_FALSE(parse_ctags_line(c, &t));
  }
}

TEST(RunCtags, FindsDefinitionsInFilesWithOddNames) {
  temp_dir dir;
  std::string path = dir.at("a b\"c.c");
  ASSERT_TRUE(write_file(path,
                         "static int helper(int x);\n"
                         "static int helper(int x)\n{\n  return x;\n}\n"
                         "int main(void) { return helper(1); }\n"));
  std::vector<ctags_tag> tags;
  std::string error;
  if (!run_ctags(
          MOLKDB_CTAGS_PROGRAM,
          {"--languages=C", "--kinds-C={function}{prototype}"}, {path},
          [&](const ctags_tag& t) { tags.push_back(t); }, &error)) {
    GTEST_SKIP() << error;
  }
  ASSERT_EQ(tags.size(), 3u);
  std::string seen;
  for (const ctags_tag& t : tags) {
    EXPECT_EQ(t.path, path);
    seen += t.name + ":" + std::to_string(t.line) + "-" +
            std::to_string(t.end) + t.kind[0] + (t.file_local ? "s " : " ");
  }
  EXPECT_EQ(seen, "helper:1-1ps helper:2-5fs main:6-6f ");
}

TEST(RunCtags, MissingProgramNamesThePackage) {
  std::string error;
  EXPECT_FALSE(run_ctags(
      "/nonexistent/ctags", {}, {"a.c"}, [](const ctags_tag&) {}, &error));
  EXPECT_NE(error.find("universal-ctags"), std::string::npos) << error;
}

TEST(RunCtags, FailingProgramIsReported) {
  std::string error;
  // `false` exits with status 1 whatever its arguments, and the message must carry that status.
  EXPECT_FALSE(run_ctags(
      "false", {}, {"a.c"}, [](const ctags_tag&) {}, &error));
  EXPECT_NE(error.find("status 1"), std::string::npos) << error;
}

}  // namespace

}  // namespace molkdb
