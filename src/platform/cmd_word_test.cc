// platform/cmd_word_test.cc: a file name becomes one argument of cmd.exe,
// or is refused when cmd.exe cannot take it literally.
#include <gtest/gtest.h>

#include "platform/platform.h"

namespace {

TEST(CmdWord, PlainNamesStayOthersAreQuotedOrRefused) {
  // clang-format off
  const struct {
    const char* name;
    bool ok;
    // A refused row leaves this null, and the comparison below then never reads it.
    const char* want;  // when ok
  } cases[] = {
      {"C:\\SRC\\MAIN.C",        true,  "C:\\SRC\\MAIN.C"},
      {"/srv/dos/c\\SRC\\A.C",   true,  "/srv/dos/c\\SRC\\A.C"},
      {"a_b-c.d+e@f'g`h$i~j",    true,  "a_b-c.d+e@f'g`h$i~j"},
      {"caf\xc3\xa9\xff",        true,  "caf\xc3\xa9\xff"},
      {"C:\\MY FILE.C",          true,  "\"C:\\MY FILE.C\""},
      {"a&b",                    true,  "\"a&b\""},
      {"a|b",                    true,  "\"a|b\""},
      {"a<b",                    true,  "\"a<b\""},
      {"a>b",                    true,  "\"a>b\""},
      {"a^b",                    true,  "\"a^b\""},
      {"(a)",                    true,  "\"(a)\""},
      {"a,b",                    true,  "\"a,b\""},
      {"a;b",                    true,  "\"a;b\""},
      {"a=b",                    true,  "\"a=b\""},
      {"a!b",                    true,  "\"a!b\""},
      {"",                       true,  "\"\""},
      {"C:\\MY DIR\\",           true,  "\"C:\\MY DIR\\\\\""},
      {"C:\\A B\\\\",            true,  "\"C:\\A B\\\\\\\\\""},
      {"C:\\A\\B C\\D",          true,  "\"C:\\A\\B C\\D\""},
      {"C:\\SRC\\",              true,  "C:\\SRC\\"},
      {"100%.c",                 false, nullptr},
      {"%PATH%",                 false, nullptr},
      {"a\"b",                   false, nullptr},
      {"a b\"",                  false, nullptr},
      {"tab\there",              false, nullptr},
      {"line\nend",              false, nullptr},
      {"\x01",                   false, nullptr},
      {"esc\x1b[1m",             false, nullptr},
      {"del\x7f",                false, nullptr},
  };
  // clang-format on
  for (const auto& c : cases) {
    // All rows fail at the same source lines, so the trace tells which name it was.
    SCOPED_TRACE(c.name);
    // Set anew for each row: cmd_word scans the whole name before it writes, so a refusal must
    // leave this text as it was.
    std::string word = "untouched";
    EXPECT_EQ(cmd_word(c.name, &word), c.ok);
    EXPECT_EQ(word, c.ok ? c.want : "untouched");
  }
}

}  // namespace
