// lsp/uri_test.cc: file URIs read and written.
#include "lsp/uri.h"

#include <gtest/gtest.h>

namespace {

// Checks uri_to_path against a table in which a null path marks a URI that must be refused, then
// sends one path through path_to_uri and back to show that nothing is lost.
TEST(Uri, ReadToPaths) {
  // clang-format off
  const struct { const char* uri; const char* path; } cases[] = {
      {"file:///a/b.c", "/a/b.c"},
      {"file:///a%20b/c%2Bd.c", "/a b/c+d.c"},
      {"FILE://localhost/x", "/x"},
      {"file:///%C3%A9", "/\xC3\xA9"},
      {"file://host/x", nullptr},
      {"http:///x", nullptr},
      {"file://", nullptr},
      {"file:///a?b", nullptr},
      {"file:///a#b", nullptr},
      {"file:///a%2", nullptr},
      {"file:///a%zz", nullptr},
      {"file:///a%00b", nullptr},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri);
    // Preset so that a refused URI also proves that uri_to_path left its output alone.
    std::string path = "untouched";
    EXPECT_EQ(uri_to_path(c.uri, &path), c.path != nullptr);
    EXPECT_EQ(path, c.path != nullptr ? c.path : "untouched");
  }
}

TEST(Uri, WrittenAndReadBack) {
  // The bare '%' must be written as %25, or reading back would take "%e/" for an escape.
  std::string path = "/a b/c#d%e/\xC3\xA9~_.-";
  std::string uri = path_to_uri(path);
  EXPECT_EQ(uri, "file:///a%20b/c%23d%25e/%C3%A9~_.-");
  std::string back;
  EXPECT_TRUE(uri_to_path(uri, &back));
  EXPECT_EQ(back, path);
}

}  // namespace
