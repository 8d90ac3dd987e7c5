// table/dbf_number_test.cc: numbers read where they lie in a record, byte
// by byte and as one 8-byte word, against the values dbf_get_field gives
// for the same field text.
#include "table/dbf_number.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The field's bytes at the start of a buffer, followed by digits that a
// word load reads and must ignore.
struct field_bytes {
  uint8_t bytes[16];
  explicit field_bytes(const std::string& text) {
    memset(bytes, '9', sizeof bytes);
    memcpy(bytes, text.data(), text.size());
  }
};

TEST(DbfNumber, InPlaceAndWordGiveTheFieldValue) {
  // Each text fills its field; the width is the smaller of its length and 4.
  // clang-format off
  const struct { std::string text; int32_t want; } cases[] = {
      {"       1", 1},          {"12345678", 12345678},
      {"99999999", 99999999},   {"00000042", 42},
      {"        ", 0},          {"       0", 0},
      {"   -7", -7},            {"  +3", 3},
      {"\t 5", 5},              {"  3.5", 3},
      {" 1 2", 1},              {"1234567 ", 1234567},
      {"12  ", 12},             {std::string("1\0" "2", 3), 1},
      {std::string("  \0" "5", 4), 0},  {"4294967297", 1},
      {"-2147483648", INT32_MIN},       {"7", 7},
      {"-", 0},                 {"99", 99},
      {"-1", 65535},            {"x1", 0},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE("field \"" + c.text + "\"");
    field_bytes f(c.text);
    size_t width = c.text.size() < 4 ? c.text.size() : 4;
    EXPECT_EQ(dbf_number_in_place(f.bytes, c.text.size(), width), c.want);
    if (c.text.size() <= 8) {
      EXPECT_EQ(dbf_number_word(f.bytes, c.text.size(), width), c.want);
    }
  }
}

TEST(DbfNumber, KeyDigitWordMatchesFieldsHoldingTheKey) {
  // clang-format off
  const struct { int32_t key; std::string field; bool same; } cases[] = {
      {42, "      42", true},    {42, "42", true},
      {42, "00000042", true},    {0, "        ", true},
      {0, "0", true},            {99999999, "99999999", true},
      {42, "     420", false},   {4, "      42", false},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.key) + " against \"" + c.field + "\"");
    uint64_t key_word = 0;
    ASSERT_TRUE(dbf_key_digit_word(c.key, &key_word));
#if defined(__SSE2__)  // elsewhere no field is loaded as a word
    field_bytes f(c.field);
    uint64_t field_word = 0;
    ASSERT_TRUE(dbf_digit_word(f.bytes, c.field.size(), &field_word));
    EXPECT_EQ(key_word == field_word, c.same);
#endif
  }
  // No field of digits holds a negative key or one of more than 8 digits.
  uint64_t w = 0;
  EXPECT_FALSE(dbf_key_digit_word(-1, &w));
  EXPECT_FALSE(dbf_key_digit_word(100000000, &w));
}

}  // namespace
