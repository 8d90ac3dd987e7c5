// tests/builder/precision_e2e_test.cc: the answers of one small C tree in
// which names are used as a compiler would not count them and counts them
// where a plain name scan misses them: a local and a parameter that spell
// a global function, a struct member and a function of one name, a tag and
// a variable of one name, a static function used from a header its file
// includes, an alias #define, calls through a macro, a call split over two
// lines, a function used as a value, and two functions whose names differ
// only in case; one whose definitions take their names from macros
// that paste with ##; one whose structs are written inside a macro's
// arguments or whose functions a list of macro invocations makes; one of
// uses where nothing is expanded (#undef, a guard, macros that no code
// expands); and one whose function ctags names after the macro invocation
// before its header. The lookup, -R, -C and -c with and without --case.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_support.h"
#include "platform/platform_testutil.h"

namespace {

// util.h: the alias (line 1), the macro that calls helper twice (2), a
// member helper (3), the tag count (4), helper's prototype (5).
const char* const UTIL_H =
    "#define alias_of_helper helper\n"
    "#define CALL_TWICE(x) helper(x) + helper(x)\n"
    "struct ops { int (*helper)(int); };\n"
    "struct count { int n; };\n"
    "int helper(int x);\n";
// main.c: the variable count (2), the static local_only (3), impl.h
// included (7), helper with a local read (8 to 12), read (13) calling
// helper over two lines (16, 17) and through CALL_TWICE (17), read taken
// as a value outside functions (19) and helper inside one (20), Read with
// a parameter helper, calling read (21).
const char* const MAIN_C =
    "#include \"util.h\"\n"
    "int count;\n"
    "static int local_only(int v)\n"
    "{\n"
    "\treturn v + 1;\n"
    "}\n"
    "#include \"impl.h\"\n"
    "int helper(int x)\n"
    "{\n"
    "\tint read = x;\n"
    "\treturn read + count;\n"
    "}\n"
    "int read(int n)\n"
    "{\n"
    "\tstruct count c = { n };\n"
    "\treturn helper\n"
    "\t\t(c.n) + CALL_TWICE(n);\n"
    "}\n"
    "int (*hook)(int) = read;\n"
    "int use_value(void) { int (*f)(int) = helper; return f(1); }\n"
    "int Read(int helper) { return read(helper); }\n";
// impl.h: from_impl calls main.c's static and helper through the alias.
const char* const IMPL_H =
    "int from_impl(void) { return local_only(2) + alias_of_helper(3); }\n";

// A query, its answer without --case and with it (stdout; the status is
// 101 where it lists something, else 100).
struct precision_query {
  std::vector<std::string> args;
  const char* plain;
  const char* own;
};

// clang-format off
const precision_query QUERIES[] = {
    {{"read"}, "READ: C:\\SRC\\MAIN.C(13)\n", "read: C:\\SRC\\MAIN.C(13)\n"},
    {{"-A", "read"}, "READ: C:\\SRC\\MAIN.C(13)\nREAD: C:\\SRC\\MAIN.C(21)\n",
     "read: C:\\SRC\\MAIN.C(13)\n"},
    // Not the local read of helper (10, 11).
    {{"-Rread"}, "C:\\SRC\\MAIN.C\t19\nC:\\SRC\\MAIN.C\t21\n",
     "C:\\SRC\\MAIN.C\t19\nC:\\SRC\\MAIN.C\t21\n"},
    // Not the member (util.h 3) nor Read's parameter (21); the value (20),
    // the alias and the macro's body count.
    {{"-Rhelper"},
     "C:\\SRC\\MAIN.C\t16\nC:\\SRC\\MAIN.C\t20\nC:\\SRC\\UTIL.H\t1\n"
     "C:\\SRC\\UTIL.H\t2\nC:\\SRC\\UTIL.H\t2\n",
     "C:\\SRC\\MAIN.C\t16\nC:\\SRC\\MAIN.C\t20\nC:\\SRC\\UTIL.H\t1\n"
     "C:\\SRC\\UTIL.H\t2\nC:\\SRC\\UTIL.H\t2\n"},
    // The call over two lines, the callers of the alias and of the macro in
    // their places; the value is no call.
    {{"-Chelper"},
     "READ\tC:\\SRC\\MAIN.C\t16\nFROM_IMPL\tC:\\SRC\\IMPL.H\t1\n"
     "READ\tC:\\SRC\\MAIN.C\t17\n",
     "read\tC:\\SRC\\MAIN.C\t16\nfrom_impl\tC:\\SRC\\IMPL.H\t1\n"
     "read\tC:\\SRC\\MAIN.C\t17\n"},
    {{"-CCALL_TWICE"}, "READ\tC:\\SRC\\MAIN.C\t17\n",
     "read\tC:\\SRC\\MAIN.C\t17\n"},
    {{"-Cuse_value"}, "", ""},
    // The macro called and helper through it; no type. In capitals read
    // and Read are one name.
    {{"-cread"},
     "HELPER\tC:\\SRC\\MAIN.C\t16\nCALL_TWICE\tC:\\SRC\\MAIN.C\t17\n"
     "HELPER\tC:\\SRC\\MAIN.C\t17\nREAD\tC:\\SRC\\MAIN.C\t21\n",
     "helper\tC:\\SRC\\MAIN.C\t16\nCALL_TWICE\tC:\\SRC\\MAIN.C\t17\n"
     "helper\tC:\\SRC\\MAIN.C\t17\n"},
    {{"-cRead"},
     "HELPER\tC:\\SRC\\MAIN.C\t16\nCALL_TWICE\tC:\\SRC\\MAIN.C\t17\n"
     "HELPER\tC:\\SRC\\MAIN.C\t17\nREAD\tC:\\SRC\\MAIN.C\t21\n",
     "read\tC:\\SRC\\MAIN.C\t21\n"},
    // The alias is no callee; helper is called through it.
    {{"-cfrom_impl"},
     "LOCAL_ONLY\tC:\\SRC\\IMPL.H\t1\nHELPER\tC:\\SRC\\IMPL.H\t1\n",
     "local_only\tC:\\SRC\\IMPL.H\t1\nhelper\tC:\\SRC\\IMPL.H\t1\n"},
    // The static of main.c, used in the header main.c includes.
    {{"-Rlocal_only"}, "C:\\SRC\\IMPL.H\t1\n", "C:\\SRC\\IMPL.H\t1\n"},
    // The tag after struct (15), not the variable count (2, 11).
    {{"-Rcount"}, "C:\\SRC\\MAIN.C\t15\n", "C:\\SRC\\MAIN.C\t15\n"},
};
// clang-format on

// paste.h: a macro that names by pasting (line 1), one that pastes two
// names (2), one that defines a typedef and a function with them (3 to 5).
const char* const PASTE_H =
    "#define PREFIX(name) byte_##name\n"
    "#define CAT(a, b) a##b\n"
    "#define DEFINE_COUNTER(n) \\\n"
    "\ttypedef int CAT(n, _type); \\\n"
    "\tstatic int CAT(n, _get)(void) { return 0; }\n";
// paste.c: byte_match written as PREFIX(match) (2 to 5) calls helper (4);
// DEFINE_COUNTER defines hits_type and hits_get (6); run calls byte_match
// by its name (8).
const char* const PASTE_C =
    "#include \"paste.h\"\n"
    "static int PREFIX(match)(int c)\n"
    "{\n"
    "\treturn helper(c);\n"
    "}\n"
    "DEFINE_COUNTER(hits);\n"
    "int helper(int c) { return c; }\n"
    "int run(void) { return byte_match(1) + hits_get(); }\n";

// clang-format off
const precision_query PASTED[] = {
    {{"byte_match"}, "BYTE_MATCH: C:\\SRC\\PASTE.C(2)\n",
     "byte_match: C:\\SRC\\PASTE.C(2)\n"},
    // no function named PREFIX
    {{"-A", "PREFIX"}, "PREFIX: C:\\SRC\\PASTE.H(1)\n",
     "PREFIX: C:\\SRC\\PASTE.H(1)\n"},
    {{"-Chelper"}, "BYTE_MATCH\tC:\\SRC\\PASTE.C\t4\n",
     "byte_match\tC:\\SRC\\PASTE.C\t4\n"},
    {{"-Cbyte_match"}, "RUN\tC:\\SRC\\PASTE.C\t8\n",
     "run\tC:\\SRC\\PASTE.C\t8\n"},
    {{"-cbyte_match"},
     "PREFIX\tC:\\SRC\\PASTE.C\t2\nHELPER\tC:\\SRC\\PASTE.C\t4\n",
     "PREFIX\tC:\\SRC\\PASTE.C\t2\nhelper\tC:\\SRC\\PASTE.C\t4\n"},
    {{"hits_type"}, "HITS_TYPE: C:\\SRC\\PASTE.C(6)\n",
     "hits_type: C:\\SRC\\PASTE.C(6)\n"},
    {{"hits_get"}, "HITS_GET: C:\\SRC\\PASTE.C(6)\n",
     "hits_get: C:\\SRC\\PASTE.C(6)\n"},
};
// clang-format on

// packed.h: a macro that wraps a declaration (line 1), one that drops it
// (2). packed.c: struct hdr written inside PACKED's arguments (2 to 5,
// its name on 3), struct one on one line (6), struct gone dropped (7),
// size using hdr (8).
const char* const PACKED_H =
    "#define PACKED(decl) decl __attribute__((__packed__))\n"
    "#define DROP(decl)\n";
const char* const PACKED_C =
    "#include \"packed.h\"\n"
    "PACKED(\n"
    "struct hdr {\n"
    "\tint len;\n"
    "});\n"
    "PACKED(struct one { int a; });\n"
    "DROP(struct gone { int b; });\n"
    "int size(struct hdr *h, struct one *o) { return h->len + o->a; }\n";

// acts.h: a list of ACT invocations (1 to 3), expanded by two macros
// ACT in turn: into enumerators (5, 6), then into a function for each
// entry (9 to 11).
const char* const ACTS_H =
    "#define ACTS \\\n"
    "\tACT(PUSH, push_arg) \\\n"
    "\tACT(POP, pop_arg)\n"
    "enum act_type {\n"
    "#define ACT(ENUM, STRUCT) ACT_##ENUM,\n"
    "\tACTS\n"
    "#undef ACT\n"
    "};\n"
    "#define ACT(ENUM, STRUCT) \\\n"
    "\tstatic inline struct STRUCT *act_get_##ENUM(void *p) { return p; }\n"
    "ACTS\n"
    "#undef ACT\n";

// clang-format off
const precision_query WRAPPED[] = {
    {{"-A", "hdr"}, "HDR: C:\\SRC\\PACKED.C(3)\n", "hdr: C:\\SRC\\PACKED.C(3)\n"},
    {{"-A", "one"}, "ONE: C:\\SRC\\PACKED.C(6)\n", "one: C:\\SRC\\PACKED.C(6)\n"},
    {{"-Rhdr"}, "C:\\SRC\\PACKED.C\t8\n", "C:\\SRC\\PACKED.C\t8\n"},
    {{"-Rone"}, "C:\\SRC\\PACKED.C\t8\n", "C:\\SRC\\PACKED.C\t8\n"},
    // no prototype or function named PACKED; nothing that DROP drops
    {{"-A", "PACKED"}, "PACKED: C:\\SRC\\PACKED.H(1)\n",
     "PACKED: C:\\SRC\\PACKED.H(1)\n"},
    {{"-Rgone"}, "", ""},
    // the functions of the list's second expansion, at the list's line
    {{"act_get_POP"}, "ACT_GET_POP: C:\\SRC\\ACTS.H(11)\n",
     "act_get_POP: C:\\SRC\\ACTS.H(11)\n"},
    {{"-A", "act_get_*"},
     "ACT_GET_POP: C:\\SRC\\ACTS.H(11)\nACT_GET_PUSH: C:\\SRC\\ACTS.H(11)\n",
     "act_get_POP: C:\\SRC\\ACTS.H(11)\nact_get_PUSH: C:\\SRC\\ACTS.H(11)\n"},
    {{"-A", "ACT"}, "ACT: C:\\SRC\\ACTS.H(5)\nACT: C:\\SRC\\ACTS.H(9)\n",
     "ACT: C:\\SRC\\ACTS.H(5)\nACT: C:\\SRC\\ACTS.H(9)\n"},
};
// clang-format on

// defs.h: a guard (lines 1, 2), a default definition under #ifndef (3 to
// 5), GROW, which calls grow (6), SHRINK, which calls shrink (7), OUTER,
// which expands GROW (8), UNUSED_OUTER, which expands SHRINK and calls Grow
// (9), and the prototypes.
const char* const DEFS_H =
    "#ifndef DEFS_H\n"
    "#define DEFS_H\n"
    "#ifndef LIMIT\n"
    "#define LIMIT 8\n"
    "#endif\n"
    "#define GROW(p) grow(p, LIMIT)\n"
    "#define SHRINK(p) shrink(p)\n"
    "#define OUTER(p) GROW(p)\n"
    "#define UNUSED_OUTER(p) SHRINK(p) + Grow(p)\n"
    "int grow(int p, int n);\n"
    "int shrink(int p);\n"
    "int Grow(int p);\n"
    "#endif\n";
// lib.c: run expands OUTER (7); nothing expands UNUSED_OUTER, so neither
// SHRINK nor shrink nor Grow is used; LIMIT undefined (9) and tested (10).
const char* const LIB_C =
    "#include \"defs.h\"\n"
    "int grow(int p, int n) { return p + n; }\n"
    "int shrink(int p) { return p - 1; }\n"
    "int Grow(int p) { return p; }\n"
    "int run(int p)\n"
    "{\n"
    "\treturn OUTER(p);\n"
    "}\n"
    "#undef LIMIT\n"
    "#ifdef LIMIT\n"
    "int limited = LIMIT;\n"
    "#endif\n";

// clang-format off
const precision_query EXPANDED[] = {
    // A guard's #ifndef belongs to its #define.
    {{"-RDEFS_H"}, "", ""},
    // In GROW, which is expanded; not the #ifndef of the default
    // definition (3) nor the #undef (lib.c 9); the #ifdef tests it.
    {{"-RLIMIT"}, "C:\\SRC\\DEFS.H\t6\nC:\\SRC\\LIB.C\t10\nC:\\SRC\\LIB.C\t11\n",
     "C:\\SRC\\DEFS.H\t6\nC:\\SRC\\LIB.C\t10\nC:\\SRC\\LIB.C\t11\n"},
    // In capitals grow is the macro GROW, expanded in OUTER.
    {{"-Rgrow"}, "C:\\SRC\\DEFS.H\t8\n", "C:\\SRC\\DEFS.H\t6\n"},
    {{"-Cgrow"}, "RUN\tC:\\SRC\\LIB.C\t7\n", "run\tC:\\SRC\\LIB.C\t7\n"},
    {{"-crun"}, "OUTER\tC:\\SRC\\LIB.C\t7\nGROW\tC:\\SRC\\LIB.C\t7\n",
     "OUTER\tC:\\SRC\\LIB.C\t7\nGROW\tC:\\SRC\\LIB.C\t7\ngrow\tC:\\SRC\\LIB.C\t7\n"},
    // Only in the body of a macro that nothing expands.
    {{"-RSHRINK"}, "", ""},
    {{"-Rshrink"}, "", ""},
    {{"-Cshrink"}, "", ""},
    {{"-RGrow"}, "C:\\SRC\\DEFS.H\t8\n", ""},
    {{"-CGrow"}, "RUN\tC:\\SRC\\LIB.C\t7\n", ""},
};
// clang-format on

// alias.c: an invocation outside any function (8) that ctags takes for
// the header of the function after it, byte_search (12 to 15), which
// calls helper (14); no function weak_alias, whose parameter run was.
const char* const ALIAS_C =
    "#define PREFIX(name) byte_##name\n"
    "int helper(int x) { return x; }\n"
    "int run(int x)\n"
    "{\n"
    "\treturn helper(x);\n"
    "}\n"
    "#ifdef _LIBC\n"
    "weak_alias (__run, run)\n"
    "#endif\n"
    "\n"
    "static int\n"
    "PREFIX(search) (int a, int b)\n"
    "{\n"
    "\treturn helper(a) + b;\n"
    "}\n";

// clang-format off
const precision_query MISREAD[] = {
    {{"-Rrun"}, "C:\\SRC\\ALIAS.C\t8\n", "C:\\SRC\\ALIAS.C\t8\n"},
    {{"byte_search"}, "BYTE_SEARCH: C:\\SRC\\ALIAS.C(12)\n",
     "byte_search: C:\\SRC\\ALIAS.C(12)\n"},
    {{"-Chelper"},
     "RUN\tC:\\SRC\\ALIAS.C\t5\nBYTE_SEARCH\tC:\\SRC\\ALIAS.C\t14\n",
     "run\tC:\\SRC\\ALIAS.C\t5\nbyte_search\tC:\\SRC\\ALIAS.C\t14\n"},
};
// clang-format on

// Builds a database of `files` (name, text) in src/ and puts each query
// to it without --case and with it.
template <size_t N>
void expect_answers(
    const std::vector<std::pair<const char*, const char*>>& files,
    const precision_query (&queries)[N]) {
  temp_dir dir;
  ASSERT_TRUE(make_dir(dir.at("src")));
  for (const auto& [name, text] : files) {
    ASSERT_TRUE(write_file(dir.at(std::string("src/") + name), text));
  }
  run_result b = run_program({MOLKDB_BINARY, "-q", "-f", dir.path + "/", "-d",
                              "C=" + dir.path, dir.at("src")});
  ASSERT_EQ(b.status, 0) << b.err;
  EXPECT_EQ(b.err, "");
  for (const precision_query& q : queries) {
    for (bool own : {false, true}) {
      std::vector<std::string> args = {"-f" + dir.path + "/"};
      if (own) {
        args.push_back("--case");
      }
      args.insert(args.end(), q.args.begin(), q.args.end());
      SCOPED_TRACE((own ? "--case " : "") + q.args.back());
      run_result r = run_molk(args, {.cwd = dir.path});
      std::string want = own ? q.own : q.plain;
      EXPECT_EQ(r.out, want);
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.status, want.empty() ? 100 : 101);
    }
  }
}

TEST(Precision, UsesAsTheCompilerSeesThem) {
  expect_answers({{"util.h", UTIL_H}, {"main.c", MAIN_C}, {"impl.h", IMPL_H}},
                 QUERIES);
}

// Uses where the compiler expands nothing: an #undef, the #ifndef of the
// name defined next, and the bodies of macros that no code expands.
TEST(Precision, UsesWhereNothingIsExpanded) {
  expect_answers({{"defs.h", DEFS_H}, {"lib.c", LIB_C}}, EXPANDED);
}

// The function after a macro invocation that ctags reads as its header
// is named by its own header.
TEST(Precision, AHeaderThatCtagsMisreads) {
  expect_answers({{"alias.c", ALIAS_C}}, MISREAD);
}

TEST(Precision, NamesThatMacrosPaste) {
  expect_answers({{"paste.h", PASTE_H}, {"paste.c", PASTE_C}}, PASTED);
}

TEST(Precision, DefinitionsThatMacrosWrapAndList) {
  expect_answers(
      {{"packed.h", PACKED_H}, {"packed.c", PACKED_C}, {"acts.h", ACTS_H}},
      WRAPPED);
}

}  // namespace
