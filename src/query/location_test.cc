// query/location_test.cc: the separator rule of locations.
#include "query/location.h"

#include <gtest/gtest.h>

#include <string>

// Runs normalize_location in place on a table of inputs and compares the whole text, covering
// mixed separator runs, a doubled leading separator that shrinks to one, and text without
// separators, which stays unchanged.
TEST(NormalizeLocation, SeparatorRuns) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"user defined name", "user defined name"},
      {"/", "\\"},
      {"A///B", "A\\B"},
      {"\\\\server\\share", "\\server\\share"},
      {"//x", "\\x"},
      {"C:/SRC//LIB/", "C:\\SRC\\LIB\\"},
      {"C:\\SRC\\\\MAIN.C", "C:\\SRC\\MAIN.C"},
      {"a/\\/b\\/", "a\\b\\"},
      {"", ""},
      {"Mixed/Case", "Mixed\\Case"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    std::string text = c.in;
    normalize_location(text.data());
    EXPECT_STREQ(text.c_str(), c.out);
  }
}
