// web/html_test.cc: the escaping that every text of a page goes through.
#include "web/html.h"

#include <gtest/gtest.h>

namespace web {
namespace {

TEST(HtmlEscape, MarkupAndBytesThatAreNotUtf8) {
  // The texts are std::string, not const char*, so that the case with a zero byte keeps its length
  // of 3. Its wanted text is split in two literals because "\xbdb" would be read as one hex
  // escape.
  const struct {
    std::string text;
    std::string want;
  } cases[] = {
      {"a<b>&\"'", "a&lt;b&gt;&amp;&quot;&#39;"},
      {"</pre><script>x</script>",
       "&lt;/pre&gt;&lt;script&gt;x&lt;/script&gt;"},
      {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},  // UTF-8 kept
      {"caf\xe9", "caf\xef\xbf\xbd"},                            // Latin-1 byte
      {"\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd"},                  // overlong '/'
      {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // a surrogate
      {"\xe2\x82", "\xef\xbf\xbd\xef\xbf\xbd"},                  // cut short
      {std::string("a\0b", 3),
       "a\xef\xbf\xbd"
       "b"},
      {"\tx\n", "\tx\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Each rejected byte gives its own U+FFFD: the three bytes of the surrogate give three.
    EXPECT_EQ(html_escape(c.text), c.want);
  }
}

// The quote in the query must become &quot;, or it would end the value attribute; the body's tags
// must come through unchanged.
TEST(HtmlPage, TitleAndQueryEscaped) {
  std::string page = html_page("<t>", "\"q", "<p>body</p>");
  EXPECT_NE(page.find("<title>&lt;t&gt; - molk</title>"), std::string::npos);
  EXPECT_NE(page.find("value=\"&quot;q\""), std::string::npos);
  EXPECT_NE(page.find("<p>body</p>"), std::string::npos);
}

}  // namespace
}  // namespace web
