// builder/model/tables_test.cc: items, definitions, references and files built
// from small scans written by hand, the limits of the record links, and the
// bytes of the table images.
#include "builder/model/tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "builder/model/sites.h"
#include "builder/model/tables_testutil.h"
#include "builder/reading/tokens.h"
#include "builder/sources/languages.h"

namespace molkdb {

namespace {

// A scan built line by line in the test.
struct model {
  tree_scan s;
  uint32_t file(const std::string& host) {
    source_file f;
    f.host_path = host;
    f.dos = {"C", "\\", host.substr(host.rfind('/') + 1)};
    f.size = 10;
    f.lines = 20;
    f.lang = find_language("C");
    s.files.push_back(f);
    return static_cast<uint32_t>(s.files.size() - 1);
  }
  uint32_t name(const std::string& n) {
    for (uint32_t i = 0; i < s.names.size(); ++i) {
      if (s.names[i] == n) {
        return i;
      }
    }
    s.names.push_back(n);
    return static_cast<uint32_t>(s.names.size() - 1);
  }
  // A definition with a body, its name used at its first line.
  void def(uint32_t f, const std::string& n, uint32_t line, uint32_t end,
           bool local = false) {
    s.tags.push_back({{line, end, true, local}, f, name(n)});
    use(f, line, n);
  }
  void proto(uint32_t f, const std::string& n, uint32_t line) {
    s.tags.push_back({{line, line, false, f == 0}, f, name(n)});
    use(f, line, n);
  }
  void use(uint32_t f, uint32_t line, const std::string& n,
           uint8_t place = PLACE_CODE) {
    s.uses.push_back({{line, name(n), place}, f});
  }
};

xref_tables build(const model& m, build_options opt = {}) {
  xref_tables t;
  std::string error;
  EXPECT_TRUE(build_xref(m.s, opt, &t, &error)) << error;
  return t;
}

TEST(BuildXref, FunctionsCallingEachOther) {
  model m;
  uint32_t a = m.file("/s/a.c");
  m.def(a, "ping", 1, 3);
  m.use(a, 2, "pong");
  m.def(a, "pong", 5, 7);
  m.use(a, 6, "ping");
  xref_tables t = build(m);
  EXPECT_EQ(fs_text(t), "PING 1 1 1; PONG 2 1 1; ");
  EXPECT_EQ(fd_text(t), "1 1 1; 1 5 1; ");
  // The call of pong stands in ping (FD 1) and names PONG (FS 2).
  EXPECT_EQ(fe_text(t), "1 2 2; 2 1 6; ");
  ASSERT_EQ(t.ff.size(), 1u);
  EXPECT_EQ(t.ff[0].cnt, 2u);
  EXPECT_EQ(t.ff[0].mcnt, 2u);
}

// A name after "." or "->" names only a member, one after #ifdef only a
// macro: a function of that name is no target, another item of the name
// in a later file is.
TEST(BuildXref, PlacesNameOnlyMembersOrMacros) {
  model m;
  uint32_t a = m.file("/s/a.c"), b = m.file("/s/b.h");
  m.def(a, "read", 1, 4);
  m.use(a, 2, "read", PLACE_MEMBER);  // ops->read
  m.use(a, 3, "read", PLACE_MACRO);   // #ifdef read
  m.use(a, 3, "len", PLACE_MEMBER);
  m.use(a, 4, "read");
  m.s.tags.push_back({{2, 2, true, false, true, false}, b, m.name("len")});
  m.use(b, 2, "len");
  m.s.tags.push_back({{5, 5, true, false, false, true}, b, m.name("read")});
  m.use(b, 5, "read", PLACE_MACRO);  // #define read ...
  xref_tables t = build(m);
  // FD: read 1 (a.c), len 2, read 3 (b.h); FS: LEN 1, READ 2, READ 3.
  EXPECT_EQ(fs_text(t), "LEN 2 1 1; READ 1 1 1; READ 3 1 1; ");
  EXPECT_EQ(fe_text(t), "1 3 3; 1 1 3; 1 2 4; ");
}

// A name after struct names only a struct, a plain one in C none; on a
// line that holds both, a prototype's site takes the plain name and the
// name after struct is a reference.
TEST(BuildXref, TagsAreNamedOnlyAfterTheirKeyword) {
  model m;
  uint32_t a = m.file("/s/a.c"), h = m.file("/s/s.h");
  m.def(a, "stat", 3, 6);             // int stat(...) {
  m.use(a, 4, "stat", PLACE_TAG);     //   struct stat st;
  m.use(a, 5, "stat", PLACE_C_CODE);  //   return stat(...);
  m.use(a, 5, "S", PLACE_TAG);        //   ... + sizeof(struct S): a macro
  m.s.tags.push_back(
      {{1, 1, true, false, false, false, true}, h, m.name("stat")});
  m.use(h, 1, "stat", PLACE_TAG);  // struct stat { ... };
  m.s.tags.push_back({{2, 2, false, false}, h, m.name("stat")});
  m.use(h, 2, "stat", PLACE_TAG);  // struct stat *stat(void);
  m.use(h, 2, "stat", PLACE_C_CODE);
  m.use(h, 3, "stat");  // read as C++: the struct of its own file
  m.s.tags.push_back({{4, 4, true, false, false, true}, h, m.name("S")});
  m.use(h, 4, "S", PLACE_MACRO);  // #define S stat
  m.use(h, 4, "stat");
  xref_tables t = build(m);
  // FD: stat 1 (a.c), stat 2, S 3 (s.h); FS: S 3, STAT 1 (the function),
  // STAT 2.
  EXPECT_EQ(fs_text(t), "S 3 1 1; STAT 1 1 1; STAT 2 1 4; ");
  EXPECT_EQ(fe_text(t), "1 3 4; 1 2 5; 1 1 5; 4 3 2; 4 3 3; 3 3 4; ");
}

TEST(BuildXref, StaticFunctionsOfOneNameInTwoFiles) {
  model m;
  uint32_t a = m.file("/s/a.c"), b = m.file("/s/b.c"), c = m.file("/s/c.c");
  m.def(a, "step", 1, 2, true);
  m.def(a, "run_a", 4, 6);
  m.use(a, 5, "step");
  m.def(b, "step", 1, 2, true);
  m.def(b, "run_b", 4, 6);
  m.use(b, 5, "step");
  m.def(c, "main", 1, 3);
  m.use(c, 2, "step");  // sees neither static
  m.use(c, 2, "run_b");
  xref_tables t = build(m);
  // FD: a.c step 1, run_a 2; b.c step 3, run_b 4; c.c main 5.
  EXPECT_EQ(fs_text(t),
            "MAIN 5 1 0; RUN_A 2 1 0; RUN_B 4 1 1; STEP 1 1 1; STEP 3 1 1; ");
  EXPECT_EQ(fe_text(t), "2 4 5; 4 5 5; 5 3 2; ");
}

// Through includes a use sees the statics of its translation units and
// the items of the files they include, before the first item of its name
// that every file sees.
TEST(BuildXref, IncludesDecideWhatAUseSees) {
  model m;
  uint32_t a = m.file("/s/a.c"), ai = m.file("/s/a_impl.c"),
           ah = m.file("/s/a.h"), b = m.file("/s/b.c"),
           bi = m.file("/s/b_impl.inc"), c = m.file("/s/c.c"),
           m1 = m.file("/s/one/m.h"), m2 = m.file("/s/two/m.h");
  m.s.files[a].includes = {"\"a.h\"", "\"a_impl.c\"", "<one/m.h>"};
  m.s.files[b].includes = {"\"b_impl.inc\"", "\"two/m.h\""};
  m.def(a, "step", 1, 2, true);
  m.def(ai, "run_a", 1, 3);
  m.use(ai, 2, "step");  // a.c's static
  m.use(ai, 3, "MAX");   // one/m.h's, which a.c includes
  m.def(ah, "STEP_TWICE", 1, 1);
  m.use(ah, 1, "step");  // a.c's static
  m.def(b, "step", 1, 2, true);
  m.def(bi, "run_b", 1, 3);
  m.use(bi, 2, "step");  // b.c's static
  m.use(bi, 3, "MAX");   // two/m.h's, which b.c includes
  m.def(c, "main", 1, 3);
  m.use(c, 2, "step");  // sees neither static
  m.use(c, 3, "MAX");   // includes neither: the first
  m.def(m1, "MAX", 1, 1);
  m.def(m2, "MAX", 1, 1);
  xref_tables t = build(m);
  // FD: step 1 (a.c), run_a 2, STEP_TWICE 3, step 4 (b.c), run_b 5,
  // main 6, MAX 7 (one/m.h), MAX 8 (two/m.h). FS: MAIN 1, MAX 2, MAX 3,
  // RUN_A 4, RUN_B 5, STEP 6, STEP 7, STEP_TWICE 8.
  EXPECT_EQ(fe_text(t), "2 6 2; 2 2 3; 3 6 1; 5 7 2; 5 3 3; 6 2 3; ");
}

TEST(BuildXref, UsesOutsideFunctionsGetThePseudoDefinitionOfTheirFile) {
  model m;
  uint32_t a = m.file("/s/a.c"), h = m.file("/s/h.h");
  m.def(a, "f", 3, 5);
  m.use(a, 1, "f");  // before the definition
  m.use(a, 9, "f");  // after it, in an initializer
  m.use(h, 2, "f");  // a file without definitions
  xref_tables t = build(m);
  EXPECT_EQ(fd_text(t), "1 3 1; 1 0 0; 2 0 0; ");
  EXPECT_EQ(fs_text(t), "F 1 1 3; ") << "no item points at a pseudo definition";
  EXPECT_EQ(fe_text(t), "2 1 1; 2 1 9; 3 1 2; ");
}

TEST(BuildXref, DefinitionSitesCountOnceAndOnlyOnce) {
  model m;
  uint32_t a = m.file("/s/a.c");
  m.def(a, "fact", 1, 1);
  m.use(a, 1, "fact");  // int fact(int n) { return n ? n * fact(n - 1) : 1; }
  xref_tables t = build(m);
  EXPECT_EQ(fe_text(t), "1 1 1; ");
}

TEST(BuildXref, PrototypesAreNoUsesAndItemsOnlyOnRequest) {
  model m;
  uint32_t h = m.file("/s/x.h"), a = m.file("/s/a.c");
  m.proto(h, "lib", 1);
  m.proto(h, "f", 2);
  m.def(a, "f", 1, 4);
  m.use(a, 2, "lib");
  xref_tables t = build(m);
  EXPECT_EQ(fs_text(t), "F 1 1 0; ");
  EXPECT_EQ(fe_text(t), "");

  build_options opt;
  opt.prototypes = true;
  t = build(m, opt);
  // lib, declared in x.h line 1, gets STATUS 2 and its use in f.
  EXPECT_EQ(fd_text(t), "1 1 2; 2 1 1; ");
  EXPECT_EQ(fs_text(t), "F 2 1 0; LIB 1 2 1; ");
  EXPECT_EQ(fe_text(t), "2 2 2; ");
}

TEST(BuildXref, NamesDifferingInCaseStayApart) {
  model m;
  uint32_t a = m.file("/s/a.c");
  m.def(a, "Open", 1, 2);
  m.def(a, "open", 4, 6);
  m.use(a, 5, "Open");
  xref_tables t = build(m);
  EXPECT_EQ(fs_text(t), "OPEN 1 1 1; OPEN 2 1 0; ");
  EXPECT_EQ(fe_text(t), "2 1 5; ");
  // Their spellings, record for record, tell them apart.
  EXPECT_EQ(t.spelled, (std::vector<std::string>{"Open", "open"}));
}

TEST(BuildXref, OverlongNameStopsOrIsLeftOut) {
  model m;
  uint32_t a = m.file("/s/a.c");
  std::string long_name(81, 'x');
  m.def(a, std::string(80, 'y'), 1, 2);
  m.def(a, long_name, 4, 6);
  xref_tables t;
  std::string error;
  EXPECT_FALSE(build_xref(m.s, {}, &t, &error));
  EXPECT_NE(error.find("80 characters"), std::string::npos) << error;

  build_options keep;
  keep.keep_first = true;
  t = build(m, keep);
  EXPECT_EQ(t.fs.size(), 1u);
  ASSERT_EQ(t.left_out.size(), 1u);
  EXPECT_EQ(t.left_out[0],
            "1 definition left out: names longer than 80 characters");
}

TEST(BuildXref, LinesBeyondTheFieldStopOrAreLeftOut) {
  model m;
  uint32_t a = m.file("/s/a.c");
  m.def(a, "f", 1, 200000);
  m.use(a, 100000, "f");
  xref_tables t;
  std::string error;
  EXPECT_FALSE(build_xref(m.s, {}, &t, &error));
  EXPECT_NE(error.find("99,999"), std::string::npos) << error;
  build_options keep;
  keep.keep_first = true;
  t = build(m, keep);
  EXPECT_EQ(fe_text(t), "");
  EXPECT_EQ(t.left_out.size(), 1u);
}

TEST(BuildXref, TooManyFilesStopOrKeepTheFirst) {
  model m;
  for (uint32_t i = 0; i < LINK_MAX + 2; ++i) {
    m.file("/s/f" + std::to_string(i) + ".c");
  }
  xref_tables t;
  std::string error;
  EXPECT_FALSE(build_xref(m.s, {}, &t, &error));
  EXPECT_NE(error.find("more than 99,999 files"), std::string::npos) << error;
  build_options keep;
  keep.keep_first = true;
  t = build(m, keep);
  EXPECT_EQ(t.ff.size(), LINK_MAX);
  ASSERT_EQ(t.left_out.size(), 1u);
  EXPECT_EQ(t.left_out[0].rfind("2 files left out, from /s/f99999.c on", 0), 0u)
      << t.left_out[0];
}

TEST(BuildXref, PseudoDefinitionsCountTowardsTheDefinitionLimit) {
  model m;
  uint32_t a = m.file("/s/a.c"), b = m.file("/s/b.c");
  for (uint32_t i = 0; i < LINK_MAX - 1; ++i) {
    m.s.names.push_back("f" + std::to_string(i));
    m.s.tags.push_back({{i + 1, i + 1, true, false}, a, i});
  }
  m.s.uses.push_back(
      {{LINK_MAX, 0}, a});  // outside every function: one more FD
  m.def(b, "g", 1, 2);
  build_options keep;
  keep.keep_first = true;
  xref_tables t = build(m, keep);
  EXPECT_EQ(t.fd.size(), LINK_MAX);
  EXPECT_EQ(t.ff.size(), 1u);
  ASSERT_EQ(t.left_out.size(), 1u);
  EXPECT_NE(t.left_out[0].find("definitions"), std::string::npos)
      << t.left_out[0];
  EXPECT_EQ(t.fe.back().id_d, LINK_MAX)
      << "the use outside links to the last FD record";
}

// The answer on a scan with the uses of the first files alone is that of
// the whole scan once it falls below their number; the -k scan of a large
// tree stops there.
TEST(KeptFiles, UsesOfTheFirstFilesDecideOnceTheCutFallsAmongThem) {
  model m;
  uint32_t first = m.file("/s/a.c");
  for (uint32_t i = 0; i < LINK_MAX - 3; ++i) {
    m.s.names.push_back("f" + std::to_string(i));
    m.s.tags.push_back({{i + 1, i + 1, true, false}, first, i});
  }
  for (int k = 1; k < 5; ++k) {
    std::string n = "g" + std::to_string(k);
    uint32_t f = m.file("/s/" + n + ".c");
    m.def(f, n, 1, 2);
    if (k < 3) {
      m.use(f, 4, "f0");  // outside its function: a pseudo definition
    }
  }
  build_options keep;
  keep.keep_first = true;
  uint32_t whole = kept_files(m.s, keep);
  EXPECT_EQ(whole, 2u) << "the pseudo definition of the third file passes";
  EXPECT_EQ(build(m, keep).ff.size(), whole);
  for (uint32_t read = 0; read <= 5; ++read) {
    SCOPED_TRACE("uses of " + std::to_string(read) + " files");
    model partial = m;
    partial.s.uses.clear();
    for (const name_use& u : m.s.uses) {
      if (u.file < read) {
        partial.s.uses.push_back(u);
      }
    }
    uint32_t kept = kept_files(partial.s, keep);
    if (kept < read) {
      EXPECT_EQ(kept, whole);
    }
    EXPECT_EQ(kept < read, read >= 3);
  }
}

// A small random scan: a few files of functions (some static, some class
// members), macros and prototypes of a few names, and uses in every place,
// inside and outside functions, of names defined before, after or nowhere,
// some at a definition's own site.
tree_scan random_scan(uint32_t seed) {
  uint32_t state = seed * 2654435761u + 1;
  auto next = [&](uint32_t below) {
    state = state * 1103515245u + 12345u;
    return (state >> 8) % below;
  };
  tree_scan s;
  uint32_t names = 2 + next(9);
  for (uint32_t n = 0; n < names; ++n) {
    s.names.push_back("n" + std::to_string(n));
  }
  uint32_t files = 2 + next(7);
  for (uint32_t f = 0; f < files; ++f) {
    source_file file;
    file.host_path = "/s/f" + std::to_string(f) + ".c";
    file.dos = {"C", "\\S\\", "F" + std::to_string(f) + ".C"};
    file.lines = 80;
    s.files.push_back(file);
    // Definitions at lines 10k+1 to 10k+5, uses on any line.
    for (uint32_t k = 0; k < 7; ++k) {
      uint32_t kind = next(8);
      if (kind >= 5) {
        continue;
      }
      uint32_t line = 10 * k + 1;
      tag_site t{{line, line, true, false}, f, next(names)};
      if (kind <= 1) {
        t.end = line + 4;  // a function
        t.file_local = next(3) == 0;
        t.member = next(4) == 0;
        t.type_tag = !t.member && next(4) == 0;  // or a struct
      } else if (kind == 2) {
        t.macro = true;
      } else {
        t.body = false;  // a prototype
      }
      s.tags.push_back(t);
      if (next(2) == 0) {
        s.uses.push_back({{line, t.name, PLACE_CODE}, f});  // its own site
      }
    }
    std::vector<name_use> uses;
    for (uint32_t k = next(9); k > 0; --k) {
      uses.push_back({{1 + next(80), next(names),
                       static_cast<uint8_t>(next(5) < 3 ? 0 : next(PLACES))},
                      f});
    }
    std::stable_sort(
        uses.begin(), uses.end(),
        [](const name_use& a, const name_use& b) { return a.line < b.line; });
    std::vector<name_use> all;
    std::merge(s.uses.begin(), s.uses.end(), uses.begin(), uses.end(),
               std::back_inserter(all),
               [](const name_use& a, const name_use& b) {
                 return a.file != b.file ? a.file < b.file : a.line < b.line;
               });
    s.uses = all;
  }
  return s;
}

// The same with includes: every third file a header, and each file
// including a few others.
tree_scan random_scan_with_includes(uint32_t seed) {
  tree_scan s = random_scan(seed);
  uint32_t state = seed * 40503u + 7;
  auto next = [&](uint32_t below) {
    state = state * 1103515245u + 12345u;
    return (state >> 8) % below;
  };
  uint32_t files = static_cast<uint32_t>(s.files.size());
  for (uint32_t f = 0; f < files; ++f) {
    source_file& file = s.files[f];
    file.lang = find_language("C");
    if (f % 3 == 2) {
      file.host_path.back() = 'h';
    }
    for (uint32_t k = next(3); k > 0; --k) {
      file.includes.push_back("<f" + std::to_string(next(files)) + ".*>");
    }
  }
  for (source_file& file : s.files) {
    for (std::string& i : file.includes) {
      uint32_t g = static_cast<uint32_t>(std::stoul(i.substr(2)));
      i = "<" + s.files[g].host_path.substr(3) + ">";
    }
  }
  return s;
}

// The scan of its first `files` files alone.
tree_scan first_files(const tree_scan& s, uint32_t files) {
  tree_scan p = s;
  p.files.resize(files);
  std::erase_if(p.tags, [&](const tag_site& t) { return t.file >= files; });
  std::erase_if(p.uses, [&](const name_use& u) { return u.file >= files; });
  return p;
}

size_t records_of(const xref_tables& t) {
  return std::max({t.ff.size(), t.fs.size(), t.fd.size()});
}

// With -k and any limit, the tables are those of the files kept alone
// (built with no limit but that of the format), which fit, and the files
// kept and the next one would not: the check counts exactly the records
// the tables hold, and no file after the cut changes them. Without -k the
// run stops exactly when the tables of the whole tree would not fit.
TEST(LimitCheck, CountsWhatTheTablesHold) {
  for (uint32_t seed = 0; seed < 300; ++seed) {
    tree_scan scan = random_scan(seed);
    for (bool prototypes : {false, true}) {
      build_options free_opt;
      free_opt.prototypes = prototypes;
      for (uint32_t most = 1; most <= 24; ++most) {
        SCOPED_TRACE("seed " + std::to_string(seed) + ", limit " +
                     std::to_string(most) + (prototypes ? ", -p" : ""));
        build_options keep = free_opt;
        keep.keep_first = true;
        keep.records_max = most;
        xref_tables cut;
        std::string error;
        ASSERT_TRUE(build_xref(scan, keep, &cut, &error)) << error;
        uint32_t kept = static_cast<uint32_t>(cut.ff.size());
        EXPECT_EQ(kept_files(scan, keep), kept);
        xref_tables alone;
        ASSERT_TRUE(
            build_xref(first_files(scan, kept), free_opt, &alone, &error))
            << error;
        EXPECT_LE(records_of(alone), most);
        EXPECT_EQ(table_images(cut), table_images(alone));
        xref_tables unlimited;
        ASSERT_TRUE(build_xref(scan, free_opt, &unlimited, &error)) << error;
        if (kept < scan.files.size()) {
          // The note ends with what the tables of every file would hold
          // more.
          auto more = [](size_t whole, size_t part, const std::string& what) {
            size_t d = whole >= part ? whole - part : part - whole;
            return std::to_string(d) + (whole >= part ? " more " : " fewer ") +
                   what + (d == 1 ? "" : "s");
          };
          ASSERT_EQ(cut.left_out.size(), 1u);
          EXPECT_TRUE(cut.left_out[0].ends_with(
              "; without the limit the tables would hold " +
              more(unlimited.fs.size(), cut.fs.size(), "item") + ", " +
              more(unlimited.fd.size(), cut.fd.size(), "definition") + " and " +
              more(unlimited.fe.size(), cut.fe.size(), "reference")))
              << cut.left_out[0];
        } else {
          EXPECT_TRUE(cut.left_out.empty());
        }
        if (kept < scan.files.size()) {
          xref_tables more;
          ASSERT_TRUE(
              build_xref(first_files(scan, kept + 1), free_opt, &more, &error))
              << error;
          EXPECT_GT(records_of(more), most) << "the next file would fit";
        }
        build_options stop = free_opt;
        stop.records_max = most;
        xref_tables whole;
        EXPECT_EQ(build_xref(scan, stop, &whole, &error),
                  records_of(unlimited) <= most);
      }
    }
  }
}

// With includes a static item counts as seen by every file in the check:
// the tables of the files kept still fit, and are those of those files
// alone.
TEST(LimitCheck, KeepsWithinTheLimitThroughIncludes) {
  for (uint32_t seed = 0; seed < 100; ++seed) {
    tree_scan scan = random_scan_with_includes(seed);
    for (uint32_t most = 1; most <= 24; ++most) {
      SCOPED_TRACE("seed " + std::to_string(seed) + ", limit " +
                   std::to_string(most));
      build_options keep;
      keep.keep_first = true;
      keep.records_max = most;
      xref_tables cut, alone;
      std::string error;
      ASSERT_TRUE(build_xref(scan, keep, &cut, &error)) << error;
      uint32_t kept = static_cast<uint32_t>(cut.ff.size());
      EXPECT_EQ(kept_files(scan, keep), kept);
      ASSERT_TRUE(build_xref(first_files(scan, kept), {}, &alone, &error))
          << error;
      EXPECT_LE(records_of(alone), most);
      EXPECT_EQ(table_images(cut), table_images(alone));
    }
  }
}

uint32_t u16_at(const std::string& s, size_t at) {
  return static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8;
}

// The kind and role of each item go in FS order, the call mark of each
// reference in FE order.
TEST(BuildXref, KindsRolesAndCallMarksFollowTheirRecords) {
  model m;
  uint32_t a = m.file("/s/a.c");
  m.def(a, "zeta", 1, 3);
  m.s.tags.back().kind = "function";
  m.s.tags.back().role = 'F';
  m.def(a, "ALPHA", 5, 5);
  m.s.tags.back().kind = "macro";
  m.s.tags.back().role = 'M';
  m.use(a, 2, "ALPHA");
  m.s.uses.back().call = USE_CALL;
  m.use(a, 2, "zeta");
  m.use(a, 5, "zeta");
  m.s.uses.back().call = USE_THROUGH;
  xref_tables t = build(m);
  EXPECT_EQ(fs_text(t), "ALPHA 2 1 1; ZETA 1 1 2; ");
  EXPECT_EQ(t.kinds, (std::vector<std::string>{"macro", "function"}));
  EXPECT_EQ(t.roles, (std::vector<char>{'M', 'F'}));
  EXPECT_EQ(fe_text(t), "1 1 2; 1 2 2; 2 2 5; ");
  EXPECT_EQ(t.calls, (std::vector<char>{'C', ' ', 'T'}));
}

TEST(TableImages, LayoutsAndRecords) {
  model m;
  uint32_t a = m.file("/s/a.c");
  m.s.files[a].ftime = -2085978496;
  m.s.files[a].size = 1234567;
  m.def(a, "f", 3, 5);
  m.s.tags.back().kind = "function";
  m.s.tags.back().role = 'F';
  m.use(a, 9, "f");
  m.s.uses.back().call = USE_CALL;
  m.use(a, 10, "f");
  xref_tables t = build(m);
  std::vector<std::string> img = table_images(t);
  ASSERT_EQ(img.size(), 4u);
  // FN: NAME C80 as spelled, KIND C16 and ROLE C1.
  std::string fn = spellings_image(t);
  EXPECT_EQ(u16_at(fn, 8), 32u * 3 + 34);
  EXPECT_EQ(u16_at(fn, 10), 98u);
  EXPECT_EQ(
      fn.substr(32 * 3 + 34, 98),
      " f" + std::string(79, ' ') + "function" + std::string(8, ' ') + "F");
  // A kind longer than KIND is cut to it.
  t.kinds[0] = "subroutineDeclaration";
  EXPECT_EQ(spellings_image(t).substr(32 * 3 + 34 + 1 + 80, 17),
            "subroutineDeclarF");
  // FC: CALL C1, one record per FE record.
  std::string fc = call_marks_image(t);
  EXPECT_EQ(u16_at(fc, 4), 2u);  // the record count (u32)
  EXPECT_EQ(u16_at(fc, 8), 32u * 1 + 34);
  EXPECT_EQ(u16_at(fc, 10), 2u);
  EXPECT_EQ(fc.substr(32 + 34), " C  \x1a");
  const struct {
    int fields;
    uint32_t record_length;
  } want[] = {{4, 96}, {3, 16}, {4, 17}, {10, 557}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(u16_at(img[i], 8), 32u * want[i].fields + 34);  // header length
    EXPECT_EQ(u16_at(img[i], 10), want[i].record_length);     // record length
  }
  size_t fe_rec = 32 * 4 + 34;
  EXPECT_EQ(img[2].substr(fe_rec, 17), " E    2    1    9");
  size_t ff_rec = 32 * 10 + 34;
  EXPECT_EQ(img[3].substr(ff_rec + 1 + 255 + 255, 1 + 11 + 7),
            "C-2085978496"
            "1234567");
}

}  // namespace

}  // namespace molkdb
