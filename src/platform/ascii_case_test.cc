// platform/ascii_case_test.cc: the ASCII case rules at the edges of a..z
// and beyond ASCII.
#include "platform/ascii_case.h"

#include <gtest/gtest.h>

#include <string>

TEST(AsciiUpper, OnlyAToZChange) {
  // The neighbours of both ranges and a byte above ASCII stay as they are.
  EXPECT_EQ(ascii_upper(std::string_view("`az{@AZ[\xE9 _9")),
            "`AZ{@AZ[\xE9 _9");
  char text[] = "main.c\xE0";
  ascii_upper_in_place(text);
  EXPECT_STREQ(text, "MAIN.C\xE0");
  EXPECT_EQ(ascii_upper('q'), 'Q');
  EXPECT_EQ(ascii_upper(int{'y'}), 'Y');
  EXPECT_EQ(ascii_upper(-1), -1);  // a key code that is no character
}

TEST(AsciiSameIgnoringCase, CaseOfLettersAloneDiffers) {
  const struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"Main.C", "mAIN.c", true}, {"", "", true},
      {"main", "main.c", false},  {"main.c", "main", false},
      {"a[", "A{", false},        {"\xE9", "\xC9", false},
      {"@", "`", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(ascii_same_ignoring_case(c.a, c.b), c.same);
  }
}
