// platform/shell_word_test.cc: a file name becomes one word of /bin/sh.
#include <gtest/gtest.h>

#include "platform/platform.h"

namespace {

// A single byte outside the plain set puts the whole name in single quotes. A quote inside the
// name closes the quoting, adds an escaped quote and reopens it, so it's becomes 'it'\''s'. The
// empty name becomes '' and so remains a word.
TEST(ShellWord, PlainNamesStayQuotedOthers) {
  const struct {
    const char* name;
    const char* want;
  } cases[] = {
      {"/srv/dos/c/src/main.c", "/srv/dos/c/src/main.c"},
      {"a_b-c.d,e/f:g@h%i+j=k", "a_b-c.d,e/f:g@h%i+j=k"},
      {"AZaz09", "AZaz09"},
      {"C:\\SRC\\MAIN.C", "'C:\\SRC\\MAIN.C'"},
      {"my file.c", "'my file.c'"},
      {"a;rm -rf x", "'a;rm -rf x'"},
      {"$(touch x)", "'$(touch x)'"},
      {"`touch x`", "'`touch x`'"},
      {"it's", "'it'\\''s'"},
      {"'", "''\\'''"},
      {"a\"b", "'a\"b'"},
      {"*.c", "'*.c'"},
      {"~root", "'~root'"},
      {"a\nb", "'a\nb'"},
      {"caf\xc3\xa9", "'caf\xc3\xa9'"},
      {"", "''"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shell_word(c.name), c.want);
  }
}

}  // namespace
