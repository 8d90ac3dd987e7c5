// lsp/text_pos_test.cc: columns in UTF-16 units and bytes, lines, and the
// names under a cursor and in a line.
#include "lsp/text_pos.h"

#include <gtest/gtest.h>

namespace {

TEST(TextPos, ColumnsInUtf16UnitsAndBytes) {
  // "a", e-acute (2 bytes), the euro sign (3), a G clef (4: two units),
  // then a byte that begins no sequence, then "z".
  std::string line = "a\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E\xFFz";
  // clang-format off
  const struct { uint32_t column; std::size_t byte; } cases[] = {
      {0, 0}, {1, 1}, {2, 3}, {3, 6}, {5, 10}, {6, 11}, {7, 12}, {99, 12},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.column);
    EXPECT_EQ(byte_of_column(line, c.column, false), c.byte);
    if (c.column < 99) {
      EXPECT_EQ(column_of_byte(line, c.byte, false), c.column);
    }
  }
  EXPECT_EQ(byte_of_column(line, 4, true), 4u);
  EXPECT_EQ(column_of_byte(line, 4, true), 4u);
  // A sequence cut short at the line's end counts byte by byte.
  EXPECT_EQ(column_of_byte("\xE2\x82", 2, false), 2u);
}

TEST(TextPos, LinesWithLfAndCrLf) {
  std::string text = "one\r\ntwo\nthree";
  EXPECT_EQ(text_line(text, 0), "one");
  EXPECT_EQ(text_line(text, 1), "two");
  EXPECT_EQ(text_line(text, 2), "three");
  EXPECT_EQ(text_line(text, 3), "");
}

TEST(TextPos, NameUnderTheCursor) {
  // clang-format off
  const struct { const char* line; std::size_t byte; ident_rules rules; const char* want; } cases[] = {
      {"x = helper(1);", 4, IDENT_PLAIN, "helper"},
      {"x = helper(1);", 10, IDENT_PLAIN, "helper"},  // right after it
      {"x = helper(1);", 3, IDENT_PLAIN, ""},
      {"x = 12ab;", 5, IDENT_PLAIN, ""},              // a number
      {"$el = $(x);", 1, IDENT_DOLLAR, "$el"},
      {"$el = $(x);", 1, IDENT_PLAIN, "el"},
      {"", 0, IDENT_PLAIN, ""},
      {"ab", 5, IDENT_PLAIN, ""},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.line) + " @" + std::to_string(c.byte));
    std::size_t b = 0, e = 0;
    bool found = word_at(c.line, c.byte, c.rules, &b, &e);
    EXPECT_EQ(found ? std::string(c.line).substr(b, e - b) : "", c.want);
  }
  EXPECT_EQ(ident_rules_of("/a/b.js"), IDENT_DOLLAR);
  EXPECT_EQ(ident_rules_of("/a/b.c"), IDENT_PLAIN);
}

TEST(TextPos, FirstWholeWord) {
  EXPECT_EQ(find_word("helpers(helper_x, helper)", "helper", IDENT_PLAIN), 18u);
  EXPECT_EQ(find_word("helper", "helper", IDENT_PLAIN), 0u);
  EXPECT_EQ(find_word("xhelper", "helper", IDENT_PLAIN), std::string::npos);
  EXPECT_EQ(find_word("a", "", IDENT_PLAIN), std::string::npos);
}

}  // namespace
