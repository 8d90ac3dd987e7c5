// builder/writing/split_test.cc: small tables of a whole tree, written by hand,
// dealt to parts within the limits, and the tables of each part cut from
// them: the foreign items and copied files that the references to other
// parts need, counted as the parts are planned.
#include "builder/writing/split.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "builder/model/tables_testutil.h"
#include "builder/reading/tokens.h"
#include "xref/records.h"

namespace molkdb {

namespace {

// One file of a hand-made tree: the items it defines (one definition per
// line from 1) and the names that its first definition refers to (its
// pseudo definition when it defines none), each on line 1. A name names
// the file's own item of that name, else the first file's.
struct file_plan {
  std::string path;
  std::vector<std::string> defines;
  std::vector<std::string> refers;
};

// The whole tables of `files`, kept as molkdb keeps them: FD and FE file
// by file, FS by NAME, then by definition.
xref_tables whole_of(const std::vector<file_plan>& files) {
  xref_tables w;
  std::vector<std::pair<std::string, uint32_t>> items;  // NAME, FD record
  std::vector<uint32_t> caller(files.size());
  for (uint32_t f = 0; f < files.size(); ++f) {
    const file_plan& plan = files[f];
    ff_row& file = w.ff.emplace_back();
    file.host_path = plan.path;
    file.drive = "C";
    file.path = "\\";
    file.fname = plan.path;
    file.cnt = static_cast<uint32_t>(plan.defines.size());
    file.mcnt = static_cast<uint32_t>(plan.refers.size());
    for (uint32_t k = 0; k < plan.defines.size(); ++k) {
      w.fd.push_back({f + 1, k + 1, STATUS_BODY});
      items.push_back({plan.defines[k], static_cast<uint32_t>(w.fd.size())});
    }
    if (plan.defines.empty() && !plan.refers.empty()) {
      w.fd.push_back({f + 1, 0, 0});  // the pseudo definition
    }
    caller[f] = static_cast<uint32_t>(w.fd.size() + 1 -
                                      std::max<size_t>(plan.defines.size(), 1));
  }
  std::stable_sort(
      items.begin(), items.end(),
      [](const auto& a, const auto& b) { return a.first < b.first; });
  std::map<uint32_t, uint32_t> fs_of_fd;
  for (const auto& [name, fd] : items) {
    w.fs.push_back({name, fd, STATUS_BODY, 0});
    fs_of_fd[fd] = static_cast<uint32_t>(w.fs.size());
  }
  for (uint32_t f = 0; f < files.size(); ++f) {
    for (const std::string& name : files[f].refers) {
      uint32_t target = 0;
      for (const fs_row& s : w.fs) {
        bool own = w.fd[s.id_d - 1].id_src == f + 1;
        if (s.name == name && (target == 0 || own)) {
          target = fs_of_fd[s.id_d];
          if (own) {
            break;
          }
        }
      }
      EXPECT_NE(target, 0u) << name << " is defined nowhere";
      w.fe.push_back({caller[f], target, 1});
      ++w.fs[target - 1].mcnt;
    }
  }
  return w;
}

std::string ranges_text(const std::vector<part_range>& parts) {
  std::string s;
  for (const part_range& p : parts) {
    s += std::to_string(p.first) + "-" + std::to_string(p.end) + " ";
  }
  return s;
}

std::vector<xref_tables> cut(const xref_tables& whole,
                             const std::vector<part_range>& parts) {
  std::vector<xref_tables> out;
  part_cutter cutter(whole, parts);
  cut_scratch scratch;
  for (size_t k = 0; k < parts.size(); ++k) {
    out.push_back(cutter.cut(k, scratch));
  }
  return out;
}

std::string ff_text(const xref_tables& t) {
  std::string s;
  for (const ff_row& r : t.ff) {
    s += r.host_path + " " + std::to_string(r.flag) + "; ";
  }
  return s;
}

// A reference as one database of the whole tree answers it: the caller's
// file and line, the item's name, the file and line of its definition.
std::string reference_text(const xref_tables& t, const fe_row& e) {
  const fd_row& from = t.fd[e.id_d - 1];
  const fs_row& item = t.fs[e.id_s - 1];
  const fd_row& def = t.fd[item.id_d - 1];
  return t.ff[from.id_src - 1].host_path + ":" + std::to_string(from.line) +
         " " + item.name + " " + t.ff[def.id_src - 1].host_path + ":" +
         std::to_string(def.line);
}

// Eight files that refer to earlier and later files, one (d.c) only at
// file scope, one (e.c) to its own item.
const std::vector<file_plan> TREE = {
    {"a.c", {"A1", "A2"}, {"H1", "B1"}},
    {"b.c", {"B1"}, {"A1"}},
    {"c.c", {"C1", "C2", "C3"}, {"A2", "H1"}},
    {"d.c", {}, {"C1", "B1"}},
    {"e.c", {"E1"}, {"E1", "G1"}},
    {"f.c", {"F1", "F2"}, {"A1", "A2", "C3"}},
    {"g.c", {"G1"}, {"F1"}},
    {"h.c", {"H1", "H2"}, {"G1", "A1"}},
};

// Each part within the limits (or one file alone above --part-size), none
// that could have taken the next file, and together the tables answer
// every reference as the whole ones do, each once.
TEST(PlanParts, PartsStayWithinTheLimitsAndTakeWhatFits) {
  const xref_tables whole = whole_of(TREE);
  // clang-format off
  const struct { uint32_t definitions, records; const char* parts; } cases[] = {
      {LINK_MAX, LINK_MAX, "0-8 "},
      {6,        LINK_MAX, "0-2 2-3 3-5 5-7 7-8 "},  // worked by hand
      {4,        LINK_MAX, "0-2 2-3 3-4 4-5 5-6 6-7 7-8 "},  // c.c, f.c alone above 4
      {10,       LINK_MAX, "0-5 5-8 "},
      {LINK_MAX, 5,        "0-2 2-3 3-5 5-6 6-8 "},  // by FS and FF records
      {5,        6,        "0-2 2-3 3-5 5-6 6-8 "},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.definitions) + " " +
                 std::to_string(c.records));
    part_limits limits;
    limits.definitions = c.definitions;
    limits.records = c.records;
    std::vector<part_range> parts;
    std::string error;
    ASSERT_TRUE(plan_parts(whole, limits, &parts, &error)) << error;
    EXPECT_EQ(ranges_text(parts), c.parts);
    std::vector<xref_tables> tables = cut(whole, parts);
    ASSERT_EQ(tables.size(), parts.size());
    auto fits = [&](const xref_tables& t, bool alone) {
      return (t.fd.size() <= c.definitions || alone) &&
             t.fd.size() <= c.records && t.fs.size() <= c.records &&
             t.ff.size() <= c.records;
    };
    std::vector<std::string> references;
    for (size_t k = 0; k < parts.size(); ++k) {
      SCOPED_TRACE(k);
      EXPECT_TRUE(fits(tables[k], parts[k].end - parts[k].first == 1));
      if (k + 1 < parts.size()) {  // one file more breaks a limit
        std::vector<part_range> more = {{parts[k].first, parts[k].end + 1}};
        EXPECT_FALSE(fits(cut(whole, more)[0], false));
      }
      for (const fe_row& e : tables[k].fe) {
        references.push_back(reference_text(tables[k], e));
      }
    }
    std::vector<std::string> want;
    for (const fe_row& e : whole.fe) {
      want.push_back(reference_text(whole, e));
    }
    EXPECT_EQ(references, want);
  }
}

// a.c refers to B of b.c: alone it would need a foreign item (two FD
// records), but b.c joins it and B is then its own.
TEST(PlanParts, NoForeignItemForALaterFileOfThePart) {
  const xref_tables whole =
      whole_of({{"a.c", {"A"}, {"B"}}, {"b.c", {"B"}, {"A"}}});
  part_limits limits;
  limits.definitions = 2;
  std::vector<part_range> parts;
  std::string error;
  ASSERT_TRUE(plan_parts(whole, limits, &parts, &error)) << error;
  EXPECT_EQ(ranges_text(parts), "0-2 ");
  xref_tables part = cut(whole, parts)[0];
  EXPECT_EQ(fs_text(part), "A 1 1 1; B 2 1 1; ");
  EXPECT_EQ(fd_text(part), "1 1 1; 2 1 1; ");
  EXPECT_EQ(ff_text(part), "a.c 0; b.c 0; ");
}

TEST(PlanParts, FileAboveThePartSizeGetsAPartOfItsOwn) {
  const xref_tables whole = whole_of({{"a.c", {"A"}, {"B2"}},
                                      {"big.c", {"B1", "B2", "B3", "B4"}, {}},
                                      {"c.c", {"C"}, {"A"}}});
  part_limits limits;
  limits.definitions = 3;
  std::vector<part_range> parts;
  std::string error;
  ASSERT_TRUE(plan_parts(whole, limits, &parts, &error)) << error;
  EXPECT_EQ(ranges_text(parts), "0-1 1-2 2-3 ");
  EXPECT_EQ(cut(whole, parts)[1].fd.size(), 4u);
}

// A file counts once among the FF records of a part: as a copy however
// many of its items the part refers to, and not at all as a copy once it
// joins the part. Files without items (x2.h to x4.h) make FF the limit.
TEST(PlanParts, CopiedFileCountsOnce) {
  const xref_tables whole = whole_of({{"x1.c", {"X"}, {"Z1", "Z2"}},
                                      {"x2.h", {}, {}},
                                      {"x3.h", {}, {}},
                                      {"x4.h", {}, {}},
                                      {"z.c", {"Z1", "Z2"}, {}},
                                      {"zz.c", {"ZZ"}, {}}});
  part_limits limits;
  limits.records = 5;
  std::vector<part_range> parts;
  std::string error;
  ASSERT_TRUE(plan_parts(whole, limits, &parts, &error)) << error;
  EXPECT_EQ(ranges_text(parts), "0-5 5-6 ");
}

// The record limit bounds the FD records too, where it lies below the part
// size: d.c's pseudo definition would be a fourth in the part of a.c.
TEST(PlanParts, RecordLimitHoldsBelowThePartSize) {
  const xref_tables whole =
      whole_of({{"a.c", {"A1", "A2", "A3"}, {}}, {"d.c", {}, {"A1"}}});
  part_limits limits;
  limits.records = 3;
  std::vector<part_range> parts;
  std::string error;
  ASSERT_TRUE(plan_parts(whole, limits, &parts, &error)) << error;
  EXPECT_EQ(ranges_text(parts), "0-1 1-2 ");
  EXPECT_EQ(fd_text(cut(whole, parts)[1]), "1 0 0; 2 1 1; ");
}

// The scan of the same files: one tag with a body per item, by line.
tree_scan scan_of(const std::vector<file_plan>& files) {
  tree_scan scan;
  for (uint32_t f = 0; f < files.size(); ++f) {
    scan.files.push_back({});
    for (uint32_t k = 0; k < files[f].defines.size(); ++k) {
      tag_site t;
      t.line = t.end = k + 1;
      t.body = true;
      t.file = f;
      t.name = static_cast<uint32_t>(scan.names.size());
      scan.names.push_back(files[f].defines[k]);
      scan.tags.push_back(t);
    }
  }
  return scan;
}

// A set for sure (no words, no build state) only where the plan makes more
// than one part; one file alone above the part size is one part.
TEST(SurelyParts, OnlyWhereThePlanMakesParts) {
  const struct {
    const char* name;
    std::vector<file_plan> files;
    uint32_t definitions, records;
    bool sure;
  } cases[] = {
      {"within the part size", TREE, 20, 100, false},
      {"more items than the part size", TREE, 8, 100, true},
      {"more files than records", TREE, 100, 7, true},
      {"one file above the part size",
       {{"big.c", {"B1", "B2", "B3"}, {}}},
       2,
       100,
       false},
      {"one file's foreign items and pseudo definitions uncounted",
       {{"a.c", {"A1"}, {}}, {"d.c", {}, {"A1"}}},
       1,
       100,
       false},
  };
  for (const auto& c : cases) {
    part_limits limits;
    limits.definitions = c.definitions;
    limits.records = c.records;
    EXPECT_EQ(surely_parts(scan_of(c.files), limits), c.sure) << c.name;
    std::vector<part_range> parts;
    std::string error;
    if (c.sure && plan_parts(whole_of(c.files), limits, &parts, &error)) {
      EXPECT_GT(parts.size(), 1u) << c.name;
    }
  }
  // Names too long for FS.NAME and lines past FD.LINE make no items.
  tree_scan scan = scan_of({{"a.c", {"A", "B"}, {}}, {"b.c", {"C"}, {}}});
  scan.names[0].assign(ITEM_NAME_MAX + 1, 'A');
  scan.tags[1].line = LINE_MAX_STORED + 1;
  part_limits limits;
  limits.definitions = 1;
  EXPECT_FALSE(surely_parts(scan, limits));
  scan.names[0] = "A";
  EXPECT_TRUE(surely_parts(scan, limits));
}

// One file whose records, with the foreign items it needs, pass what a
// part may hold stops the split.
TEST(PlanParts, FileAboveTheRecordLimitAloneFails) {
  const struct {
    const char* name;
    std::vector<file_plan> files;
  } cases[] = {
      {"its own definitions",
       {{"a.c", {"A"}, {}}, {"big.c", {"1", "2", "3", "4", "5"}, {}}}},
      {"with foreign items",
       {{"a.c", {"A1", "A2"}, {}},
        {"big.c", {"B1", "B2", "B3"}, {"A1", "A2"}}}},
      {"its pseudo definition and foreign items",
       {{"a.c", {"A"}, {}},
        {"b.c", {"B"}, {}},
        {"c.c", {"C"}, {}},
        {"d.c", {"D"}, {}},
        {"big.c", {}, {"A", "B", "C", "D"}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    part_limits limits;
    limits.definitions = 2;
    limits.records = 4;
    std::vector<part_range> parts;
    std::string error;
    EXPECT_FALSE(plan_parts(whole_of(c.files), limits, &parts, &error));
    EXPECT_EQ(error,
              "cannot split the tree: big.c alone needs more records than "
              "one part can hold (99,999 files, items and definitions, with "
              "those of the items it refers to)");
  }
}

// The foreign items of each part: an FS record of STATUS 0 in the order of
// the whole FS table, MCNT the part's references to it, its FD record at a
// copy of the defining file (FLAG minus the part that holds it) with the
// line and status of the definition.
TEST(ForEachPart, ForeignItemsPointAtCopiesOfTheirFiles) {
  xref_tables whole = whole_of({
      {"a.c", {"ALPHA", "DUP"}, {"BETA", "BETA", "OMEGA"}},
      {"b.c", {"BETA", "OMEGA"}, {"DUP", "ZED"}},
      {"c.c", {"DUP", "ZED"}, {"DUP", "ALPHA", "BETA"}},
  });
  // FD: 1 ALPHA, 2 DUP (a.c), 3 BETA, 4 OMEGA, 5 DUP (c.c), 6 ZED.
  // FS: ALPHA, BETA, DUP (a.c), DUP (c.c), OMEGA, ZED.
  whole.fd[3].status = STATUS_DECLARED;
  whole.fs[4].status = STATUS_DECLARED;
  ASSERT_EQ(fs_text(whole),
            "ALPHA 1 1 1; BETA 3 1 3; DUP 2 1 1; DUP 5 1 1; OMEGA 4 2 1; "
            "ZED 6 1 1; ");
  ASSERT_EQ(fe_text(whole),
            "1 2 1; 1 2 1; 1 5 1; 3 3 1; 3 6 1; 5 4 1; 5 1 1; 5 2 1; ");
  // The spellings, kinds and roles go with their FS records, the foreign
  // items' too, and the call marks with their FE records.
  whole.spelled = {"alpha", "Beta", "dup_a", "dup_c", "Omega", "zed"};
  whole.kinds = {"function", "struct",   "macro",
                 "macro",    "variable", "enumerator"};
  whole.roles = {'F', 'T', 'M', 'D', 'V', 'K'};
  whole.calls = {'C', 'T', ' ', 'C', ' ', ' ', 'C', 'C'};
  std::vector<xref_tables> parts = cut(whole, {{0, 1}, {1, 2}, {2, 3}});
  ASSERT_EQ(parts.size(), 3u);
  // clang-format off
  const struct {
    const char *ff, *fd, *fs, *fe;
    std::vector<std::string> spelled;
    const char *kinds, *roles, *calls;
  } want[] = {
      {"a.c 0; b.c -2; ",
       "1 1 1; 1 2 1; 2 1 1; 2 2 2; ",
       "ALPHA 1 1 1; BETA 3 0 2; DUP 2 1 1; OMEGA 4 0 1; ",
       "1 2 1; 1 2 1; 1 4 1; ",
       {"alpha", "Beta", "dup_a", "Omega"},
       "function struct macro variable ", "FTMV", "CT "},
      {"b.c 0; a.c -1; c.c -3; ",
       "1 1 1; 1 2 2; 2 2 1; 3 2 1; ",
       "BETA 1 1 3; DUP 3 0 1; OMEGA 2 2 1; ZED 4 0 1; ",
       "1 2 1; 1 4 1; ",
       {"Beta", "dup_a", "Omega", "zed"},
       "struct macro variable enumerator ", "TMVK", "C "},
      {"c.c 0; a.c -1; b.c -2; ",
       "1 1 1; 1 2 1; 2 1 1; 3 1 1; ",
       "ALPHA 3 0 1; BETA 4 0 1; DUP 1 1 1; ZED 2 1 1; ",
       "1 3 1; 1 1 1; 1 2 1; ",
       {"alpha", "Beta", "dup_c", "zed"},
       "function struct macro enumerator ", "FTDK", " CC"},
  };
  // clang-format on
  for (size_t k = 0; k < parts.size(); ++k) {
    SCOPED_TRACE(k + 1);
    EXPECT_EQ(ff_text(parts[k]), want[k].ff);
    EXPECT_EQ(fd_text(parts[k]), want[k].fd);
    EXPECT_EQ(fs_text(parts[k]), want[k].fs);
    EXPECT_EQ(fe_text(parts[k]), want[k].fe);
    EXPECT_EQ(parts[k].spelled, want[k].spelled);
    std::string kinds;
    for (const std::string& kind : parts[k].kinds) {
      kinds += kind + " ";
    }
    EXPECT_EQ(kinds, want[k].kinds);
    EXPECT_EQ(std::string(parts[k].roles.begin(), parts[k].roles.end()),
              want[k].roles);
    EXPECT_EQ(std::string(parts[k].calls.begin(), parts[k].calls.end()),
              want[k].calls);
  }
  // A copy is the file's FF record, FLAG apart.
  EXPECT_EQ(parts[1].ff[1].fname, "a.c");
  EXPECT_EQ(parts[1].ff[1].cnt, whole.ff[0].cnt);
  EXPECT_EQ(parts[1].ff[1].mcnt, whole.ff[0].mcnt);
}

// Parts cut in another order, or with a scratch that cut other parts
// before, are the same tables: nothing of one part stays in the scratch.
TEST(PartCutter, ScratchCarriesNothingFromPartToPart) {
  const xref_tables whole = whole_of(TREE);
  const std::vector<part_range> parts = {{0, 2}, {2, 5}, {5, 8}};
  std::vector<xref_tables> in_order = cut(whole, parts);
  part_cutter cutter(whole, parts);
  cut_scratch scratch;
  for (size_t k : {2u, 0u, 1u, 2u}) {
    SCOPED_TRACE(k);
    xref_tables t = cutter.cut(k, scratch);
    EXPECT_EQ(table_images(t), table_images(in_order[k]));
  }
}

// The tables of a set whose whole tables were made without the items' text
// (build_xref's fs_tags): each part and the names index take it from the
// scan, and are byte for byte those made from the whole tables with it.
TEST(PartCutter, TextFromTheScanIsThatOfTheWholeTables) {
  tree_scan scan;
  const char* names[] = {"kfree", "KFree", "alpha", "Beta", "zeta", "beta"};
  for (const char* n : names) {
    scan.names.push_back(n);
  }
  const char* kinds[] = {"function", "macro", "struct"};
  const char roles[] = {'F', 'M', 'T'};
  for (uint32_t f = 0; f < 5; ++f) {
    source_file& file = scan.files.emplace_back();
    file.host_path = "/t/f" + std::to_string(f) + ".c";
    file.dos = {"C", "\\", "F" + std::to_string(f) + ".C"};
    file.lines = 40;
    for (uint32_t k = 0; k < 3; ++k) {  // three functions of 10 lines
      tag_site t;
      t.line = 10 * k + 1;
      t.end = 10 * k + 9;
      t.body = true;
      t.kind = kinds[(f + k) % 3];
      t.role = roles[(f + k) % 3];
      t.file = f;
      t.name = (2 * f + k) % 6;
      scan.tags.push_back(t);
    }
    for (uint32_t n = 0; n < 6; ++n) {  // a use of every name
      scan.uses.push_back({{10 * (n % 3) + 5, n, PLACE_CODE, USE_CALL}, f});
    }
  }
  build_options opt;
  xref_tables with, without;
  std::vector<uint32_t> fs_tags;
  std::string error;
  ASSERT_TRUE(build_xref(scan, opt, &with, &error)) << error;
  ASSERT_TRUE(build_xref(scan, opt, &without, &error, &fs_tags)) << error;
  ASSERT_EQ(fs_tags.size(), with.fs.size());
  EXPECT_TRUE(without.spelled.empty());
  EXPECT_EQ(fs_text(without).find("KFREE"), std::string::npos);
  part_limits limits;
  limits.definitions = 7;
  std::vector<part_range> parts;
  ASSERT_TRUE(plan_parts(with, limits, &parts, &error)) << error;
  ASSERT_GT(parts.size(), 2u);
  fs_text_source text{scan, fs_tags};
  EXPECT_EQ(names_index(without, parts, &text), names_index(with, parts));
  part_cutter from_rows(with, parts), from_scan(without, parts, &text);
  cut_scratch a, b;
  for (size_t k = 0; k < parts.size(); ++k) {
    xref_tables x = from_rows.cut(k, a), y = from_scan.cut(k, b);
    EXPECT_EQ(table_images(y), table_images(x)) << "part " << k + 1;
    EXPECT_EQ(spellings_image(y), spellings_image(x)) << "part " << k + 1;
    EXPECT_EQ(call_marks_image(y), call_marks_image(x)) << "part " << k + 1;
  }
}

}  // namespace

}  // namespace molkdb
