// output/json_line_test.cc: which bytes count as UTF-8, and what a field
// that is not becomes: a Latin-1 reading named in "latin1", never a
// replacement or a dropped byte.
#include "output/json_line.h"

#include <gtest/gtest.h>

#include <string>

#include "output/out_channel_testutil.h"

// Checks json_valid_utf8 on sequences at the edges of each length, then the exact line
// json_write_line prints. The second test reads that line through channel_capture, which has to be
// alive before the write.
TEST(JsonValidUtf8, SequencesOfEachLength) {
  // clang-format off
  const struct { const char* name; std::string bytes; bool valid; } cases[] = {
      {"ascii",              "a\tb", true},
      {"two bytes",          "\xc3\xa9", true},
      {"three bytes",        "\xe2\x82\xac", true},
      {"four bytes",         "\xf0\x9f\x98\x80", true},
      {"U+10FFFF",           "\xf4\x8f\xbf\xbf", true},
      {"NUL kept",           std::string("a\0b", 3), true},
      {"Latin-1 byte",       "caf\xe9", false},
      {"lone continuation",  "\x80", false},
      {"overlong two",       "\xc0\xaf", false},
      {"overlong three",     "\xe0\x80\xaf", false},
      {"surrogate",          "\xed\xa0\x80", false},
      {"past U+10FFFF",      "\xf4\x90\x80\x80", false},
      {"cut at the end",     "\xe2\x82", false},
      {"lead F5",            "\xf5\x80\x80\x80", false},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // "cut at the end" fails on length alone: the lead E2 asks for three bytes and two are left.
    EXPECT_EQ(json_valid_utf8(c.bytes), c.valid);
  }
}

TEST(JsonWriteLine, FieldsInOrderWithLatin1Named) {
  channel_capture capture;
  const std::string text = "\t\"na\xc3\xafve\" \x01" + std::string("x\0y", 3);
  const json_field fields[] = {
      json_text("query", "R"),
      json_text("file", "C:\\CAF\xc9.C"),
      json_number("line", -7),
      json_text("text", text),
  };
  json_write_line(fields, sizeof fields / sizeof fields[0]);
  // The byte C9 in "file" is no UTF-8 before '.', so it is read as Latin-1: 0xC0 | 3 gives C3,
  // 0x80 | 9 gives 89, and "latin1" names the key.
  EXPECT_EQ(capture.text(),
            "{\"query\":\"R\",\"file\":\"C:\\\\CAF\xc3\x89.C\",\"line\":-7,"
            "\"text\":\"\\t\\\"na\xc3\xafve\\\" \\u0001x\\u0000y\","
            "\"latin1\":[\"file\"]}\n");
}
