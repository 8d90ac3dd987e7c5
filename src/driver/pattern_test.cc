// driver/pattern_test.cc: the pattern table of normalisation and the blank
// trimming rules.
#include "driver/pattern.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/ascii_case.h"

// Blanks are tidied before the star is taken out, so "* ab" keeps the blank in " AB". A leading
// star decides the mode at once, which leaves the second star of "*abc*" in the key; otherwise the
// key is cut at the first star.
TEST(NormalizePattern, TypicalPatterns) {
  // clang-format off
  const struct {
    const char* pattern;
    const char* key;
    match_mode mode;
  } cases[] = {
      {"abc", "ABC", MATCH_EXACT},
      {"*abc", "ABC", MATCH_SUBSTRING},
      {"abc*", "ABC", MATCH_PREFIX},
      {"ab*cd", "AB", MATCH_PREFIX},
      {"*abc*", "ABC*", MATCH_SUBSTRING},
      {"*", "", MATCH_PREFIX},
      {"**", "*", MATCH_SUBSTRING},
      {"", "", MATCH_EXACT},
      {"  a\t b  ", "A B", MATCH_EXACT},
      {"* ab", " AB", MATCH_SUBSTRING},
      {"ab *", "AB ", MATCH_PREFIX},
      {" *abc", "ABC", MATCH_SUBSTRING},
      {"a?b", "A?B", MATCH_EXACT},
      {"\t\tx", "X", MATCH_EXACT},
      {"\xe4x", "\xe4X", MATCH_EXACT},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    std::string text = c.pattern;
    match_mode mode = normalize_pattern(text.data());
    // Compared as C strings, because the rewrite moves the NUL but leaves the size of the
    // std::string unchanged.
    EXPECT_STREQ(text.c_str(), c.key);
    EXPECT_EQ(mode, c.mode);
    // The key of --case: the same but for the letter case.
    std::string spelled = c.pattern;
    EXPECT_EQ(normalize_pattern(spelled.data(), false), c.mode);
    EXPECT_EQ(ascii_upper(spelled), text);
  }
}

TEST(TrimBlanks, BlanksOnlyTabsKept) {
  // clang-format off
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"  a  b  ", "a b"}, {"    ", ""}, {"", ""}, {"a\t\tb", "a\t\tb"},
      {"\t a \t", "\t a \t"}, {"x   y   z", "x y z"},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    std::string text = c.in;
    // Leading blanks are removed by moving the text down, so the result is the pointer passed in.
    // A tab at either end stops the trimming.
    EXPECT_EQ(trim_blanks(text.data()), text.data());
    EXPECT_STREQ(text.c_str(), c.out);
  }
  EXPECT_EQ(trim_blanks(nullptr), nullptr);
}
