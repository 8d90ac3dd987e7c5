// tests/builder/kinds_calls_e2e_test.cc: what molkdb records of each item's
// kind and each reference's call in QARFN.DBF and QARFC.DBF, read back
// with the table reader, on one database and on a set of parts: an alias
// #define, a function-like macro that calls, a struct, a function called
// over a line break and used as a value.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "platform/platform_testutil.h"
#include "table/dbf.h"

namespace {

const char* const DEFS_H =
    "#define ALIAS real_fn\n"        // 1: D, real_fn T
    "#define TWICE(x) real_fn(x)\n"  // 2: M, real_fn C
    "struct point { int x; };\n";    // 3: T
const char* const A_C =
    "#include \"defs.h\"\n"
    "int real_fn(int n)\n"  // 2: F
    "{\n"
    "\treturn n;\n"
    "}\n";
const char* const B_C =
    "#include \"defs.h\"\n"
    "int use(struct point *q)\n"  // 2: F, point plain
    "{\n"
    "\tint (*p)(int) = real_fn;\n"             // 4: a value
    "\treturn real_fn\n"                       // 5: a call over the break
    "\t\t(1) + TWICE(2) + ALIAS(3) + q->x;\n"  // 6: calls of macros
    "}\n";

// The text fields of each record of a table, "|" between them; empty when
// it cannot be opened.
std::vector<std::string> records(const std::string& path,
                                 const std::vector<const char*>& fields) {
  std::vector<std::string> out;
  dbf_table* t = dbf_open(path.c_str());
  if (t == nullptr) {
    return out;
  }
  for (uint32_t n = 1; n <= dbf_record_count(t); ++n) {
    EXPECT_TRUE(dbf_read_record(t, n));
    std::string row;
    for (const char* f : fields) {
      char text[96] = "";
      const field_desc* d = dbf_find_field(t, f);
      if (d != nullptr && d->type == 'N') {
        int32_t v = 0;
        EXPECT_TRUE(dbf_get_field(t, f, &v, sizeof v)) << f;
        snprintf(text, sizeof text, "%d", v);
      } else {
        EXPECT_TRUE(dbf_get_field(t, f, text, sizeof text)) << f;
      }
      row += (row.empty() ? "" : "|") + std::string(text);
    }
    out.push_back(row);
  }
  dbf_close(t);
  return out;
}

// What one database (or part) says: per FS record "NAME|spelling|KIND|ROLE",
// per FE record "FILE:LINE NAME CALL" (the file of its FD record).
struct recorded {
  std::vector<std::string> items, references;
};

recorded read_database(const std::string& base) {
  std::vector<std::string> fs = records(base + "QARFS.DBF", {"NAME"});
  std::vector<std::string> fn =
      records(base + "QARFN.DBF", {"NAME", "KIND", "ROLE"});
  std::vector<std::string> fd = records(base + "QARFD.DBF", {"ID_SRC"});
  std::vector<std::string> fe =
      records(base + "QARFE.DBF", {"ID_D", "ID_S", "LINE"});
  std::vector<std::string> ff = records(base + "QARFF.DBF", {"FNAME"});
  std::vector<std::string> fc = records(base + "QARFC.DBF", {"CALL"});
  recorded r;
  EXPECT_EQ(fn.size(), fs.size());
  for (size_t s = 0; s < fs.size() && s < fn.size(); ++s) {
    r.items.push_back(fs[s] + "|" + fn[s]);
  }
  EXPECT_EQ(fc.size(), fe.size());
  for (size_t e = 0; e < fe.size() && e < fc.size(); ++e) {
    int id_d = 0, id_s = 0, line = 0;
    EXPECT_EQ(sscanf(fe[e].c_str(), "%d|%d|%d", &id_d, &id_s, &line), 3);
    std::string file = ff.at(std::stoul(fd.at(id_d - 1)) - 1);
    std::string name = fs.at(id_s - 1);
    r.references.push_back(file + ":" + std::to_string(line) + " " + name +
                           " " + (fc[e].empty() ? "-" : fc[e]));
  }
  return r;
}

const std::vector<std::string> ITEMS = {
    "ALIAS|ALIAS|macro|D", "POINT|point|struct|T", "REAL_FN|real_fn|function|F",
    "TWICE|TWICE|macro|M", "USE|use|function|F"};
// In FE order: by file, then text.
const std::vector<std::string> REFERENCES = {
    "B.C:2 POINT -", "B.C:4 REAL_FN -",    "B.C:5 REAL_FN C",   "B.C:6 TWICE C",
    "B.C:6 ALIAS C", "DEFS.H:1 REAL_FN T", "DEFS.H:2 REAL_FN C"};

class KindsAndCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(make_dir(dir.at("src")));
    ASSERT_TRUE(write_file(dir.at("src/defs.h"), DEFS_H));
    ASSERT_TRUE(write_file(dir.at("src/a.c"), A_C));
    ASSERT_TRUE(write_file(dir.at("src/b.c"), B_C));
  }
  void build(const char* db, const std::vector<std::string>& more) {
    ASSERT_TRUE(make_dir(dir.at(db)));
    std::vector<std::string> argv = {MOLKDB_BINARY, "-q", "-f",
                                     dir.at(db) + "/"};
    argv.insert(argv.end(), more.begin(), more.end());
    argv.push_back(dir.at("src"));
    run_result r = run_program(argv);
    ASSERT_EQ(r.status, 0) << r.err;
  }
  temp_dir dir;
};

TEST_F(KindsAndCalls, OneDatabase) {
  build("db", {});
  recorded r = read_database(dir.at("db/"));
  EXPECT_EQ(r.items, ITEMS);
  EXPECT_EQ(r.references, REFERENCES);
}

// Each part's FN follows its FS, the foreign items' records with their
// item's kind and role, and its FC its FE: together the parts hold the
// references of the one database, each once.
TEST_F(KindsAndCalls, EachPartOfASet) {
  build("set", {"--split", "--part-size=2"});
  std::vector<std::string> references;
  size_t parts = 0;
  for (size_t n = 1; n <= 3; ++n) {
    std::string part = dir.at("set/QAR.SET.1/" + std::to_string(n) + "/");
    if (file_content(part + "QARFS.DBF") == "<missing>") {
      break;
    }
    ++parts;
    SCOPED_TRACE(part);
    recorded r = read_database(part);
    EXPECT_FALSE(r.items.empty());
    for (const std::string& item : r.items) {
      EXPECT_NE(std::find(ITEMS.begin(), ITEMS.end(), item), ITEMS.end())
          << item;
    }
    references.insert(references.end(), r.references.begin(),
                      r.references.end());
  }
  EXPECT_GE(parts, 2u);
  std::vector<std::string> want = REFERENCES;
  std::sort(want.begin(), want.end());
  std::sort(references.begin(), references.end());
  EXPECT_EQ(references, want);
}

}  // namespace
