// web/url_test.cc: the targets that molk-web reads, the ones it refuses,
// and the links it makes read back to their pages.
#include "web/url.h"

#include <gtest/gtest.h>

namespace web {
namespace {

// Feeds targets to target_parse and compares the page_request that comes back, first from a table
// of accepted and refused targets, then for the search settings and the length limits. The last
// test goes the other way: it builds links with item_url, source_url and tree_url and parses them
// back to the names and paths they were made from. The tests share no state and need neither a
// server nor a database.
TEST(TargetParse, PagesAndTheirParts) {
  const struct {
    const char* target;
    page_kind page;
    const char* name;
    char drive;
    const char* path;
    int page_number;
  } cases[] = {
      {"/", PAGE_HOME, "", 0, "", 1},
      {"/search?q=kmal&m=prefix", PAGE_SEARCH, "kmal", 0, "", 1},
      {"/search?q=a+b%21&page=3", PAGE_SEARCH, "a b!", 0, "", 3},
      {"/search?q=&x=1&&", PAGE_SEARCH, "", 0, "", 1},
      {"/item/kmalloc", PAGE_ITEM, "kmalloc", 0, "", 1},
      {"/item/a%2Fb?page=2", PAGE_ITEM, "a/b", 0, "", 2},
      {"/item/operator%3C%3C", PAGE_ITEM, "operator<<", 0, "", 1},
      {"/source/C/mm/slab_common.c", PAGE_SOURCE, "", 'C', "mm/slab_common.c",
       1},
      {"/source/C/a%20b.c", PAGE_SOURCE, "", 'C', "a b.c", 1},
      {"/tree", PAGE_TREE, "", 0, "", 1},
      {"/tree/", PAGE_TREE, "", 0, "", 1},
      {"/tree/D/", PAGE_TREE, "", 'D', "", 1},
      {"/tree/D/src/", PAGE_TREE, "", 'D', "src", 1},
      {"/style.css", PAGE_STYLE, "", 0, "", 1},
      {"/search.js", PAGE_SCRIPT, "", 0, "", 1},
      // names no page
      {"/item/", PAGE_NOT_FOUND, "", 0, "", 1},
      {"/source/C", PAGE_NOT_FOUND, "", 0, "", 1},
      {"/source/c/x.c", PAGE_NOT_FOUND, "", 0, "", 1},
      {"/source/CD/x.c", PAGE_NOT_FOUND, "", 0, "", 1},
      {"/etc/passwd", PAGE_NOT_FOUND, "", 0, "", 1},
      {"/items/x", PAGE_NOT_FOUND, "", 0, "", 1},
      // refused: 400
      {"", PAGE_BAD, "", 0, "", 1},
      {"x", PAGE_BAD, "", 0, "", 1},
      {"http://host/", PAGE_BAD, "", 0, "", 1},
      {"/item/%", PAGE_BAD, "", 0, "", 1},
      {"/item/%4", PAGE_BAD, "", 0, "", 1},
      {"/item/%zz", PAGE_BAD, "", 0, "", 1},
      {"/item/a%00b", PAGE_BAD, "", 0, "", 1},
      {"/item/a%0Ab", PAGE_BAD, "", 0, "", 1},
      {"/item/a\x7f", PAGE_BAD, "", 0, "", 1},
      {"/item/-fetc", PAGE_BAD, "", 0, "", 1},
      {"/item/a*", PAGE_BAD, "", 0, "", 1},
      {"/search?q=-x", PAGE_BAD, "", 0, "", 1},
      {"/search?q=a%2A", PAGE_BAD, "", 0, "", 1},
      {"/search?q=a&m=regex", PAGE_BAD, "", 0, "", 1},
      {"/search?q=a&page=0", PAGE_BAD, "", 0, "", 1},
      {"/search?q=a&page=1x", PAGE_BAD, "", 0, "", 1},
      {"/search?q=a&page=100001", PAGE_BAD, "", 0, "", 1},
      {"/search?q=a&page=99999999999999999999", PAGE_BAD, "", 0, "", 1},
      {"/source/C/../etc/passwd", PAGE_BAD, "", 0, "", 1},
      {"/source/C/%2E%2E/etc/passwd", PAGE_BAD, "", 0, "", 1},
      {"/source/C/a/./b", PAGE_BAD, "", 0, "", 1},
      {"/source/C//etc/passwd", PAGE_BAD, "", 0, "", 1},
      {"/source/C/a/", PAGE_BAD, "", 0, "", 1},
      {"/source/C/a%5C..%5Cb", PAGE_BAD, "", 0, "", 1},
      {"/tree/C/a/../../", PAGE_BAD, "", 0, "", 1},
  };
  for (const auto& c : cases) {
    // Every row fails at the same lines below, so the trace names the target that did.
    SCOPED_TRACE(c.target);
    // The target ends at its first NUL as a C string, which is why the table writes a zero byte as
    // %00.
    page_request req = target_parse(c.target);
    EXPECT_EQ(req.page, c.page);
    // For a refused target only the page is compared; the other columns of its row are fillers.
    if (req.page == PAGE_BAD || req.page == PAGE_NOT_FOUND)
      continue;
    EXPECT_EQ(req.name, c.name);
    EXPECT_EQ(req.drive, c.drive);
    EXPECT_EQ(req.path, c.path);
    EXPECT_EQ(req.page_number, c.page_number);
  }
}

TEST(TargetParse, SearchSettings) {
  page_request req =
      target_parse("/search?q=x&m=substring&case=1&frag=1&page=7");
  EXPECT_EQ(req.mode, SEARCH_SUBSTRING);
  EXPECT_TRUE(req.own_case);
  EXPECT_TRUE(req.fragment);
  EXPECT_EQ(req.page_number, 7);
  // The whole request is replaced, so nothing set by the first target remains. "case=0" shows that
  // the value counts, not the mere presence of the key.
  req = target_parse("/search?q=x&m=exact&case=0");
  EXPECT_EQ(req.mode, SEARCH_EXACT);
  EXPECT_FALSE(req.own_case);
  EXPECT_FALSE(req.fragment);
}

TEST(TargetParse, LongValuesRefused) {
  // The limit itself still passes: 255 letters are a name, 256 are refused.
  EXPECT_EQ(target_parse("/item/" + std::string(URL_NAME_MAX, 'a')).page,
            PAGE_ITEM);
  EXPECT_EQ(target_parse("/item/" + std::string(URL_NAME_MAX + 1, 'a')).page,
            PAGE_BAD);
  // 4097 bytes after the drive, one past the path limit.
  EXPECT_EQ(
      target_parse("/source/C/" + std::string(URL_PATH_MAX + 1, 'a')).page,
      PAGE_BAD);
}

// Every byte of a name or path survives the round trip through a link.
TEST(UrlEscape, LinksReadBackToTheirPages) {
  std::string every;
  // The counter is an int because a char could never reach 0x100 and end the loop. Of the 224
  // values four are left out: 0x7f, '*' and '\\' are refused in a name or a path, and '/'
  // separates components. The 220 left, with the "x" before them, stay within URL_NAME_MAX.
  for (int c = 0x20; c < 0x100; ++c)
    if (c != 0x7f && c != '*' && c != '/' && c != '\\')
      every += static_cast<char>(c);
  page_request item = target_parse(item_url("x" + every));
  EXPECT_EQ(item.page, PAGE_ITEM);
  EXPECT_EQ(item.name, "x" + every);
  // An unescaped '?' would end the path and start the query, and a bare '%' would be read as an
  // escape.
  page_request src = target_parse(source_url('C', "dir/" + every + "?#&.c"));
  EXPECT_EQ(src.page, PAGE_SOURCE);
  EXPECT_EQ(src.path, "dir/" + every + "?#&.c");
  page_request tree = target_parse(tree_url('Z', "a b/c"));
  // The path comes back without a slash at its end, as for "/tree/D/src/" in the table.
  EXPECT_EQ(tree.page, PAGE_TREE);
  EXPECT_EQ(tree.path, "a b/c");
  // Only '/' depends on the flag; the blank becomes %20 both times.
  EXPECT_EQ(url_escape("a/b c", true), "a/b%20c");
  EXPECT_EQ(url_escape("a/b c"), "a%2Fb%20c");
}

}  // namespace
}  // namespace web
