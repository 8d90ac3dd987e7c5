// builder/sources/c_dialect_test.cc: the constructs that tell C++ and C apart
// in a text (and those that tell nothing: comments, strings, preprocessor
// lines, dead branches, C23 attributes, labels, the C++ that ends like a C
// use of a keyword), the vote of a tree and its note.
#include "builder/sources/c_dialect.h"

#include <gtest/gtest.h>

namespace molkdb {

namespace {

TEST(CDialectSigns, FirstConstructOfEachLanguage) {
  const struct {
    const char* text;
    uint32_t cxx_line;
    const char* cxx;
    uint32_t c_line;
    const char* c;
  } cases[] = {
      // C++ only.
      {"int\nShape::area (void)\n{\n}\n", 2, "Shape::area", 0, ""},
      {"Shape::~Shape () {}\n", 1, "Shape::~", 0, ""},
      {"int f(void) { return std::max(1, 2); }\n", 1, "std::max", 0, ""},
      {"class Shape {\npublic:\n};\n", 1, "class Shape", 0, ""},
      {"class Square : public Shape\n{\n};\n", 1, "class Square", 0, ""},
      {"namespace geo {\n}\n", 1, "namespace geo", 0, ""},
      {"namespace {\nint x;\n}\n", 1, "namespace {", 0, ""},
      {"using namespace std;\n", 1, "using namespace", 0, ""},
      {"template <typename T> T twice(T x);\n", 1, "template <", 0, ""},
      {"template<> int twice(int);\n", 1, "template <", 0, ""},
      // C++ whose keywords end as a C use would: no C.
      {"template <class, class = int> struct S;\n"
       "template <typename = void> struct T;\n"
       "void *operator new(size_t);\nvoid operator delete(void *) = delete;\n"
       "X *self(void) { return this; }\nvoid g(void) { throw; f(this); }\n"
       "int h(S s) { return s.template get<0>() + s.operator()(); }\n",
       1, "template <", 0, ""},
      // A raw string of C++ hides what it holds.
      {"const char *s = R\"x(a\" p->new \")x\";\nint a::b;\n", 2, "a::b", 0,
       ""},
      // C only: C++ keywords as names.
      {"struct node *new = alloc();\n", 0, "", 1, "new ="},
      {"int f(struct node *new);\n", 0, "", 1, "new)"},
      {"void f(void)\n{\n  p->class = 1;\n}\n", 0, "", 3, "->class"},
      {"struct s x = { .private = 1 };\n", 0, "", 1, ".private"},
      {"int f(struct s *p) { return p->this; }\n", 0, "", 1, "->this"},
      {"struct class;\nint virtual, using;\n", 0, "", 1, "class;"},
      // Neither: comments, strings, characters, directives, dead branches,
      // attributes, a label, `this` as a C parameter.
      {"/* Shape::area\nclass X {\n*/\n// a::b\nint x;\n", 0, "", 0, ""},
      {"const char *s = \"a::b \\\" c::d\";\nchar c = ':';\n", 0, "", 0, ""},
      {"#define DECL(x) class x { \\\n  x::y\n#include <a::b>\n", 0, "", 0, ""},
      {"#ifdef __cplusplus\nnamespace x {\n#else\nint new;\n#endif\n", 0, "", 0,
       ""},
      {"#if 0\nclass A {\n#else\nint new;\n#endif\n", 0, "", 4, "new;"},
      {"#if 0 /* old */\n#if 1\na::b\n#endif\nclass A {\n#endif\nint x;\n", 0,
       "", 0, ""},
      {"[[gnu::unused]] static int x;\n", 0, "", 0, ""},
      {"void f(void)\n{\npublic:\n  return;\nprivate: ;\n}\n", 0, "", 0, ""},
      {"int f(int this);\nint n = 1'000;\n", 0, "", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    dialect_signs s = c_dialect_signs(c.text);
    EXPECT_EQ(s.cxx_line, c.cxx_line);
    EXPECT_EQ(s.cxx, c.cxx);
    EXPECT_EQ(s.c_line, c.c_line);
    EXPECT_EQ(s.c, c.c);
  }
}

TEST(CDialectVote, MoreFilesOfCxxThanOfCMakeTheTreeCxx) {
  dialect_vote v;
  EXPECT_FALSE(dialect_is_cxx(v));
  EXPECT_EQ(dialect_note(v), "");
  dialect_vote_add(&v, "a.c", {});
  EXPECT_EQ(dialect_note(v), "");  // no file holds C++: nothing said
  dialect_vote_add(&v, "b.c", {2, "class Shape", 0, ""});
  EXPECT_TRUE(dialect_is_cxx(v));
  EXPECT_EQ(dialect_note(v),
            "the .c files are read as C++: 1 of 2 holds C++ (first b.c:2: "
            "class Shape), none use a C++ keyword as a name; --map-C=+.c "
            "reads them as C");
  dialect_vote_add(&v, "c.c", {0, "", 7, "->new"});
  EXPECT_FALSE(dialect_is_cxx(v));
  EXPECT_EQ(dialect_note(v),
            "the .c files are read as C: 1 of 3 holds C++ (first b.c:2: "
            "class Shape), 1 uses a C++ keyword as a name (first c.c:7: "
            "->new); --map-C=-.c --map-C++=+.c reads them as C++");
}

}  // namespace

}  // namespace molkdb
