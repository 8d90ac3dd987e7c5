// tests/builder/c_dialect_e2e_test.cc: molkdb on a C++ tree whose sources end
// in .c reads them as C++ and says so, so that a method defined in a .c file
// gets its uses; molkdb -u reads them as the last build did; --map-C=+.c
// keeps them C. C trees that only look like C++ here and there (`::` in a
// comment or a string, a label public:, a block for C++ compilers) stay C
// and nothing is said; a tree where more files use C++ keywords as names
// than hold C++ stays C, and the note names the options that read it as
// C++.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_support.h"
#include "platform/platform_testutil.h"

namespace {

// shape.h (C++ by its name) declares the class; shape.c defines its method
// area (line 6) in the GNU style, and use.c calls it twice on line 5
// through a pointer and once on line 6 through a reference.
const char* const SHAPE_H =
    "namespace geo {\n"
    "class Shape {\n"
    "public:\n"
    "  int area (void) const;\n"
    "  int side;\n"
    "};\n"
    "}\n";
const char* const SHAPE_C =
    "#include \"shape.h\"\n"
    "\n"
    "namespace geo {\n"
    "\n"
    "int\n"
    "Shape::area (void) const\n"
    "{\n"
    "  return side * side;\n"
    "}\n"
    "\n"
    "}  // namespace geo\n";
const char* const USE_C =
    "#include \"shape.h\"\n"
    "\n"
    "int total (geo::Shape *s, geo::Shape &t)\n"
    "{\n"
    "  return s->area () + s->area ()\n"
    "         + t.area ();\n"
    "}\n";

struct lookup {
  std::vector<std::string> args;
  std::string out;
  int status;
};

class CDialectE2e : public ::testing::Test {
 protected:
  temp_dir d;

  void write_tree(
      const std::vector<std::pair<const char*, std::string>>& files) {
    ASSERT_TRUE(make_dir(d.at("tree")));
    ASSERT_TRUE(make_dir(d.at("tree/src")));
    ASSERT_TRUE(make_dir(d.at("db")));
    for (const auto& [name, text] : files) {
      ASSERT_TRUE(write_file(d.at("tree/src/") + name, text)) << name;
    }
  }
  run_result molkdb(std::vector<std::string> more) {
    std::vector<std::string> argv = {MOLKDB_BINARY, "-q"};
    argv.insert(argv.end(), more.begin(), more.end());
    return run_program(argv, {.cwd = d.at("tree")});
  }
  run_result build(std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"-f", d.at("db/"), "-d",
                                     "C=" + d.at("tree")};
    args.insert(args.end(), more.begin(), more.end());
    args.push_back(d.at("tree/src"));
    return molkdb(args);
  }
  void expect_lookups(const std::vector<lookup>& cases) {
    for (const lookup& c : cases) {
      std::vector<std::string> args = {"-f" + d.at("db/")};
      args.insert(args.end(), c.args.begin(), c.args.end());
      SCOPED_TRACE(c.args.back());
      run_result r = run_molk(args, {.cwd = d.at("tree")});
      EXPECT_EQ(r.out, c.out);
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.status, c.status);
    }
  }
  std::string src(const char* name) { return d.at("tree/src/") + name; }
};

// The method's uses, and the class, as a C++ tree has them.
const std::vector<lookup> AS_CXX = {
    {{"area"}, "AREA: C:\\SRC\\SHAPE.C(6)\n", 101},
    {{"-A", "Shape"}, "SHAPE: C:\\SRC\\SHAPE.H(2)\n", 101},
    {{"-Rarea"},
     "C:\\SRC\\USE.C\t5\nC:\\SRC\\USE.C\t5\nC:\\SRC\\USE.C\t6\n",
     101},
    {{"--case", "-Rarea"},
     "C:\\SRC\\USE.C\t5\nC:\\SRC\\USE.C\t5\nC:\\SRC\\USE.C\t6\n",
     101},
};

TEST_F(CDialectE2e, CxxInDotCFilesIsReadAsCxxAndUpdatesKeepIt) {
  write_tree({{"shape.h", SHAPE_H}, {"shape.c", SHAPE_C}, {"use.c", USE_C}});
  run_result r = build();
  EXPECT_EQ(r.err,
            "molkdb: the .c files are read as C++: 2 of 2 hold C++ "
            "(first " +
                src("shape.c") +
                ":3: namespace geo), none use "
                "a C++ keyword as a name; --map-C=+.c reads them as C\n");
  ASSERT_EQ(r.status, 0);
  expect_lookups(AS_CXX);
  // An update reads the changed file as C++ again, without a word; the
  // whole tree is not looked at again.
  ASSERT_TRUE(write_file(src("use.c"), std::string(USE_C) +
                                           "int more (geo::Shape *s) "
                                           "{ return s->area (); }\n"));
  r = molkdb({"-u", "-f", d.at("db/")});
  EXPECT_EQ(r.err, "");
  ASSERT_EQ(r.status, 0);
  expect_lookups({{{"-Rarea"},
                   "C:\\SRC\\USE.C\t5\nC:\\SRC\\USE.C\t5\nC:\\SRC\\USE.C\t6\n"
                   "C:\\SRC\\USE.C\t8\n",
                   101},
                  {{"-Rmore"}, "", 100}});
  // --map-C=+.c keeps them C: the method's uses are a member's, not its.
  r = build({"--map-C=+.c"});
  EXPECT_EQ(r.err, "");
  ASSERT_EQ(r.status, 0);
  expect_lookups(
      {{{"area"}, "AREA: C:\\SRC\\SHAPE.C(6)\n", 101}, {{"-Rarea"}, "", 100}});
  // And an update of that build keeps them C.
  r = molkdb({"-u", "-f", d.at("db/")});
  EXPECT_EQ(r.err, "");
  ASSERT_EQ(r.status, 0);
  expect_lookups({{{"-Rarea"}, "", 100}});
}

// Trees of C whose text looks like C++ only in comments, strings,
// directives, blocks for C++ compilers, a C23 attribute and labels.
const char* const LOOKS_LIKE_CXX =
    "/* Shape::area is what C++ would call it;\n"
    "class Shape { is no C */\n"
    "// see std::max\n"
    "#ifdef __cplusplus\n"
    "extern \"C\" {\n"
    "namespace geo {\n"
    "#endif\n"
    "#define SCOPE(a, b) a::b\n"
    "[[gnu::unused]] static int spare;\n"
    "int area (int side)\n"
    "{\n"
    "  const char *s = \"geo::Shape\";\n"
    "  if (side < 0)\n"
    "    goto public;\n"
    "  return side * side + (s[0] == ':');\n"
    "public:\n"
    "  return 0;\n"
    "}\n"
    "#ifdef __cplusplus\n"
    "}\n"
    "}\n"
    "#endif\n";
const char* const USES_AREA =
    "int area (int side);\n"
    "int twice (void)\n"
    "{\n"
    "  return area (2) + area (3);\n"
    "}\n";
// C that uses C++ keywords as names, and one file of C++.
const char* const NEW_LIST =
    "struct node { struct node *next; int class; };\n"
    "struct node *push (struct node *list, struct node *new)\n"
    "{\n"
    "  new->next = list;\n"
    "  return new;\n"
    "}\n";
const char* const PRIVATE_FIELD =
    "struct box { int private; };\n"
    "int peek (struct box *b) { return b->private + area (1); }\n";
const char* const ONE_CLASS = "class Odd {\n  int n;\n};\n";

TEST_F(CDialectE2e, CTreesStayCAndAreNotMistaken) {
  write_tree({{"area.c", LOOKS_LIKE_CXX}, {"twice.c", USES_AREA}});
  run_result r = build();
  EXPECT_EQ(r.err, "");
  ASSERT_EQ(r.status, 0);
  expect_lookups({
      {{"area"}, "AREA: C:\\SRC\\AREA.C(10)\n", 101},
      {{"-Rarea"}, "C:\\SRC\\TWICE.C\t4\nC:\\SRC\\TWICE.C\t4\n", 101},
  });
  // More files of C only (goto public, ->private, struct node *new) than
  // of C++: the tree stays C, and the note says how to read it as C++.
  ASSERT_TRUE(write_file(src("list.c"), NEW_LIST));
  ASSERT_TRUE(write_file(src("box.c"), PRIVATE_FIELD));
  ASSERT_TRUE(write_file(src("odd.c"), ONE_CLASS));
  r = build();
  EXPECT_EQ(r.err,
            "molkdb: the .c files are read as C: 1 of 5 holds C++ "
            "(first " +
                src("odd.c") +
                ":1: class Odd), 3 use a C++ "
                "keyword as a name (first " +
                src("area.c") +
                ":14: public;); --map-C=-.c --map-C++=+.c reads them as "
                "C++\n");
  ASSERT_EQ(r.status, 0);
  expect_lookups({{{"push"}, "PUSH: C:\\SRC\\LIST.C(2)\n", 101},
                  {{"peek"}, "PEEK: C:\\SRC\\BOX.C(2)\n", 101},
                  {{"-Rarea"},
                   "C:\\SRC\\BOX.C\t2\nC:\\SRC\\TWICE.C\t4\n"
                   "C:\\SRC\\TWICE.C\t4\n",
                   101}});
}

}  // namespace
