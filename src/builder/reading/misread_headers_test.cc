// builder/reading/misread_headers_test.cc: the parameter lists that mark a
// header ctags may have misread, and the real header found in the text.
#include "builder/reading/misread_headers.h"

#include <gtest/gtest.h>

#include <string>

namespace molkdb {

namespace {

TEST(BareParameters, TellsAnInvocationFromAHeader) {
  // "(void)" and "()" belong to real headers even though they hold no type with a name. "(a,...)"
  // starts with a bare name and is refused for the dots after it.
  const struct {
    const char* signature;
    bool bare;
  } cases[] = {
      {"(__re_search_2,re_search_2)", true},
      {"(argc, argv)", true},
      {"(x)", true},
      {"(void)", false},
      {"()", false},
      {"(int x)", false},
      {"(char * s,int n)", false},
      {"(a,...)", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.signature);
    EXPECT_EQ(bare_parameters(c.signature), c.bare);
  }
}

TEST(RealHeader, IsTheLastDeclaratorBeforeTheBody) {
  const struct {
    const char* what;
    const char* text;
    const char* tag;
    uint32_t line;
    const char* want;  // "name@line", or "" for the tag's own
  } cases[] = {
      {"after an invocation and directives",
       "weak_alias (__f, f)\n#endif\n/* c */\nstatic int\n"
       "PREFIX(search) (const char *s, int n)\n{\n  return 0;\n}\n",
       "weak_alias", 1, "PREFIX@5"},
      {"a plain header after one",
       "weak_alias (__f, f)\n\nint\nf (struct buf *b)\n{\n}\n", "weak_alias", 1,
       "f@4"},
      {"K&R parameters are declarations, not headers",
       "main(argc, argv)\n  int argc; int (*cb)(int);\n{\n}\n", "main", 1, ""},
      {"a macro among the parameters' declarations is none",
       "int\nf (a, b)\n  int a, b; ATTRIBUTE_X (1)\n{\n}\n", "f", 2, ""},
      {"parentheses in a string or comment count for nothing",
       "alias (g)\n/* h ( */\nint\nk (char *s) \"(\"\n{\n}\n", "alias", 1,
       "k@4"},
      {"no body before the end", "alias (g)\nint k (void);\n", "alias", 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string name;
    uint32_t at = 0;
    // The end, 20, lies beyond every text here, so the case without a body fails because its text
    // runs out.
    bool moved = real_header(c.text, c.line, 20, c.tag, &name, &at);
    EXPECT_EQ(moved ? name + "@" + std::to_string(at) : "", c.want);
  }
}

}  // namespace

}  // namespace molkdb
