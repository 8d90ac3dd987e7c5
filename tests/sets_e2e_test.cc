// tests/sets_e2e_test.cc: molk on a set of parts. One tree written once as
// a single database and once as a set of four parts with their foreign
// items: every query gives the same lines and status on both, -B's numbers
// select with -r on the set; a sorted set's name lists are an
// unsorted one's; each part opens alone; the set is found as a
// database is; a set whose file or part is missing or damaged stops the
// run; an exact lookup reads no part it does not reach.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_db.h"
#include "xref/db_parts_testutil.h"

namespace {

using env_list = std::vector<std::pair<std::string, std::string>>;

// A tree of 32 files in 8 folders, C:\<FOLDER>\F<j>.C. Each file defines
// <FOLDER>_<j>_A at line 10, which calls <next folder>_<j>_B and
// INCLUDE_1_A, and <FOLDER>_<j>_B at line 40, which calls its _A and
// <previous folder>_<j % 4 + 1>_A. DRIVERS\F2.C and KERNEL\F3.C each hold a
// static HELPER that their _A calls; INCLUDE\F1.C declares EXTERN_ONLY,
// which ARCH and NET call; MM\F4.C uses two items outside any function;
// FS_1_B holds a reference of another TYPE. BLOCK\F1.C and KERNEL\F2.C
// each define a TWIN at line 60, each called from its own part and from
// another (the first from BLOCK_1_A and NET_1_A, the second from ARCH_2_A
// and KERNEL_2_B).
const std::vector<std::string> FOLDERS = {
    "ARCH", "BLOCK", "DRIVERS", "FS", "INCLUDE", "KERNEL", "MM", "NET"};
constexpr size_t FILES_PER_FOLDER = 4;
// The first file of each part: 9, 8, 7 and 8 files; HELPER lies in parts 2
// and 3, INCLUDE_1_A in part 2.
const std::vector<size_t> FIRST_FILES = {0, 9, 17, 24};

struct tree_writer {
  db_rows rows;
  std::vector<std::string> def_name;  // per FD record; "" for a file's uses
  struct call {
    size_t in_fd;
    std::string target;  // a name, or "@fd" for one definition
    int64_t line;
    std::string type = "E";
  };
  std::vector<call> calls;
  std::map<std::string, size_t> fd_of;  // name, or name@file, to FD

  size_t define(size_t file, const std::string& name, int64_t line,
                int64_t status = 1) {
    rows.fd.push_back({static_cast<int64_t>(file + 1), line, status});
    def_name.push_back(name);
    size_t fd = rows.fd.size() - 1;
    if (!name.empty()) {
      fd_of.emplace(name, fd);
      fd_of[name + "@" + std::to_string(file)] = fd;
    }
    return fd;
  }

  db_rows finish() {
    std::vector<size_t> items;
    for (size_t d = 0; d < def_name.size(); ++d) {
      if (!def_name[d].empty()) {
        items.push_back(d);
      }
    }
    std::stable_sort(items.begin(), items.end(), [&](size_t a, size_t b) {
      return def_name[a] < def_name[b];
    });
    std::map<size_t, int64_t> fs_of_fd;
    for (size_t d : items) {
      rows.fs.push_back(
          {def_name[d], static_cast<int64_t>(d + 1), rows.fd[d].status});
      fs_of_fd[d] = static_cast<int64_t>(rows.fs.size());
    }
    // FE in file order, then line order, as references lie in the text.
    std::stable_sort(
        calls.begin(), calls.end(), [&](const call& a, const call& b) {
          int64_t fa = rows.fd[a.in_fd].id_src, fb = rows.fd[b.in_fd].id_src;
          return fa != fb ? fa < fb : a.line < b.line;
        });
    for (const call& c : calls) {
      rows.fe.push_back({c.type, static_cast<int64_t>(c.in_fd + 1),
                         fs_of_fd.at(fd_of.at(c.target)), c.line});
    }
    return rows;
  }
};

std::string func(size_t folder, size_t j, const char* which) {
  return FOLDERS[folder % FOLDERS.size()] + "_" + std::to_string(j) + "_" +
         which;
}

db_rows tree() {
  tree_writer t;
  const size_t n = FOLDERS.size();
  for (size_t f = 0; f < n; ++f) {
    for (size_t j = 1; j <= FILES_PER_FOLDER; ++j) {
      t.rows.ff.push_back(
          {"F" + std::to_string(j) + ".C", "\\" + FOLDERS[f] + "\\", "C"});
    }
  }
  for (size_t f = 0; f < n; ++f) {
    for (size_t j = 1; j <= FILES_PER_FOLDER; ++j) {
      size_t file = f * FILES_PER_FOLDER + j - 1;
      const std::string here = FOLDERS[f] + "\\F" + std::to_string(j);
      if (here == "INCLUDE\\F1") {
        t.define(file, "EXTERN_ONLY", 5, 2);
      }
      size_t a = t.define(file, func(f, j, "A"), 10);
      size_t b = t.define(file, func(f, j, "B"), 40);
      t.calls.push_back({a, func(f + 1, j, "B"), 11});
      if (func(f, j, "A") != "INCLUDE_1_A") {
        t.calls.push_back({a, "INCLUDE_1_A", 12});
      }
      if (FOLDERS[f] == "ARCH" || FOLDERS[f] == "NET") {
        t.calls.push_back({a, "EXTERN_ONLY", 13});
      }
      t.calls.push_back({b, func(f, j, "A"), 41});
      t.calls.push_back(
          {b, func(f + n - 1, j % FILES_PER_FOLDER + 1, "A"), 42});
      if (here == "DRIVERS\\F2" || here == "KERNEL\\F3") {
        t.define(file, "HELPER", 70);
        t.calls.push_back({a, "HELPER@" + std::to_string(file), 14});
      }
      if (here == "BLOCK\\F1" || here == "KERNEL\\F2") {
        t.define(file, "TWIN", 60);
      }
      const std::string first_twin = "TWIN@4", second_twin = "TWIN@21";
      if (here == "BLOCK\\F1" || here == "NET\\F1") {
        t.calls.push_back({a, first_twin, 15});
      }
      if (here == "ARCH\\F2") {
        t.calls.push_back({a, second_twin, 15});
      }
      if (here == "KERNEL\\F2") {
        t.calls.push_back({b, second_twin, 44});
      }
      if (here == "FS\\F1") {
        t.calls.push_back({b, "KERNEL_1_A", 43, "T"});
      }
      if (here == "MM\\F4") {
        size_t uses = t.define(file, "", 0, 0);
        t.calls.push_back({uses, "INCLUDE_1_A", 2});
        t.calls.push_back({uses, "NET_2_B", 3});
      }
    }
  }
  return t.finish();
}

// The same tree as one database (dir/QAR) and as a set (dir/QAR.SET, the
// parts beside it), with the sources on disk that the freshness check
// finds changed: ARCH\F2.C in part 1 and KERNEL\F1.C in part 3.
struct two_forms {
  db_rows whole = tree();
  std::vector<db_rows> parts = split_rows(whole, FIRST_FILES);
  temp_dir single_dir;
  temp_dir set_dir;
  temp_dir sources;
  std::string single = write_database(single_dir, make_database(whole));
  std::string set = write_set(set_dir, databases_of(parts));
  std::string editor = write_recording_editor(sources);

  two_forms() {
    write_source(sources, "ARCH/F2.C", "changed\n", 0);
    write_source(sources, "KERNEL/F1.C", "changed\n", 0);
    write_source(sources, "INCLUDE/F1.C", "", 0);
  }

  run_options options(const std::string& base, const std::string& input) {
    return {.env = {{"MOLKBASE", base}, {"MOLKDRIVES", "C=" + sources.path}},
            .input = input,
            .cwd = sources.path};
  }
  run_result on_single(const std::vector<std::string>& args,
                       const std::string& input = "") {
    return run_molk(args, options(single, input));
  }
  run_result on_set(const std::vector<std::string>& args,
                    const std::string& input = "") {
    return run_molk(args, options(set, input));
  }
};

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> sorted_lines(const std::string& text) {
  std::vector<std::string> lines = lines_of(text);
  std::sort(lines.begin(), lines.end());
  return lines;
}

// The names of -B lines, without their numbers.
std::string names_of(const std::string& text) {
  std::string names;
  for (const std::string& line : lines_of(text)) {
    names += line.substr(0, line.find('\t')) + "\n";
  }
  return names;
}

}  // namespace

TEST(SetsE2e, EveryQueryAnswersAsOneDatabase) {
  two_forms t;
  // in_order: the lines follow files (or one line is asked for), so the
  // order is the single database's too; otherwise they follow names,
  // which each part orders on its own.
  // clang-format off
  const struct {
    const char* name;
    std::vector<std::string> args;
    bool in_order;
    std::string input;
  } cases[] = {
      {"exact, foreign copies in part 1 first", {"INCLUDE_1_A"}, true, ""},
      {"exact, defined in the last part", {"NET_4_B"}, true, ""},
      {"exact, two static items: the first", {"HELPER"}, true, ""},
      {"exact, only declared", {"EXTERN_ONLY"}, true, ""},
      {"exact, nothing", {"NO_SUCH"}, true, ""},
      {"prefix", {"KERNEL_*"}, false, ""},
      {"substring", {"*_3_A"}, false, ""},
      {"prefix, nothing", {"NO_SUCH*"}, true, ""},
      {"every item", {"*"}, false, ""},
      {"-a", {"-a", "*"}, false, ""},
      {"-a exact, both static items", {"-a", "HELPER"}, true, ""},
      {"-b exact", {"-b%s:%d", "INCLUDE_1_A"}, true, ""},
      {"-b exact, changed", {"-b", "ARCH_2_B"}, true, ""},
      {"-b, changed in part 1, not after", {"-b", "*_2_A"}, false, ""},
      {"-b, changed in part 3, not after", {"-b", "*_1_B"}, false, ""},
      {"-b, nothing", {"-b", "NO_SUCH"}, true, ""},
      {"-b -r0 filters nothing", {"-b", "-r0", "HELPER"}, true, ""},
      {"-H -b", {"-H", "-b", "INCLUDE_1_*"}, false, ""},
      {"-e, N to part 2, Y to part 3", {"-e", "HELPER"}, true, "ny"},
      {"-e, Q", {"-e", "INCLUDE_1_A"}, true, "q"},
      {"-F", {"-F"}, true, ""},
      {"-H -F", {"-H", "-F"}, true, ""},
      {"-R of an item every part refers to", {"-RINCLUDE_1_A"}, true, ""},
      {"-R of the first static item", {"-RHELPER"}, true, ""},
      {"-R past another TYPE", {"-RKERNEL_1_A"}, true, ""},
      {"-R with a use outside functions", {"-RNET_2_B"}, true, ""},
      {"-R of a declared item", {"-REXTERN_ONLY"}, true, ""},
      {"-R, nothing", {"-RNO_SUCH"}, true, ""},
      {"-D", {"-DC:\\KERNEL\\F3.C"}, true, ""},
      {"-D of a file copied into other parts", {"-Dc:\\include\\f1.c"}, true, ""},
      {"-D of uses outside functions", {"-DC:\\MM\\F4.C"}, true, ""},
      {"-D by host path", {"-DINCLUDE/F1.C"}, true, ""},
      {"-D, nothing", {"-DC:\\NO\\SUCH.C"}, true, ""},
      {"-C of an item every part refers to", {"-CINCLUDE_1_A"}, true, ""},
      {"-C of two items of one name, each called from two parts", {"-CTWIN"},
       true, ""},
      {"-C of the static items", {"-CHELPER"}, true, ""},
      {"-C past another TYPE", {"-CKERNEL_1_A"}, true, ""},
      {"-C, a use outside functions is no call", {"-CNET_2_B"}, true, ""},
      {"-C of a declared item", {"-CEXTERN_ONLY"}, true, ""},
      {"-C, nothing", {"-CNO_SUCH"}, true, ""},
      {"-H -C", {"-H", "-CTWIN"}, true, ""},
      {"-c naming items of other parts", {"-cNET_1_A"}, true, ""},
      {"-c past another TYPE", {"-cFS_1_B"}, true, ""},
      {"-c of two items of one name", {"-cKERNEL_2_B"}, true, ""},
      {"-c of an item that calls nothing", {"-cTWIN"}, true, ""},
      {"-c, nothing", {"-cNO_SUCH"}, true, ""},
      {"-H -c", {"-H", "-cARCH_2_A"}, true, ""},
      {"-A exact, both items in part order", {"-A", "TWIN"}, true, ""},
      {"-A exact, foreign copies passed over", {"-A", "INCLUDE_1_A"}, true, ""},
      {"-A -b", {"-A", "-b", "HELPER"}, true, ""},
      {"-A -b, changed", {"-A", "-b", "ARCH_2_B"}, true, ""},
      {"-A -e, N to the first, Y to the second", {"-A", "-e", "TWIN"}, true,
       "ny"},
      {"-A prefix, as without -A", {"-A", "KERNEL_*"}, false, ""},
      {"-A, nothing", {"-A", "NO_SUCH"}, true, ""},
      {"-A -R of two items of one name", {"-A", "-RTWIN"}, true, ""},
      {"-A -R of an item every part refers to", {"-A", "-RINCLUDE_1_A"}, true, ""},
      {"-A -R of the static items", {"-A", "-RHELPER"}, true, ""},
      {"-A -R, nothing", {"-A", "-RNO_SUCH"}, true, ""},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.args;
    for (std::string& a : args) {
      if (a == "-e") {
        args.insert(args.begin(), "-E" + t.editor + " %d %s");
        break;
      }
    }
    run_result one = t.on_single(args, c.input);
    run_result set = t.on_set(args, c.input);
    if (c.in_order) {
      EXPECT_EQ(set.out, one.out);
    } else {
      EXPECT_EQ(sorted_lines(set.out), sorted_lines(one.out));
    }
    EXPECT_EQ(set.err, one.err);
    EXPECT_EQ(set.status, one.status);
  }
}

TEST(SetsE2e, StatusesAsOneDatabase) {
  // The statuses that the cases above compare are the ones meant.
  two_forms t;
  const struct {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{"NO_SUCH"}, 100},
      {{"INCLUDE_1_A"}, 101},
      {{"-b", "*_2_A"}, 102},
      {{"-b", "*_1_B"}, 102},
      {{"-b", "*_3_A"}, 101},
      {{"-RNO_SUCH"}, 100},
      {{"-RHELPER"}, 101},
      {{"-CTWIN"}, 101},
      {{"-CNO_SUCH"}, 100},
      {{"-cNET_1_A"}, 101},
      {{"-cTWIN"}, 100},
      {{"-A", "-RTWIN"}, 101},
      {{"-A", "-b", "ARCH_2_B"}, 102},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    EXPECT_EQ(t.on_set(c.args).status, c.status);
  }
}

TEST(SetsE2e, ListsOfEveryItemFollowTheItems) {
  // Item by item, as in the single database: the calls of the first TWIN
  // in every part, then those of the second; not part by part.
  two_forms t;
  const struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"-CTWIN"},
       "BLOCK_1_A\tC:\\BLOCK\\F1.C\t15\nNET_1_A\tC:\\NET\\F1.C\t15\n"
       "ARCH_2_A\tC:\\ARCH\\F2.C\t15\nKERNEL_2_B\tC:\\KERNEL\\F2.C\t44\n"},
      {{"-A", "-RTWIN"},
       "C:\\BLOCK\\F1.C\t15\nC:\\NET\\F1.C\t15\nC:\\ARCH\\F2.C\t15\n"
       "C:\\KERNEL\\F2.C\t44\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    EXPECT_EQ(t.on_set(c.args).out, c.out);
    EXPECT_EQ(t.on_single(c.args).out, c.out);
  }
}

TEST(SetsE2e, NameListsOfASortedSetAsOfAnUnsortedOne) {
  // Marked SORTED, each part's FS is in NAME order and a plain -a reads
  // its matches one after the other in place: the lines, their order and
  // the status are those of the walk that searches for each match.
  two_forms t;
  temp_dir sorted_dir;
  std::string sorted = write_set(sorted_dir, databases_of(t.parts));
  std::string text = read_file(sorted);
  text.insert(text.find('\n') + 1, "SORTED\n");
  ASSERT_TRUE(write_file(sorted, text));
  // clang-format off
  const std::vector<std::vector<std::string>> cases = {
      {"-a", "*"},
      {"-a", "KERNEL_*"},           // a run of names inside each part
      {"-a", "ARCH_*"},             // from each part's first record
      {"-a", "NET_4_*"},            // up to the last
      {"-a", "HELPER"},             // an exact name in two parts
      {"-a", "INCLUDE_1_A"},        // its foreign copies are not listed
      {"-a", "EXTERN_ONLY"},        // only declared
      {"-a", "TWIN"},
      {"-a", "NO_SUCH"}, {"-a", "NO_SUCH*"}, {"-a", "ZZ*"}, {"-a", "A*"},
      {"-a", "*_3_A"},              // a substring: the search of each match
      {"--kind", "-a", "KERNEL_*"}, // another column: the same search
  };
  // clang-format on
  for (const auto& args : cases) {
    SCOPED_TRACE(args.back());
    run_result plain = t.on_set(args);
    run_result fast = run_molk(args, t.options(sorted, ""));
    EXPECT_EQ(fast.out, plain.out);
    EXPECT_EQ(fast.err, plain.err);
    EXPECT_EQ(fast.status, plain.status);
  }
  // What the lines are, and that a beginning ends where its names do.
  EXPECT_EQ(run_molk({"-a", "TWIN"}, t.options(sorted, "")).out,
            "TWIN\nTWIN\n");
  EXPECT_EQ(run_molk({"-a", "NET_4_*"}, t.options(sorted, "")).out,
            "NET_4_A\nNET_4_B\n");
}

TEST(SetsE2e, RecordNumbersSelectTheirDefinition) {
  two_forms t;
  // Each -B line's number, given to -r, selects that line's definition:
  // the same definitions in both forms, named by another number in each.
  auto definitions = [&](auto run) {
    std::vector<std::string> found;
    for (const std::string& line : lines_of(run({"-B", "*"}).out)) {
      std::string name = line.substr(0, line.find('\t'));
      std::string number = line.substr(line.find('\t') + 1);
      run_result r = run({"-b", "-r" + number, name});
      EXPECT_EQ(lines_of(r.out).size(), 1u) << line;
      found.push_back(r.out);
    }
    std::sort(found.begin(), found.end());
    return found;
  };
  auto on_single = [&](const std::vector<std::string>& a) {
    return t.on_single(a);
  };
  auto on_set = [&](const std::vector<std::string>& a) { return t.on_set(a); };
  EXPECT_EQ(definitions(on_set), definitions(on_single));
  EXPECT_EQ(sorted_lines(names_of(t.on_set({"-B", "*"}).out)),
            sorted_lines(names_of(t.on_single({"-B", "*"}).out)));

  // On the set: part number x 100,000 + the record of the part.
  auto id_d_of = [&](size_t part, const std::string& name) {
    for (const fs_row& r : t.parts[part - 1].fs) {
      if (r.name == name && r.status != 0) {
        return std::to_string(part * 100000 + static_cast<size_t>(r.id_d));
      }
    }
    return std::string("?");
  };
  std::string second = id_d_of(3, "HELPER");
  EXPECT_EQ(t.on_set({"-B", "HELPER"}).out,
            "HELPER\t" + id_d_of(2, "HELPER") + "\nHELPER\t" + second + "\n");
  EXPECT_EQ(t.on_set({"-b", "-r" + second, "HELPER"}).out,
            "C:\\KERNEL\\F3.C 70\n");
  // A number below 100,000 names no part.
  run_result low = t.on_set({"-b", "-r5", "*"});
  EXPECT_EQ(low.out, "");
  EXPECT_EQ(low.status, 101);
}

TEST(SetsE2e, EachPartOpensAlone) {
  two_forms t;
  for (size_t n = 1; n <= FIRST_FILES.size(); ++n) {
    SCOPED_TRACE(n);
    run_result r = run_molk({"-f" + part_base(t.set_dir, n), "-F"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 101);
    EXPECT_EQ(r.out.find("error"), std::string::npos) << r.out;
  }
  // Alone, a part reports a foreign item where the other part defines it.
  run_result r = run_molk({"-f" + part_base(t.set_dir, 1), "INCLUDE_1_A"});
  EXPECT_EQ(r.out, "INCLUDE_1_A: C:\\INCLUDE\\F1.C(10)\n");
  EXPECT_EQ(r.status, 101);
}

namespace {

// Databases to find, in folders of their own.
struct found_sets {
  temp_dir dir;
  std::string sub = dir.at("proj/src");
  found_sets() {
    make_dir(dir.at("proj"));
    make_dir(sub);
    // A set in proj, and beside it a single database it comes before.
    make_dir(dir.at("proj/QAR.SET.1"));
    write_database(
        dir,
        make_database({.fs = {{"FOO", 1}}, .fd = {{1, 1}}, .ff = {{"OLD.C"}}}),
        "proj/QAR");
    std::vector<test_database> parts = databases_of({
        {.fs = {{"FOO", 1}}, .fd = {{1, 10}}, .ff = {{"A.C"}}},
        {.fs = {{"BAR", 1}}, .fd = {{1, 20}}, .ff = {{"B.C"}}},
    });
    for (size_t n = 1; n <= parts.size(); ++n) {
      make_dir(dir.at("proj/" + part_folder(n)));
      write_database(dir, parts[n - 1], "proj/" + part_folder(n) + "QAR");
    }
    write_file(dir.at("proj/QAR.SET"),
               set_file_text({part_folder(1), part_folder(2)}));
    write_file(dir.at("proj/mine.set"), set_file_text({part_folder(2)}));
  }
};

}  // namespace

TEST(SetsE2e, FoundAsADatabaseIs) {
  found_sets f;
  const std::string proj = f.dir.at("proj");
  // clang-format off
  const struct {
    const char* name;
    env_list env;
    std::vector<std::string> args;
    std::string cwd;
    std::string out;
  } cases[] = {
      {"MOLKBASE names the folder", {{"MOLKBASE", proj + "/"}}, {"BAR"}, "",
       "BAR: C:\\B.C(20)\n"},
      {"-f names the set file", {}, {"-f" + proj + "/QAR.SET", "BAR"}, "",
       "BAR: C:\\B.C(20)\n"},
      {"-f names a set file of another name", {}, {"-f" + proj + "/mine.set", "-a", "*"},
       "", "BAR\n"},
      {"the base's set comes before its tables", {{"MOLKBASE", proj + "/QAR"}},
       {"FOO"}, "", "FOO: C:\\A.C(10)\n"},
      {"in the current folder", {}, {"FOO"}, proj, "FOO: C:\\A.C(10)\n"},
      {"from a subfolder", {}, {"BAR"}, f.sub, "BAR: C:\\B.C(20)\n"},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    run_result r = run_molk(c.args, {.env = c.env, .cwd = c.cwd});
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 101);
  }
}

namespace {

const std::string OPEN_FAILED = "error opening database\n";

std::string cannot_open(const std::string& file) {
  return "error: cannot open database file " + file + "\n" + OPEN_FAILED;
}

std::string incorrect(const std::string& file) {
  return "error: internal structure database file " + file + " incorrect\n" +
         OPEN_FAILED;
}

}  // namespace

TEST(SetsE2e, MissingOrDamagedPartStopsTheRun) {
  const std::vector<db_rows> rows = split_rows(tree(), FIRST_FILES);
  enum { MISSING, DAMAGED, SET_TEXT };
  // clang-format off
  const struct {
    const char* name;
    int change;
    size_t part;                       // from 1, for MISSING and DAMAGED
    test_table test_database::*table;  // omitted, or a header one byte short
    std::string set_text;              // for SET_TEXT
    std::vector<std::string> args;
    std::string file;  // named in the message, relative to the set's folder
    bool refused;      // the layout message, else "cannot open"
  } cases[] = {
      {"a part's FS missing", MISSING, 3, &test_database::fs, "", {"-F"},
       "QAR.SET.1/3/QARFS.DBF", false},
      {"a part's FF missing", MISSING, 4, &test_database::ff, "", {"*"},
       "QAR.SET.1/4/QARFF.DBF", false},
      {"a part's FE damaged", DAMAGED, 2, &test_database::fe, "", {"-RINCLUDE_1_A"},
       "QAR.SET.1/2/QARFE.DBF", true},
      {"the first part's FD damaged", DAMAGED, 1, &test_database::fd, "", {"NET_4_B"},
       "QAR.SET.1/1/QARFD.DBF", true},
      {"an exact lookup reaching a missing part", MISSING, 2, &test_database::fs, "",
       {"NET_4_B"}, "QAR.SET.1/2/QARFS.DBF", false},
      {"-D reaching a missing part", MISSING, 3, &test_database::ff, "",
       {"-DC:\\NET\\F1.C"}, "QAR.SET.1/3/QARFF.DBF", false},
      {"-C with the last part's FE missing", MISSING, 4, &test_database::fe, "",
       {"-CINCLUDE_1_A"}, "QAR.SET.1/4/QARFE.DBF", false},
      {"-c with a part's FD damaged", DAMAGED, 3, &test_database::fd, "",
       {"-cARCH_1_A"}, "QAR.SET.1/3/QARFD.DBF", true},
      {"-A exact with the last part's FS missing", MISSING, 4, &test_database::fs,
       "", {"-A", "ARCH_1_A"}, "QAR.SET.1/4/QARFS.DBF", false},
      {"a set file cut short", SET_TEXT, 0, nullptr,
       "MOLK SET 1\nPART QAR.SET.1/1/\nPART QAR.SET.1/2/\n", {"-F"}, "QAR.SET", true},
      {"a set file of another version", SET_TEXT, 0, nullptr,
       "MOLK SET 2\nPART QAR.SET.1/1/\nEND 1\n", {"-F"}, "QAR.SET", true},
      {"a set file naming a missing part", SET_TEXT, 0, nullptr,
       set_file_text({"QAR.SET.1/1/", "QAR.SET.1/9/"}), {"-a", "*"},
       "QAR.SET.1/9/QARFS.DBF", false},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    temp_dir dir;
    std::vector<test_database> dbs = databases_of(rows);
    if (c.change != SET_TEXT) {
      test_table& t = dbs[c.part - 1].*c.table;
      if (c.change == DAMAGED) {
        t.header_length = static_cast<uint16_t>(32 * t.columns.size() + 33);
      } else {
        t.omit = true;
      }
    }
    std::string set = write_set(dir, dbs);
    if (c.change == SET_TEXT) {
      ASSERT_TRUE(write_file(set, c.set_text));
    }
    run_result r = run_molk(c.args, {.env = {{"MOLKBASE", set}}});
    std::string file = dir.at(c.file);
    EXPECT_EQ(r.out, c.refused ? incorrect(file) : cannot_open(file));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 100);
  }
}

TEST(SetsE2e, ExactLookupReadsOnlyThePartsItReaches) {
  // Parts 2 to 4 have no FE or FF table, part 3 not even an FS table: an
  // exact lookup, a batch line and the editor answered by part 1 never
  // open them.
  temp_dir dir;
  std::vector<test_database> dbs =
      databases_of(split_rows(tree(), FIRST_FILES));
  for (size_t n = 1; n < dbs.size(); ++n) {
    dbs[n].fe.omit = dbs[n].ff.omit = true;
  }
  dbs[2].fs.omit = true;
  std::string set = write_set(dir, dbs);
  std::string editor = write_recording_editor(dir);
  const struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"ARCH_1_A"}, "ARCH_1_A: C:\\ARCH\\F1.C(10)\n"},
      {{"-b", "BLOCK_4_B"}, "C:\\BLOCK\\F4.C 40\n"},
      {{"-E" + editor + " %d %s", "-e", "ARCH_2_A"},
       "'ARCH_2_A' found - edit? (Y[es] N[o] Q[uit]) Y\n"
       "error, file 'C:\\ARCH\\F2.C' not found\n[10][C:\\ARCH\\F2.C]\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    run_result r = run_molk(c.args, {.env = {{"MOLKBASE", set}}, .input = "y"});
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 101);
  }
}
