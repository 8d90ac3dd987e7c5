// tests/builder/molkdb_update_e2e_test.cc: molkdb on generated trees of a
// few hundred files, of C alone and of six languages: any number of jobs
// writes the same files, an update after changes writes those of a whole
// build, a record that cannot be
// trusted is not, an interrupted update leaves the last database, and with
// -k the files are kept in the order of the arguments, a cut says what it
// loses, and an update writes what a whole build writes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>

#include "e2e_support.h"
#include "platform/platform_testutil.h"

namespace {

namespace fs = std::filesystem;

// Writes `text` to `path`, making the folders on the way.
void write(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  ASSERT_TRUE(write_file(path, text)) << path;
}

// A small linear congruential generator: the same tree for the same seed.
struct lcg {
  uint32_t state;
  uint32_t next(uint32_t below) {
    state = state * 1103515245u + 12345u;
    return (state >> 8) % below;
  }
};

std::string fn(uint32_t file, uint32_t k) {
  return "fn_" + std::to_string(file) + "_" + std::to_string(k);
}

// File `f` of a tree of `files` files: a few functions that call functions
// of other files and a static helper of a name that many files share, a
// table of pointers (uses outside functions), names in a comment and a
// string (no uses), and a call of later_fn, which no file defines yet.
std::string source_text(uint32_t f, uint32_t files, lcg& g) {
  std::string s = "/* " + fn((f + 1) % files, 0) + " in a comment */\n";
  s += "#include \"m" + std::to_string(f % 10) + ".h\"\n";
  s += "static int helper(int x) { return x + " + std::to_string(f) + "; }\n";
  uint32_t count = 2 + g.next(4);
  for (uint32_t k = 0; k < count; ++k) {
    s += "int " + fn(f, k) + "(int x)\n{\n";
    s += "  const char *s = \"" + fn(g.next(files), 0) + "\";\n";
    s += "  return helper(x) + " + fn(g.next(files), 0) + "(x - 1) + " +
         fn(g.next(files), 1) + "(s[0]);\n}\n";
  }
  if (f % 7 == 0) {
    s += "int use_later(void) { return later_fn(2); }\n";
  }
  s += "int (*table_" + std::to_string(f) + "[])(int) = {" + fn(f, 0) + ", " +
       fn(g.next(files), 1) + "};\n";
  return s;
}

std::string file_name(uint32_t f) {
  return "src/m" + std::to_string(f % 10) + "/f" + std::to_string(f) + ".c";
}

// The files of other languages in folder m (one of each): functions that
// call those of other folders, with mentions in comments and strings; a
// Python function of a C function's name (another language group: no use
// of the C one); C++ classes with methods and fields used after "." and
// "->", and macros; SQL functions whose names differ from others only in
// letter case (Total_0 in m0, TOTAL_0 in m3, Total_0 again in m6), called
// in other letters; Python calls of py_later, which no file defines yet.
std::vector<std::pair<std::string, std::string>> other_languages(uint32_t m) {
  std::string n = std::to_string(m), next = std::to_string((m + 1) % 10),
              prev = std::to_string((m + 9) % 10);
  std::string py = "# py_" + next +
                   "_0() in a comment\n"
                   "class Shape" +
                   n +
                   ":\n"
                   "    def area_" +
                   n +
                   "(self):\n"
                   "        return py_" +
                   next + "_0(1) + fn_" + n +
                   "_0(2)\n"
                   "def py_" +
                   n +
                   "_0(x):\n"
                   "    s = \"py_" +
                   prev +
                   "_0(3)\"\n"
                   "    return py_" +
                   prev +
                   "_1(x) + helper(x)\n"
                   "def py_" +
                   n +
                   "_1(x):\n"
                   "    return Shape" +
                   n + "().area_" + n +
                   "()\n"
                   "def fn_" +
                   n +
                   "_1(x):\n"
                   "    return x\n";
  if (m % 3 == 0) {
    py += "def later_user_" + n + "():\n    return py_later(1)\n";
  }
  std::string cpp = "#define CPP_MAX_" + n +
                    " 4\n"
                    "struct Box" +
                    n +
                    " {\n"
                    "  int width_" +
                    n +
                    ";\n"
                    "  int area_" +
                    n + "() const { return width_" + n + " * CPP_MAX_" + n +
                    "; }\n"
                    "};\n"
                    "int cpp_" +
                    n + "(Box" + n +
                    "* b)\n"
                    "{\n"
                    "  // cpp_" +
                    next +
                    " in a comment\n"
                    "  return b->area_" +
                    n + "() + b->width_" + n + " + fn_" + next +
                    "_0(1) + cpp_" + prev +
                    "(b);\n"
                    "}\n";
  std::string sh = "sh_" + n + "() {\n  sh_" + prev + " \"sh_" + next +
                   "\"  # sh_" + next + "\n}\nsh_" + n + "\n";
  const char* spelling = m % 2 == 0 ? "Total_" : "TOTAL_";
  std::string sql = "-- total_" + next +
                    "() in a comment\n"
                    "CREATE FUNCTION " +
                    spelling + std::to_string(m % 3) +
                    "(a INT) RETURNS INT AS $$\n"
                    "  SELECT total_" +
                    std::to_string((m + 1) % 3) +
                    "(a) + 'total_1';\n"
                    "$$ LANGUAGE sql;\n";
  std::string go = "package m" + n + "\n\n// go_" + next +
                   " in a comment\nfunc go_" + n +
                   "(x int) int {\n  return go_" + prev + "(x) + len(\"go_" +
                   next + "\") + len(`go_" + next + "`)\n}\n";
  std::string dir = "src/m" + n + "/";
  return {{dir + "p" + n + ".py", py},
          {dir + "c" + n + ".cpp", cpp},
          {dir + "s" + n + ".sh", sh},
          {dir + "q" + n + ".sql", sql},
          {dir + "g" + n + ".go", go}};
}

void write_generated_tree(const temp_dir& d, uint32_t files) {
  lcg g{files};
  for (uint32_t m = 0; m < 10; ++m) {
    std::string h;
    for (uint32_t f = m; f < files; f += 10) {
      h += "int " + fn(f, 0) + "(int x);\nint " + fn(f, 1) + "(int x);\n";
    }
    write(d.at("src/m" + std::to_string(m) + ".h"), h);
  }
  for (uint32_t f = 0; f < files; ++f) {
    write(d.at(file_name(f)), source_text(f, files, g));
  }
}

run_result molkdb(const std::vector<std::string>& args,
                  const run_options& o = {}) {
  std::vector<std::string> argv = {MOLKDB_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_program(argv, o);
}

const char* const DB_FILES[] = {"QARFS.DBF", "QARFD.DBF", "QARFE.DBF",
                                "QARFF.DBF", "QARFN.DBF", "QARFC.DBF",
                                "QARST.DAT", "QARIX.DAT"};

// The files of a database; in the tables the date of the header (bytes 1
// to 3) is blanked, as two builds may fall on two days, and so are the
// stamps of the tables in the build state (bytes 28 to 387), which cover
// those dates and hold the time the tables were written, and the index's
// seals of the table files (bytes 24 to 151), which cover their times.
std::vector<std::string> db_contents_of(std::vector<std::string> files) {
  for (size_t i = 0; i < files.size(); ++i) {
    std::string& c = files[i];
    if (std::string(DB_FILES[i]).ends_with(".DBF") && c.size() > 4) {
      c.replace(1, 3, "DAT");
    } else if (std::string(DB_FILES[i]) == "QARIX.DAT" && c.size() > 152) {
      c.replace(24, 128, 128, '-');  // what it knows of each table file
    } else if (c.size() > 388) {
      c.replace(28, 360, 360, '-');
    }
  }
  return files;
}

// The bytes of the files of a database, as they are.
std::vector<std::string> db_bytes(const std::string& db) {
  std::vector<std::string> out;
  for (const char* name : DB_FILES) {
    out.push_back(file_content(db + "/" + name));
  }
  return out;
}

std::vector<std::string> db_contents(const std::string& db) {
  return db_contents_of(db_bytes(db));
}

const std::vector<std::string> DB_LISTING = {
    "QARDR.TXT", "QARFC.DBF", "QARFD.DBF", "QARFE.DBF", "QARFF.DBF",
    "QARFN.DBF", "QARFS.DBF", "QARIX.DAT", "QARST.DAT"};

class GeneratedTree : public ::testing::Test {
 protected:
  void SetUp() override {
    write_generated_tree(dir, FILES);
    fs::create_directories(dir.at("db"));
    fs::create_directories(dir.at("whole"));
  }
  // A build of the tree into `db` with `extra` options.
  run_result build(const std::string& db,
                   const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = {"-f", dir.at(db + "/"), "--drive",
                                     "C=" + dir.path};
    args.insert(args.end(), always.begin(), always.end());
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(dir.at("src"));
    return molkdb(args);
  }
  // Expects an update of "db" to write what a whole build writes.
  void expect_update_is_whole_build(const std::string& files_read) {
    run_result u = build("db", {"-u", "-j", "4"});
    ASSERT_EQ(u.status, 0) << u.err;
    EXPECT_TRUE(std::regex_search(u.err, std::regex(files_read))) << u.err;
    fs::remove_all(dir.at("whole"));
    fs::create_directories(dir.at("whole"));
    run_result w = build("whole", {"-q"});
    ASSERT_EQ(w.status, 0) << w.err;
    EXPECT_EQ(db_contents(dir.at("db")), db_contents(dir.at("whole")));
  }
  static constexpr uint32_t FILES = 300;
  temp_dir dir;
  std::vector<std::string> always;  // options of every build
};

// The generated tree with files of five more languages in every folder,
// read with --languages=all.
class MixedTree : public GeneratedTree {
 protected:
  void SetUp() override {
    GeneratedTree::SetUp();
    for (uint32_t m = 0; m < 10; ++m) {
      for (const auto& [name, text] : other_languages(m)) {
        write(dir.at(name), text);
      }
    }
    always = {"--languages=all"};
  }
};

TEST_F(GeneratedTree, AnyNumberOfJobsWritesTheSameFiles) {
  ASSERT_EQ(build("db", {"-q", "-j", "1"}).status, 0);
  ASSERT_EQ(build("whole", {"-q", "--jobs=8"}).status, 0);
  std::vector<std::string> one = db_contents(dir.at("db"));
  EXPECT_EQ(one, db_contents(dir.at("whole")));
  EXPECT_GT(one[2].size(), 10000u) << "the tree has references";
  ASSERT_EQ(build("whole", {"-q", "-j", "3", "-p"}).status, 0);
  ASSERT_EQ(build("db", {"-q", "-j", "1", "-p"}).status, 0);
  EXPECT_EQ(db_contents(dir.at("db")), db_contents(dir.at("whole")));
}

TEST_F(MixedTree, AnyNumberOfJobsWritesTheSameFiles) {
  for (const std::vector<std::string>& kinds :
       {std::vector<std::string>{}, {"--kinds=all", "-p"}}) {
    SCOPED_TRACE(kinds.empty() ? "default kinds" : "all kinds");
    std::vector<std::string> one = {"-q", "-j", "1"}, eight = {"-q", "-j8"};
    one.insert(one.end(), kinds.begin(), kinds.end());
    eight.insert(eight.end(), kinds.begin(), kinds.end());
    ASSERT_EQ(build("db", one).status, 0);
    ASSERT_EQ(build("whole", eight).status, 0);
    EXPECT_EQ(db_contents(dir.at("db")), db_contents(dir.at("whole")));
  }
  // Every language made items and references.
  run_result files = run_molk({"-f" + dir.at("db/"), "-F"});
  EXPECT_EQ(std::count(files.out.begin(), files.out.end(), '\n'), 360);
  for (const char* ext : {".PY", ".CPP", ".SH", ".SQL", ".GO"}) {
    SCOPED_TRACE(ext);
    EXPECT_NE(files.out.find(ext), std::string::npos);
  }
  // The call in p2.py, not the mention in p3.py's comment nor p4.py's
  // string; the SQL call in other letters.
  run_result refs = run_molk({"-f" + dir.at("db/"), "-Rpy_3_0"});
  EXPECT_EQ(refs.out, "C:\\SRC\\M2\\P2.PY\t4\n");
  refs = run_molk({"-f" + dir.at("db/"), "-Rtotal_0"});
  EXPECT_EQ(refs.out,
            "C:\\SRC\\M2\\Q2.SQL\t3\nC:\\SRC\\M5\\Q5.SQL\t3\n"
            "C:\\SRC\\M8\\Q8.SQL\t3\n");
}

void shift_mtime(const std::string& path, time_t by) {
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  timespec times[2] = {st.st_atim, st.st_mtim};
  times[1].tv_sec += by;
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST_F(GeneratedTree, UpdateWritesWhatAWholeBuildWrites) {
  run_result first = build("db", {"-u"});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_NE(first.err.find("there is no record of a last build"),
            std::string::npos)
      << first.err;
  const struct {
    const char* what;
    std::function<void()> change;
    const char* files_read;  // what the summary says
  } steps[] = {
      {"nothing changed", [] {}, "\\(0 of 310 files read\\)"},
      {"a file touched, not changed",
       [&] { shift_mtime(dir.at(file_name(5)), 30); },
       "\\(1 of 310 files read\\)"},
      {"the tables touched, their bytes those recorded (most kept in place)",
       [&] {
         for (const char* t : {"QARFS.DBF", "QARFD.DBF", "QARFE.DBF",
                               "QARFF.DBF", "QARFN.DBF", "QARFC.DBF"}) {
           shift_mtime(dir.at("db/") + t, 30);
         }
       },
       "\\(0 of 310 files read\\)"},
      {"a body edited",
       [&] {
         write(dir.at(file_name(12)),
               "int fn_12_0(int x) { return fn_3_0(x) + fn_3_0(x + 1); }\n"
               "int fn_12_1(int x) { return x; }\n");
       },
       "\\(1 of 310 files read\\)"},
      {"a file added that defines a name others already use",
       [&] {
         write(dir.at("src/new/later.c"),
               "int later_fn(int x) { return fn_1_0(x); }\n");
       },
       // It and the 43 files that call later_fn, scanned again.
       "\\(44 of 311 files read\\)"},
      {"a file deleted whose functions others call",
       [&] { fs::remove(dir.at(file_name(20))); }, "\\(0 of 310 files read\\)"},
      {"a file renamed",
       [&] { fs::rename(dir.at(file_name(33)), dir.at("src/m3/renamed.c")); },
       "\\(1 of 310 files read\\)"},
      {"a function removed and one added in a header",
       [&] {
         write(dir.at("src/m4.h"), "int fn_4_0(int x);\nint added(void);\n");
       },
       "\\(1 of 310 files read\\)"},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    s.change();
    expect_update_is_whole_build(s.files_read);
  }
}

// An update whose files read again define the items they defined patches
// the tables of the last build (the test build of molkdb says so by
// killing itself once they are patched); any other makes them anew. Both
// write what a whole build writes.
TEST_F(GeneratedTree, UpdateThatKeepsTheItemsPatchesTheTables) {
  auto hooked = [&](const std::string& db, std::vector<std::string> extra,
                    const run_options& o = {}) {
    std::vector<std::string> argv = {
        MOLKDB_HOOKED_BINARY, "-q",      "-f",
        dir.at(db + "/"),     "--drive", "C=" + dir.path};
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.push_back(dir.at("src"));
    return run_program(argv, o);
  };
  ASSERT_EQ(hooked("db", {}).status, 0);
  // The first `from` of file `f` of the tree made `to`.
  auto edit = [&](const std::string& f, const std::string& from,
                  const std::string& to) {
    std::string text = file_content(dir.at(f));
    size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << f;
    write(dir.at(f), text.replace(at, from.size(), to));
  };
  const struct {
    const char* what;
    std::function<void()> change;
    bool patched;
    bool state_as_whole = true;
  } steps[] = {
      {"nothing changed", [] {}, true},
      {"a body edited: other calls, lines moved",
       [&] {
         edit(file_name(12), "(x - 1)", "(x - 2) + fn_3_0(x)");
         edit(file_name(12), "/*", "\n\n/*");
       },
       true},
      {"bodies edited in two files, a header's lines moved",
       [&] {
         edit(file_name(13), "(x - 1)", "(x)");
         edit(file_name(250), "(s[0])", "(s[1]) + fn_13_1(x) + fn_250_0(x)");
         edit("src/m3.h", "int", "/* calls */\nint");
       },
       true},
      {"a file added",
       [&] { write(dir.at("src/new.c"), "int z_fn(int x) { return x; }\n"); },
       false},
      {"a use outside any function where there was none",
       [&] { edit("src/new.c", "int z_fn", "#if fn_1_0\n#endif\nint z_fn"); },
       false},
      {"a function renamed",
       [&] { edit(file_name(15), "fn_15_1(", "fn_15_9("); }, false},
      {"an include added",
       [&] { edit(file_name(17), "/*", "#include \"m9.h\"\n/*"); }, false},
      {"a file removed", [&] { fs::remove(dir.at("src/new.c")); }, false},
      {"a definition named by a macro that pastes",
       [&] {
         write(dir.at("src/paste.c"),
               "#define PREFIX(name) byte_##name\n"
               "static int PREFIX(match)(int x) { return x; }\n");
       },
       false},
      // The build state lists the names in the order the update met them,
      // the made one among those of its file: its tables are a whole
      // build's.
      {"a body edited in a tree where a macro makes a name",
       [&] { edit(file_name(12), "(x - 2)", "(x - 3)"); }, true, false},
      {"a file read again whose macro makes another name",
       [&] { edit("src/paste.c", "PREFIX(match)", "PREFIX(found)"); }, false},
      {"a macro invoked outside any body",
       [&] {
         write(dir.at("src/count.c"),
               "#define COUNTER(n) int counter_##n##_get(void) { return 0; }\n"
               "COUNTER(flows);\n");
       },
       false},
      {"a file read again whose invocation defines another name",
       [&] { edit("src/count.c", "COUNTER(flows)", "COUNTER(packets)"); },
       false},
      // A whole build lists the made names after the rest: a file before
      // the others makes one, the update meets it first.
      {"a body edited after a whole build of a tree where a macro makes a "
       "name",
       [&] {
         write(dir.at("src/early.c"),
               "#define EARLY(name) early_##name\n"
               "static int EARLY(one)(int x) { return x; }\n");
         ASSERT_EQ(hooked("db", {}).status, 0);
         edit(file_name(12), "(x - 3)", "(x - 4)");
       },
       true, false},
      // A use in a macro's body is a reference where some code expands the
      // macro: a body edit that makes it expanded or no longer expanded
      // changes the references of the macro's file too.
      {"a macro added that nothing expands",
       [&] {
         write(dir.at("src/twice.h"), "#define TWICE(x) (fn_1_0(x) * 2)\n");
       },
       false, false},
      {"a body edited to expand it",
       [&] { edit(file_name(12), "(x - 4)", "(TWICE(x) - 4)"); }, false, false},
      {"a body edited that expands it as before",
       [&] { edit(file_name(12), "(TWICE(x) - 4)", "(TWICE(x) - 5)"); }, true,
       false},
      {"a body edited to expand it no more",
       [&] { edit(file_name(12), "(TWICE(x) - 5)", "(x - 5)"); }, false, false},
      // A function named as the macro expands it where it is defined (no
      // reference), and a macro's own name in its body expands nothing:
      // edits of the bodies around them are patched.
      {"a function added that is named as the macro",
       [&] {
         write(dir.at("src/twice_fn.c"),
               "int TWICE(int x)\n{\n\treturn x + 1;\n}\n");
       },
       false, false},
      {"a body edited in the file of that function",
       [&] { edit("src/twice_fn.c", "x + 1", "x + 2"); }, true, false},
      {"a macro added whose body names itself",
       [&] {
         write(dir.at("src/self.c"),
               "#define self_call(x) self_call(x)\n"
               "int use_self(int x)\n{\n\treturn self_call(x) + 1;\n}\n");
       },
       false, false},
      {"a body edited beside that macro",
       [&] { edit("src/self.c", "+ 1;", "+ 2;"); }, true, false},

      // The made name is not known until the macros are read: the uses of
      // it that a kept file holds wait for it, and the file read again
      // defines what it defined once it is made.
      {"a body edited whose file's macro makes a name a kept file calls",
       [&] {
         write(dir.at("src/paste2.c"),
               "#define WORD(name) word_##name\n"
               "int WORD(count)(int x) { return x; }\n");
         write(dir.at("src/caller.c"),
               "int calls_it(int x) { return word_count(x); }\n");
         ASSERT_EQ(hooked("db", {"-u"}).status, 0);
         edit("src/paste2.c", "return x;", "return x + 1;");
       },
       true, false},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    s.change();
    run_result u =
        hooked("db", {"-u"}, {.env = {{"MOLKDB_STEP_HOOK", "patched:kill"}}});
    EXPECT_EQ(u.status, s.patched ? 128 + SIGKILL : 0) << u.err;
    if (s.patched) {
      ASSERT_EQ(hooked("db", {"-u"}).status, 0);
    }
    fs::remove_all(dir.at("whole"));
    fs::create_directories(dir.at("whole"));
    ASSERT_EQ(hooked("whole", {}).status, 0);
    std::vector<std::string> got = db_contents(dir.at("db"));
    std::vector<std::string> whole = db_contents(dir.at("whole"));
    ASSERT_EQ(got.size(), whole.size());
    for (size_t i = 0; i < got.size(); ++i) {
      if (s.state_as_whole || std::string(DB_FILES[i]) != "QARST.DAT") {
        EXPECT_TRUE(got[i] == whole[i]) << DB_FILES[i] << " differs";
      }
    }
  }
}

// In a tree of several languages, an update writes what a whole build
// writes, and reads again only the files where a word may now name
// another item.
TEST_F(MixedTree, UpdateWritesWhatAWholeBuildWrites) {
  ASSERT_EQ(build("db", {"-q"}).status, 0);
  const struct {
    const char* what;
    std::function<void()> change;
    const char* files_read;  // what the summary says
  } steps[] = {
      {"nothing changed", [] {}, "\\(0 of 360 files read\\)"},
      {"a Python body edited",
       [&] {
         write(dir.at("src/m4/p4.py"),
               "def py_4_0(x):\n    return py_3_0(x) + py_3_0(x)\n");
       },
       "\\(1 of 360 files read\\)"},
      {"a Python file added that defines a name Python files use",
       [&] {
         write(dir.at("src/new/later.py"), "def py_later(x):\n  return x\n");
       },
       // It and the four that call py_later; no C file.
       "\\(5 of 361 files read\\)"},
      {"the first SQL function of some capitals deleted",
       [&] { fs::remove(dir.at("src/m0/q0.sql")); },
       // total_0 now names TOTAL_0 (m3) first: the three files that call it
       // and the three that define a function of those capitals.
       "\\(6 of 360 files read\\)"},
      {"a C file added whose name is a C++ field's",
       [&] {
         write(dir.at("src/new/w.c"), "int width_2(void) { return 0; }\n");
       },
       // It and c2.cpp, whose b->width_2 names no function.
       "\\(2 of 361 files read\\)"},
      {"a C++ file renamed",
       [&] {
         fs::rename(dir.at("src/m7/c7.cpp"), dir.at("src/m7/renamed.cpp"));
       },
       "\\(1 of 361 files read\\)"},
      {"a shell script touched, not changed",
       [&] { shift_mtime(dir.at("src/m5/s5.sh"), 30); },
       "\\(1 of 361 files read\\)"},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    s.change();
    expect_update_is_whole_build(s.files_read);
  }
}

// The record, changed in place: `at` counts from the start of the file.
void patch(const std::string& path, size_t at, char byte) {
  std::string c = file_content(path);
  ASSERT_LT(at, c.size());
  c[at] = byte;
  write(path, c);
}

TEST_F(GeneratedTree, RecordThatCannotBeTrustedIsNotUsed) {
  // ctags through a script of its own, which a case changes.
  write(dir.at("ctags"), "#!/bin/sh\nexec ctags \"$@\"\n");
  fs::permissions(dir.at("ctags"), fs::perms::owner_all);
  always = {"--ctags=" + dir.at("ctags")};
  const struct {
    const char* what;
    std::function<void(const std::string& state)> harm;
    std::vector<std::string> options;
    const char* note;
  } cases[] = {
      {"missing",
       [](const std::string& s) { fs::remove(s); },
       {},
       "there is no record of a last build"},
      {"a byte of the body changed",
       [](const std::string& s) {
         std::string c = file_content(s);
         patch(s, c.size() / 2, static_cast<char>(c[c.size() / 2] ^ 0x20));
       },
       {},
       "the record of the last build is damaged"},
      {"cut short",
       [](const std::string& s) { fs::resize_file(s, fs::file_size(s) - 1); },
       {},
       "the record of the last build is damaged"},
      {"not a record at all",
       [](const std::string& s) { write(s, "GTAGS"); },
       {},
       "the record of the last build is damaged"},
      {"another format version",
       [](const std::string& s) { patch(s, 8, 99); },
       {},
       "the record of the last build was written by another molkdb"},
      {"the same option, another ctags program",
       [&](const std::string&) { shift_mtime(dir.at("ctags"), 30); },
       {},
       "the last build was made with other options \\(.*QARST.DAT: "
       "ctags\\)"},
      {"beside the tables of another build",
       [&](const std::string&) {
         ASSERT_EQ(build("other", {"-q", "-p"}).status, 0);
         for (const char* t :
              {"QARFS.DBF", "QARFD.DBF", "QARFE.DBF", "QARFF.DBF"}) {
           fs::copy_file(dir.at("other/") + t, dir.at("db/") + t,
                         fs::copy_options::overwrite_existing);
         }
       },
       {},
       "the record of the last build is not that of the tables beside it"},
  };
  fs::create_directories(dir.at("other"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(build("db", {"-q"}).status, 0);
    write(dir.at(file_name(7)), "int fn_7_0(int x) { return x; }\n");
    c.harm(dir.at("db/QARST.DAT"));
    std::vector<std::string> update = {"-u"};
    update.insert(update.end(), c.options.begin(), c.options.end());
    run_result u = build("db", update);
    ASSERT_EQ(u.status, 0) << u.err;
    EXPECT_TRUE(
        std::regex_search(u.err, std::regex(std::string("^molkdb: ") + c.note +
                                            ".*; reading every file\n")))
        << u.err;
    EXPECT_TRUE(std::regex_search(
        u.err, std::regex("\\(([0-9]+) of \\1 files read\\)")))
        << u.err;
    std::vector<std::string> whole = {"-q"};
    whole.insert(whole.end(), c.options.begin(), c.options.end());
    ASSERT_EQ(build("whole", whole).status, 0);
    EXPECT_EQ(db_contents(dir.at("db")), db_contents(dir.at("whole")));
  }
}

// An update that would change what the database holds (other options, a
// PATH outside the recorded ones, no record to take them from) stops
// before anything is written and says what differs.
TEST_F(GeneratedTree, UpdateThatWouldChangeTheDatabaseStops) {
  ASSERT_EQ(build("db", {"-q"}).status, 0);
  const std::string src = dir.at("src");
  const std::string keep =
      "; a whole build \\(without -u\\) builds anew with them; the database "
      "was left as it was\n";
  const struct {
    const char* what;
    std::vector<std::string> args;  // beside -f db/
    std::string message;            // a regular expression
  } cases[] = {
      {"-p added",
       {"-u", "--drive", "C=" + dir.path, "-p", src},
       "^molkdb: -u takes the options of the last build \\(.*db/QARST.DAT\\), "
       "and these differ from them: no --prototypes then, --prototypes now" +
           keep},
      {"other languages, a file named",
       {"-u", "--drive", "C=" + dir.path, "--languages=c", src + "/m1.h"},
       "differ from them: --languages=C,C\\+\\+ then, --languages=C now" +
           keep},
      {"other kinds and a map",
       {"-u", "--drive", "C=" + dir.path, "--kinds=struct,functions",
        "--map-C=+.x", src},
       "differ from them: --kinds=functions,macros,types then, "
       "--kinds=functions,struct now; no --map-C then, --map-C=\\+.x now" +
           keep},
      {"another drive folder and one file",
       {"-u", "--drive", "C=" + src, src + "/m1/f1.c"},
       "differ from them: --drive=C=" + dir.path + " then, --drive=C=" + src +
           " now" + keep},
      {"the drive left out",
       {"-u", "--keep-case", src},
       "differ from them: --drive=C=" + dir.path +
           " then, --drive=C=/ now; no --keep-case then, --keep-case now" +
           keep},
      {"a PATH outside the recorded ones",
       {"-u", src, dir.path},
       "^molkdb: " + dir.path +
           " lies outside the PATHs of the last build \\(" + src +
           "\\): -u reads again only what lies under them; a whole build "
           "\\(without -u\\) builds anew from other PATHs; the database was "
           "left as it was\n$"},
  };
  std::vector<std::string> before = db_bytes(dir.at("db"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {"-f", dir.at("db/")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    run_result r = molkdb(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(std::regex_search(r.err, std::regex(c.message))) << r.err;
    EXPECT_EQ(db_bytes(dir.at("db")), before);
    EXPECT_EQ(dir_names(dir.at("db")), DB_LISTING);
  }
  // Without a record (or with one of another version) -u with PATHs reads
  // every file; without PATH it has none to read and stops.
  for (bool missing : {false, true}) {
    SCOPED_TRACE(missing ? "no record" : "a record of another version");
    if (missing) {
      fs::remove(dir.at("db/QARST.DAT"));
    } else {
      patch(dir.at("db/QARST.DAT"), 8, 99);
    }
    before = db_bytes(dir.at("db"));
    run_result r = molkdb({"-f", dir.at("db/"), "-u"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err,
              std::string("molkdb: ") +
                  (missing ? "there is no record of a last build"
                           : "the record of the last build was written by "
                             "another molkdb") +
                  " (" + dir.at("db/QARST.DAT") +
                  "), whose PATHs and options -u without PATH takes; make "
                  "one with a whole build (molkdb [options] [PATH...], "
                  "without -u)\n");
    EXPECT_EQ(db_bytes(dir.at("db")), before);
  }
}

// PATHs inside the recorded ones, with the recorded options or none: only
// the files under them are read again (changed, new or gone), the others
// are kept as recorded, and the tables are those of a whole build.
TEST_F(GeneratedTree, UpdateOfPathsInsideTheRecordedOnesKeepsTheRest) {
  ASSERT_EQ(build("db", {"-q"}).status, 0);
  const std::string drive = "C=" + dir.path;
  const struct {
    const char* what;
    std::function<void()> change;
    std::vector<std::string> args;  // beside -f db/ -u
    const char* files_read;
  } steps[] = {
      {"a body edited, the file named with the recorded drive",
       [&] {
         write(dir.at(file_name(12)),
               "int fn_12_0(int x) { return fn_3_0(x); }\n"
               "int fn_12_1(int x) { return x; }\n");
       },
       {"--drive", drive, dir.at(file_name(12))},
       "\\(1 of 310 files read\\)"},
      {"a file gone and one new in a folder named without options",
       [&] {
         fs::remove(dir.at(file_name(2)));
         write(dir.at("src/m2/new.c"),
               "int brand_new(int x) { return fn_1_0(x); }\n");
       },
       {dir.at("src/m2")},
       "\\(1 of 310 files read\\)"},
      // The files outside that call later_fn are scanned again as kept:
      // without a walk of their own they once counted as changed and were
      // left out.
      {"a file named that defines a name that kept files use",
       [&] {
         write(dir.at("src/m2/new.c"),
               "int brand_new(int x) { return fn_1_0(x); }\n"
               "int later_fn(int x) { return x; }\n");
       },
       {dir.at("src/m2/new.c")},
       "\\([0-9]+ of 310 files read\\)"},
      {"a file named that is gone",
       [&] { fs::remove(dir.at(file_name(3))); },
       {dir.at(file_name(3))},
       "\\(0 of 309 files read\\)"},
      {"a file and a hidden folder named that a whole build passes over",
       [&] {
         write(dir.at("src/m1/notes.txt"), "int noted(void);\n");
         write(dir.at("src/m1/.hid/h.c"), "int hidden(void) { return 0; }\n");
       },
       {dir.at("src/m1/notes.txt"), dir.at("src/m1/.hid")},
       "\\(0 of 309 files read\\)"},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    s.change();
    std::vector<std::string> args = {"-f", dir.at("db/"), "-u"};
    args.insert(args.end(), s.args.begin(), s.args.end());
    run_result u = molkdb(args);
    ASSERT_EQ(u.status, 0) << u.err;
    EXPECT_TRUE(std::regex_search(u.err, std::regex(s.files_read))) << u.err;
    ASSERT_EQ(build("whole", {"-q"}).status, 0);
    EXPECT_EQ(db_contents(dir.at("db")), db_contents(dir.at("whole")));
  }
  // A file outside the PATHs is not looked at; a plain update reads it.
  shift_mtime(dir.at(file_name(5)), 30);
  run_result u = molkdb({"-f", dir.at("db/"), "-u", dir.at("src/m4")});
  EXPECT_TRUE(std::regex_search(u.err, std::regex("\\(0 of 309 files read")))
      << u.err;
  u = molkdb({"-f", dir.at("db/"), "-u"});
  EXPECT_TRUE(std::regex_search(u.err, std::regex("\\(1 of 309 files read")))
      << u.err;
  ASSERT_EQ(build("whole", {"-q"}).status, 0);
  EXPECT_EQ(db_contents(dir.at("db")), db_contents(dir.at("whole")));
}

// After an edit, `molkdb -u` alone in a folder of the project, no variable
// set, finds the database above as molk does and writes the tables of a
// whole build of the recorded PATHs with the recorded options.
TEST_F(GeneratedTree, PlainUpdateFromASubfolder) {
  run_result r = molkdb({"-q", "--drive", "C=" + dir.path, "-p", "src"},
                        {.cwd = dir.path});
  ASSERT_EQ(r.status, 0) << r.err;
  write(dir.at(file_name(12)), "int fn_12_0(int x) { return fn_3_0(x); }\n");
  r = molkdb({"-u"}, {.cwd = dir.at("src/m3")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::regex_search(
      r.err, std::regex("^molkdb: 310 files, .* \\(1 of 310 files read\\)\n"
                        "# molk in " +
                        dir.path +
                        " or a folder below it needs no setting: the drives "
                        "are recorded in " +
                        dir.path +
                        "/QARDR.TXT\n"
                        "# from any folder molk finds this database and its "
                        "sources with:\n"
                        "export MOLKBASE=" +
                        dir.path + "/QAR\n")))
      << r.err;
  ASSERT_EQ(build("whole", {"-q", "-p"}).status, 0);
  EXPECT_EQ(db_contents(dir.path), db_contents(dir.at("whole")));
  // A folder that others may write to is passed over, as molk passes it.
  std::vector<std::string> before = db_bytes(dir.path);
  fs::permissions(dir.path, fs::perms::others_write, fs::perm_options::add);
  r = molkdb({"-u"}, {.cwd = dir.at("src/m3")});
  fs::permissions(dir.path, fs::perms::others_write, fs::perm_options::remove);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "molkdb: not reading " + dir.path +
                       "/QARFS.DBF: others may write to " + dir.path +
                       " (name it with MOLKBASE or -f to read it)\n"
                       "molkdb: there is no record of a last build "
                       "(QARST.DAT), whose PATHs and options -u without PATH "
                       "takes; make one with a whole build (molkdb [options] "
                       "[PATH...], without -u)\n");
  EXPECT_EQ(db_bytes(dir.path), before);
}

// A macro invoked at file scope defines counter_flows, counter_a and
// counter_b; user.c calls counter_flows (line 3, between two calls of
// other) and other calls counter_a (5); FLOWS in cov.h calls it in its body,
// which no code expands (so no reference).
void write_invoking_tree(const temp_dir& d) {
  write(d.at("src/cov.h"),
        "#define COVERAGE_DEFINE(name) int counter_##name(void) { return 1; }\n"
        "#define FLOWS() counter_flows()\n");
  write(d.at("src/defs.c"),
        "#include \"cov.h\"\nCOVERAGE_DEFINE(flows);\nCOVERAGE_DEFINE(a);\n"
        "COVERAGE_DEFINE(b);\n");
  write(d.at("src/user.c"),
        "int use(void)\n{\n\treturn other() + counter_flows() + other();\n}\n"
        "int other(void) { return counter_a(); }\n");
}

// The names that invocations define are looked for in a whole build, with
// any number of jobs, as an update looks for them: one after a file that
// uses them is touched, or after a kept file's name comes to be defined,
// writes the whole build's tables.
TEST(MolkdbUpdate, NamesThatInvocationsDefineHaveTheirUses) {
  temp_dir d;
  write_invoking_tree(d);
  auto build = [&](const std::string& db, std::vector<std::string> more) {
    fs::create_directories(d.at(db));
    std::vector<std::string> args = {"-q", "-f", d.at(db + "/"), "--drive",
                                     "C=" + d.path};
    args.insert(args.end(), more.begin(), more.end());
    args.push_back(d.at("src"));
    ASSERT_EQ(molkdb(args).status, 0);
  };
  build("db", {"-j1"});
  build("whole", {"-j4"});
  EXPECT_TRUE(db_contents(d.at("db")) == db_contents(d.at("whole")));
  const struct {
    const char* query;
    const char* out;
  } answers[] = {
      {"-Rcounter_flows", "C:\\SRC\\USER.C\t3\n"},
      {"-Ccounter_flows", "USE\tC:\\SRC\\USER.C\t3\n"},
      {"-Ccounter_a", "OTHER\tC:\\SRC\\USER.C\t5\n"},
      {"-cuse",
       "OTHER\tC:\\SRC\\USER.C\t3\nCOUNTER_FLOWS\tC:\\SRC\\USER.C\t3\n"},
  };
  for (const auto& a : answers) {
    run_result r = run_molk({"-f" + d.at("db/"), "-A", a.query});
    EXPECT_EQ(r.out, a.out) << a.query;
    EXPECT_EQ(r.status, 101) << a.query;
  }
  // The build state lists the names in the order the update met them (the
  // made ones among those of their file): the tables and the index are
  // compared.
  const struct {
    const char* what;
    std::function<void()> change;
  } steps[] = {
      {"the file that calls touched",
       [&] { shift_mtime(d.at("src/user.c"), 5); }},
      {"an invocation added that defines what a kept file calls",
       [&] {
         write(d.at("src/user.c"), "int late(void) { return counter_c(); }\n");
         ASSERT_EQ(molkdb({"-q", "-u", "-f", d.at("db/")}).status, 0);
         write(d.at("src/more.c"), "#include \"cov.h\"\nCOVERAGE_DEFINE(c);\n");
       }},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    s.change();
    ASSERT_EQ(molkdb({"-q", "-u", "-f", d.at("db/")}).status, 0);
    fs::remove_all(d.at("whole"));
    build("whole", {"-j4"});
    std::vector<std::string> got = db_contents(d.at("db"));
    std::vector<std::string> whole = db_contents(d.at("whole"));
    for (size_t i = 0; i < got.size(); ++i) {
      if (std::string(DB_FILES[i]) != "QARST.DAT") {
        EXPECT_TRUE(got[i] == whole[i]) << DB_FILES[i] << " differs";
      }
    }
  }
  run_result late = run_molk({"-f" + d.at("db/"), "-A", "-Ccounter_c"});
  EXPECT_EQ(late.out, "LATE\tC:\\SRC\\USER.C\t1\n");
}

// A small project: two C files in bfd/ and a header.
void write_small_project(const temp_dir& d) {
  write(d.at("bfd/opncls.c"), "int bfd_open(void) { return bfd_close(); }\n");
  write(d.at("bfd/close.c"), "int bfd_close(void) { return 0; }\n");
  write(d.at("include/bfd.h"), "#define BFD_MAX 4\n");
}

// The two updates that wrote a database of almost nothing: a file named
// with a drive the first build did not have, and a tree of Python read
// again with options that leave out --languages. Both stop and leave the
// database as it was; the Python tree updated without options stays
// Python.
TEST(MolkdbUpdate, UpdatesThatWouldWipeTheDatabaseStop) {
  temp_dir d;
  write_small_project(d);
  run_options here = {.cwd = d.path};
  ASSERT_EQ(molkdb({"-q"}, here).status, 0);
  std::vector<std::string> before = db_bytes(d.path);
  run_result r = molkdb({"-u", "--drive", "C=" + d.path, "bfd/opncls.c"}, here);
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(std::regex_search(
      r.err, std::regex("^molkdb: -u takes the options of the last build "
                        "\\(QARST.DAT\\), and these differ from them: "
                        "--drive=C=/ then, --drive=C=" +
                        d.path + " now;")))
      << r.err;
  EXPECT_EQ(db_bytes(d.path), before);

  temp_dir py;
  write(py.at("app.py"), "def main():\n    return helper(1)\n");
  write(py.at("lib/util.py"), "def helper(x):\n    return x\n");
  run_options there = {.cwd = py.path};
  ASSERT_EQ(molkdb({"-q", "--languages=python"}, there).status, 0);
  before = db_bytes(py.path);
  r = molkdb({"-u", "-p", "."}, there);
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(std::regex_search(
      r.err, std::regex("differ from them: --languages=Python then, "
                        "--languages=C,C\\+\\+ now; no --prototypes then, "
                        "--prototypes now;")))
      << r.err;
  EXPECT_EQ(db_bytes(py.path), before);
  r = molkdb({"-u", "."}, there);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("molkdb: 2 files, 2 items, 2 definitions, 1 references"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(db_contents(py.path), db_contents_of(before));
}

// Starts molkdb with `args`, sends SIGTERM after `delay_us` and waits.
void run_and_stop(const std::vector<std::string>& args, int delay_us) {
  std::vector<std::string> argv = {MOLKDB_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    std::vector<char*> a;
    for (auto& s : argv) {
      a.push_back(s.data());
    }
    a.push_back(nullptr);
    execv(a[0], a.data());
    _exit(127);
  }
  usleep(static_cast<useconds_t>(delay_us));
  kill(pid, SIGTERM);
  int status;
  waitpid(pid, &status, 0);
}

TEST_F(GeneratedTree, InterruptedUpdateLeavesTheLastDatabase) {
  // Every build runs a ctags that stops the run that started it while the
  // file "stop" is there (an update keeps the options of the last build).
  write(dir.at("stopper"),
        "#!/bin/sh\n[ -e " + dir.at("stop") +
            " ] && { kill -TERM $PPID; sleep 1; }\nexec ctags \"$@\"\n");
  fs::permissions(dir.at("stopper"), fs::perms::owner_all);
  always = {"--ctags=" + dir.at("stopper")};
  ASSERT_EQ(build("db", {"-q"}).status, 0);
  std::vector<std::string> before = db_contents(dir.at("db"));
  fs::copy(dir.at("db"), dir.at("saved"));
  write(dir.at(file_name(9)), "int fn_9_0(int x) { return fn_8_0(x); }\n");
  ASSERT_EQ(build("whole", {"-q"}).status, 0);
  std::vector<std::string> after = db_contents(dir.at("whole"));
  write(dir.at("stop"), "");
  run_result r = build("db", {"-q", "-u"});
  fs::remove(dir.at("stop"));
  EXPECT_EQ(r.status, 128 + SIGTERM);
  EXPECT_EQ(db_contents(dir.at("db")), before);
  EXPECT_EQ(dir_names(dir.at("db")), DB_LISTING);
  // Stopped at any moment, the update leaves the last files or the new
  // ones, never a mixture and never a temporary file.
  for (int delay = 0; delay <= 100000; delay += 5000) {
    SCOPED_TRACE("stopped after " + std::to_string(delay) + " us");
    for (const char* name : DB_FILES) {
      fs::copy_file(dir.at("saved/" + std::string(name)),
                    dir.at("db/" + std::string(name)),
                    fs::copy_options::overwrite_existing);
    }
    run_and_stop({"-q", "-u", "-f", dir.at("db/"), "--drive", "C=" + dir.path,
                  always[0], dir.at("src")},
                 delay);
    std::vector<std::string> now = db_contents(dir.at("db"));
    EXPECT_TRUE(now == before || now == after);
    EXPECT_EQ(dir_names(dir.at("db")), DB_LISTING);
  }
}

// The flags of every file record of a build state, read by the layout
// that molkdb(1) gives: 1 tagged, 2 scanned.
std::vector<uint8_t> state_file_flags(const std::string& bytes) {
  size_t at = 388;  // the header: magic, version, length, check, tables
  auto u32 = [&] {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) {
      v = v << 8 |
          static_cast<unsigned char>(bytes.at(at + static_cast<size_t>(i)));
    }
    at += 4;
    return v;
  };
  auto skip_var = [&] {
    while ((static_cast<unsigned char>(bytes.at(at++)) & 0x80) != 0) {
    }
  };
  auto skip_str = [&] { at += u32(); };
  skip_str();                             // program
  skip_str();                             // options
  for (int list = 0; list < 2; ++list) {  // the command: options, PATHs
    for (uint32_t n = u32(); n > 0; --n) {
      skip_str();
    }
  }
  for (uint32_t n = u32(); n > 0; --n) {
    at += 1;  // the language group
    skip_str();
  }
  for (uint32_t n = u32(); n > 0; --n) {  // the kinds
    skip_str();
  }
  std::vector<uint8_t> flags;
  for (uint32_t files = u32(); files > 0; --files) {
    skip_var();           // the bytes shared with the last path
    skip_str();           // the rest of it
    at += 8 + 8 + 4 + 1;  // size, seconds, nanoseconds, language
    flags.push_back(static_cast<uint8_t>(bytes.at(at)));
    at += 1 + 4;                            // flags, lines
    at += (4 + 4 + 4 + 1 + 1 + 1) * u32();  // tags: name, line, end,
                                            // flags, kind, role
    for (uint32_t uses = u32(); uses > 0; --uses) {
      skip_var();  // line step
      skip_var();  // name, call mark and place
    }
    at += 4 * u32();  // words
    for (uint32_t includes = u32(); includes > 0; --includes) {
      skip_str();
    }
  }
  EXPECT_EQ(at, bytes.size());
  return flags;
}

TEST(MolkdbLimits, KeepFirstCountsWhatTheCutLoses) {
  // 100 files of 1,190 functions, each calling the one before it, and a
  // pointer to the first function of the file 50 further on (a use outside
  // functions: one pseudo definition where it names an item). The files
  // f000 to f082 are kept: 98,770 items, 66 pseudo definitions (files 0 to
  // 32 and 50 to 82, whose pointers name a file kept), 98,753 references
  // (83 times 1,189 calls, 66 pointers); f083 would pass 99,999
  // definitions. The whole tree: 119,000 items, 119,100 definitions,
  // 119,000 references.
  temp_dir d;
  for (int f = 0; f < 100; ++f) {
    std::string text = "int (*p" + std::to_string(f) + ")(void) = k" +
                       std::to_string((f + 50) % 100) + "_0;\n";
    for (int k = 0; k < 1190; ++k) {
      std::string name = "k" + std::to_string(f) + "_" + std::to_string(k);
      text +=
          "int " + name + "(void) { return " +
          (k > 0 ? "k" + std::to_string(f) + "_" + std::to_string(k - 1) + "()"
                 : std::string("0")) +
          "; }\n";
    }
    char name[32];
    snprintf(name, sizeof name, "src/f%03d.c", f);
    write(d.at(name), text);
  }
  fs::create_directories(d.at("db"));
  run_result r = molkdb(
      {"-f", d.at("db/"), "-q", "-k", "--drive", "C=" + d.path, d.at("src")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err,
            "molkdb: 17 files left out, from " + (d.at("src/f083.c")) +
                " on: more than 99,999 definitions (FD records, one per "
                "function and one per file with references outside "
                "functions); without the limit the tables would hold 20,230 "
                "more items, 20,264 more definitions and 20,247 more "
                "references\n");
  // Every file went through ctags and, for the counts, the token scan.
  std::vector<uint8_t> flags = state_file_flags(db_contents(d.at("db"))[6]);
  ASSERT_EQ(flags.size(), 100u);
  for (size_t f = 0; f < flags.size(); ++f) {
    SCOPED_TRACE("file " + std::to_string(f));
    EXPECT_EQ(flags[f], 3);
  }
}

// molkdb_limit5: a test build whose tables hold at most 5 files, items and
// definitions.
run_result molkdb_limit5(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {MOLKDB_LIMIT5_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_program(argv);
}

// Two folders of two files of functions that call across the folders,
// and in the second file of each a pointer (a use outside functions) to a
// function of the other folder. With every file: 6 items, 8 definitions
// (2 pseudo ones), 12 references. Either folder fits the limit alone, and
// the first file of the other passes it: its items make the pointer a
// reference, and the pseudo definition the sixth.
void write_two_folders(const temp_dir& d) {
  write(d.at("a/x.c"),
        "int ax(void) { return bx() + by(); }\n"
        "int ay(void) { return ax(); }\n");
  write(d.at("a/y.c"),
        "int az(void) { return ay() + bx(); }\n"
        "int (*pa)(void) = bx;\n");
  write(d.at("b/x.c"),
        "int bx(void) { return ax(); }\n"
        "int by(void) { return bx() + az() + bx(); }\n");
  write(d.at("b/y.c"),
        "int bz(void) { return by(); }\n"
        "int (*pb)(void) = ax;\n");
}

std::string cut_note(const std::string& first, int references) {
  return "molkdb: 2 files left out, from " + first +
         " on: more than 5 definitions (FD records, one per function and one "
         "per file with references outside functions); without the limit the "
         "tables would hold 3 more items, 5 more definitions and " +
         std::to_string(references) + " more references\n";
}

// Without -k a tree above the limit stops the run, the database left as it
// was, with a message that names both ways past the limit.
TEST(MolkdbLimits, StopNamesKeepFirstAndSplit) {
  temp_dir d;
  write_two_folders(d);
  fs::create_directories(d.at("db"));
  run_result r = molkdb_limit5({"-f", d.at("db/"), "-q", "--drive",
                                "C=" + d.path, d.at("a"), d.at("b")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "molkdb: the tree has more than 5 items (FS records), the most a "
            "5-digit record link can reach (use -k to "
            "leave such entries out and keep the rest, or --split to write "
            "the tree as a set of parts)\n");
  EXPECT_TRUE(fs::is_empty(d.at("db")));
}

// With -k the files are kept in the order of the arguments, and the tables
// are those of the files in that order; the note counts what the files
// left out would add (-k a b keeps ay -> ax and az -> ay, -k b a the two
// by -> bx and bz -> by). Without -k the files go by path whatever the
// order of the arguments.
TEST(MolkdbLimits, KeepFirstKeepsTheArgumentsInOrder) {
  temp_dir d;
  write_two_folders(d);
  const std::string a = d.at("a"), b = d.at("b");
  const std::string ax = d.at("a/x.c"), bx = d.at("b/x.c");
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string err;
    const char* files;  // molk -F
    const char* items;  // molk -a *
  } cases[] = {
      {"-k a b",
       {"-k", a, b},
       cut_note(bx, 10),
       "C:\\A\\X.C\nC:\\A\\Y.C\n",
       "AX\nAY\nAZ\n"},
      {"-k b a",
       {"-k", b, a},
       cut_note(ax, 9),
       "C:\\B\\X.C\nC:\\B\\Y.C\n",
       "BX\nBY\nBZ\n"},
      {"-k, no cut, b/x.c first",
       {"-k", bx, ax},
       "",
       "C:\\B\\X.C\nC:\\A\\X.C\n",
       "AX\nAY\nBX\nBY\n"},
      {"a/x.c b/x.c",
       {ax, bx},
       "",
       "C:\\A\\X.C\nC:\\B\\X.C\n",
       "AX\nAY\nBX\nBY\n"},
      {"b/x.c a/x.c",
       {bx, ax},
       "",
       "C:\\A\\X.C\nC:\\B\\X.C\n",
       "AX\nAY\nBX\nBY\n"},
  };
  std::vector<std::vector<std::string>> by_path;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(d.at("db"));
    fs::create_directories(d.at("db"));
    std::vector<std::string> args = {"-f", d.at("db/"), "-q", "--drive",
                                     "C=" + d.path};
    args.insert(args.end(), c.args.begin(), c.args.end());
    run_result r = molkdb_limit5(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, c.err);
    run_options env{.env = {{"MOLKBASE", d.at("db/")}}};
    EXPECT_EQ(run_molk({"-F"}, env).out, c.files);
    EXPECT_EQ(run_molk({"-a", "*"}, env).out, c.items);
    if (c.args[0] != "-k") {
      by_path.push_back(db_contents(d.at("db")));
    }
  }
  ASSERT_EQ(by_path.size(), 2u);
  EXPECT_EQ(by_path[0], by_path[1]);
}

// An update with -k writes what a whole build with the same arguments
// writes, note included: after a change, and after a build whose
// arguments came in another order (the record of the last build goes by
// path).
TEST(MolkdbLimits, KeepFirstUpdateWritesWhatAWholeBuildWrites) {
  temp_dir d;
  write_two_folders(d);
  fs::create_directories(d.at("db"));
  auto build = [&](const std::string& db, const std::vector<std::string>& opt,
                   const std::vector<std::string>& folders) {
    std::vector<std::string> args = {"-f", d.at(db + "/"), "--drive",
                                     "C=" + d.path, "-k"};
    args.insert(args.end(), opt.begin(), opt.end());
    for (const std::string& f : folders) {
      args.push_back(d.at(f));
    }
    return molkdb_limit5(args);
  };
  run_result first = build("db", {"-q"}, {"b", "a"});
  ASSERT_EQ(first.status, 0) << first.err;
  const struct {
    const char* what;
    const char* change;  // a new text of b/y.c, or null
    std::vector<std::string> folders;
    const char* read;
  } steps[] = {
      {"a kept file changed",
       "int bz(void) { return by() + bx(); }\nint (*pb)(void) = ay;\n",
       {"b", "a"},
       "(1 of 4 files read)"},
      {"the arguments the other way round",
       nullptr,
       {"a", "b"},
       "(0 of 4 files read)"},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.change != nullptr) {
      write(d.at("b/y.c"), s.change);
    }
    run_result u = build("db", {"-u"}, s.folders);
    ASSERT_EQ(u.status, 0) << u.err;
    EXPECT_NE(u.err.find(s.read), std::string::npos) << u.err;
    fs::remove_all(d.at("whole"));
    fs::create_directories(d.at("whole"));
    run_result w = build("whole", {"-q"}, s.folders);
    ASSERT_EQ(w.status, 0) << w.err;
    EXPECT_NE(w.err, "");
    EXPECT_TRUE(u.err.starts_with(w.err)) << u.err;
    EXPECT_EQ(db_contents(d.at("db")), db_contents(d.at("whole")));
  }
}

// A FIFO or a device in place of a file of the database, or a record far
// larger than its header says, is no file that molkdb reads: the record
// counts as damaged (or as not that of the tables), a journal as one that
// cannot be read, and nothing waits for a FIFO's writer, reads the large
// file whole or keeps the database's folder locked: the next run goes
// ahead at once. Each run is killed, and fails, after RUN_MS.
TEST(MolkdbDatabaseFiles, NonRegularAndOversizedFilesAreRefusedAtOnce) {
  constexpr int RUN_MS = 1000;
  constexpr uintmax_t HUGE_SIZE = uintmax_t{16} << 30;  // sparse: no blocks
  auto fifo = [](const std::string& p) {
    fs::remove(p);
    ASSERT_EQ(mkfifo(p.c_str(), 0644), 0) << p;
  };
  const struct {
    const char* what;
    const char* file;  // in the database's folder
    std::function<void(const std::string&)> harm;
    const char* note;  // the start of the update's first line
    int status;
  } cases[] = {
      {"a FIFO as the record", "QARST.DAT", fifo,
       "molkdb: the record of the last build is damaged", 0},
      {"a link to /dev/zero as the record", "QARST.DAT",
       [](const std::string& p) {
         fs::remove(p);
         fs::create_symlink("/dev/zero", p);
       },
       "molkdb: the record of the last build is damaged", 0},
      {"a record grown to 16 GiB", "QARST.DAT",
       [&](const std::string& p) { fs::resize_file(p, HUGE_SIZE); },
       "molkdb: the record of the last build is damaged", 0},
      {"a record of 16 GiB of zeros", "QARST.DAT",
       [&](const std::string& p) {
         fs::remove(p);
         write(p, "");
         fs::resize_file(p, HUGE_SIZE);
       },
       "molkdb: the record of the last build is damaged", 0},
      {"a FIFO as FD", "QARFD.DBF", fifo,
       "molkdb: the record of the last build is not that of the tables", 0},
      {"a FIFO as FS", "QARFS.DBF", fifo,
       "molkdb: the record of the last build is not that of the tables", 0},
      {"a FIFO as the journal", "QARFS.DBF.journal", fifo,
       "molkdb: cannot read ", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    temp_dir d;
    write(d.at("src/a.c"), "int a(void) { return b(); }\n");
    write(d.at("src/b.c"), "int b(void) { return 0; }\n");
    fs::create_directories(d.at("db"));
    std::vector<std::string> args = {"-f", d.at("db/"), "--drive",
                                     "C=" + d.path, d.at("src")};
    ASSERT_EQ(molkdb(args).status, 0);
    c.harm(d.at("db/") + c.file);
    std::vector<std::string> update = args;
    update.insert(update.begin(), "-u");
    run_result u = molkdb(update, {.timeout_ms = RUN_MS});
    EXPECT_EQ(u.status, c.status) << u.err;
    EXPECT_TRUE(u.err.starts_with(c.note)) << u.err;
    if (c.status == 0) {
      EXPECT_NE(u.err.find("; reading every file\n"), std::string::npos)
          << u.err;
      EXPECT_NE(u.err.find("(2 of 2 files read)"), std::string::npos) << u.err;
      EXPECT_EQ(run_molk({"-F"}, {.env = {{"MOLKBASE", d.at("db/")}}}).out,
                "C:\\SRC\\A.C\nC:\\SRC\\B.C\n");
    } else {
      EXPECT_NE(u.err.find(d.at("db/") + c.file), std::string::npos) << u.err;
      fs::remove(d.at("db/") + c.file);
    }
    // No lock is left: the next run neither waits nor says it would.
    run_result next = molkdb(args, {.timeout_ms = RUN_MS});
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(next.err.find("waiting"), std::string::npos) << next.err;
  }
}

}  // namespace
