// tests/builder/split_e2e_test.cc: molkdb --split on a small tree of
// several folders, built once as one database and once as a set of four
// parts. Every query answers alike on both; each part is a database of its
// own within the limits; a missing or damaged part stops a query that
// needs it; a set is replaced whole, by another set or by one database, a
// run killed halfway leaves the old one, and one stopped by a signal or a
// full disk removes what it wrote; a FIFO among the set's files keeps
// nothing waiting; bad options of the split stop the run; -u of a set
// writes what a whole build writes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "e2e_support.h"
#include "platform/platform_testutil.h"

namespace {

namespace fs = std::filesystem;

// The tree. Each of five folders holds six files DIR_K.c that define
// DIR_K_first and DIR_K_second; second calls first, the first of the next
// folder (app's call core's, util's call app's), the next file's second
// and the macro TWICE of core/twice.h. Beside them: a static tidy in
// core/tidy.c and in net/tidy.c, each called in its own file; setup
// defined in io/setup.c and in util/setup.c, so that a call names io's, the
// first (util/late.c calls it, though util's lies in its own part); and in
// app/table.c a table of function pointers at file scope.
const char* const FOLDERS[] = {"app", "core", "io", "net", "util"};
constexpr int FOLDER_COUNT = 5;
constexpr int FILES_PER_FOLDER = 6;
// At most 30 definitions a part make four parts of this tree (26 to 32
// do): app and core up to core_2.c; the rest of core and io; net and util
// up to util_1.c; the rest of util.
constexpr const char* PART_SIZE = "--part-size=30";
constexpr size_t PART_FD_MAX = 30;
constexpr size_t PARTS = 4;

std::vector<std::pair<std::string, std::string>> tree_files() {
  std::vector<std::pair<std::string, std::string>> files;
  for (int d = 0; d < FOLDER_COUNT; ++d) {
    std::string dir = FOLDERS[d], next = FOLDERS[(d + 1) % FOLDER_COUNT];
    for (int k = 0; k < FILES_PER_FOLDER; ++k) {
      std::string own = dir + "_" + std::to_string(k);
      std::string text = "int " + own + "_first(int x) { return x + " +
                         std::to_string(k) + "; }\nint " + own +
                         "_second(int x)\n{\n  return " + own + "_first(x) + " +
                         next + "_" + std::to_string(k) + "_first(x)";
      if (k + 1 < FILES_PER_FOLDER) {
        text += " + " + dir + "_" + std::to_string(k + 1) + "_second(x)";
      }
      files.push_back({dir + "/" + own + ".c", text + " + TWICE(x);\n}\n"});
    }
  }
  files.push_back({"core/twice.h", "#define TWICE(x) ((x) * 2)\n"});
  for (std::string dir : {"core", "net"}) {
    files.push_back({dir + "/tidy.c",
                     "static int tidy(int x) { return x - 1; }\nint " + dir +
                         "_tidy(int x) { return tidy(x) + tidy(x + 1); }\n"});
  }
  files.push_back({"io/setup.c", "int setup(void) { return 2; }\n"});
  files.push_back({"util/setup.c", "int setup(void) { return 4; }\n"});
  files.push_back(
      {"util/late.c", "int late(void) { return setup() + core_tidy(1); }\n"});
  files.push_back(
      {"app/table.c",
       "int (*const handlers[])(int) = {core_0_first, io_0_first, net_tidy};\n"
       "int run_all(void) { return setup() + handlers[0](1); }\n"});
  return files;
}

void write_tree(const std::string& root) {
  ASSERT_TRUE(make_dir(root));
  for (const char* dir : FOLDERS) {
    ASSERT_TRUE(make_dir(root + "/" + dir));
  }
  for (const auto& [name, text] : tree_files()) {
    ASSERT_TRUE(write_file(root + "/" + name, text)) << name;
  }
}

// The most a run of molk or molkdb on this tree takes, and more: a run that
// a fault keeps waiting is killed then, and fails.
constexpr int RUN_MS = 10000;

run_result molkdb_run(const char* program, const std::vector<std::string>& args,
                      const run_options& o = {}) {
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_program(argv, o);
}

// The arguments that build `tree` into the folder `db`, and more.
std::vector<std::string> build_args(const std::string& tree,
                                    const std::string& db,
                                    std::vector<std::string> more = {}) {
  std::vector<std::string> args = {"-q", "-f", db + "/", "-d", "C=" + tree};
  args.insert(args.end(), more.begin(), more.end());
  args.push_back(tree);
  return args;
}

std::vector<std::string> split_args() { return {"--split", PART_SIZE}; }

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end;
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// What molk answers: its output (its lines sorted, with `sorted`), its
// errors and its status in one text.
std::string answer_text(const run_result& r, bool sorted = false) {
  std::string out = r.out;
  if (sorted) {
    std::vector<std::string> lines = lines_of(r.out);
    std::sort(lines.begin(), lines.end());
    out.clear();
    for (const std::string& l : lines) {
      out += l + "\n";
    }
  }
  return out + "|" + r.err + "|" + std::to_string(r.status);
}

// A dBASE table as the test reads it: the fields' names and each record's
// fields as texts, blanks trimmed. The header holds the record count (u32
// LE at 4), the header length (u16 LE at 8) and the record length (u16 LE
// at 10); 32-byte field descriptors follow from 32 up to a 0x0D byte, each
// with the name at 0 (NUL-padded, 11 bytes) and the length at 16; each
// record is a deletion flag and the fields.
struct dbf_rows {
  std::vector<std::string> fields;
  std::vector<std::vector<std::string>> rows;

  // The values of field `name` as numbers, one per record.
  std::vector<long> numbers(const std::string& name) const {
    std::vector<long> out;
    size_t f = static_cast<size_t>(
        std::find(fields.begin(), fields.end(), name) - fields.begin());
    EXPECT_LT(f, fields.size()) << name;
    for (const auto& row : rows) {
      out.push_back(f < row.size() ? std::stol(row[f]) : -1);
    }
    return out;
  }
};

constexpr size_t DBF_OFF_RECORD_COUNT = 4;    // u32 LE
constexpr size_t DBF_OFF_HEADER_LENGTH = 8;   // u16 LE
constexpr size_t DBF_OFF_RECORD_LENGTH = 10;  // u16 LE
constexpr size_t DBF_DESCRIPTOR_SIZE = 32;
constexpr size_t DBF_FIELD_NAME_SIZE = 11;
constexpr size_t DBF_OFF_FIELD_LENGTH = 16;  // u8, in a descriptor

uint32_t le(const std::string& b, size_t at, size_t bytes) {
  uint32_t v = 0;
  for (size_t i = bytes; i > 0; --i) {
    v = v << 8 | static_cast<uint8_t>(b[at + i - 1]);
  }
  return v;
}

std::string trimmed(const std::string& s) {
  size_t a = s.find_first_not_of(' '), z = s.find_last_not_of(' ');
  return a == std::string::npos ? "" : s.substr(a, z - a + 1);
}

dbf_rows read_dbf(const std::string& path) {
  dbf_rows t;
  std::string b = read_file(path);
  if (b.size() < DBF_DESCRIPTOR_SIZE) {
    ADD_FAILURE() << path << " is too short";
    return t;
  }
  std::vector<size_t> lengths;
  for (size_t at = DBF_DESCRIPTOR_SIZE; at < b.size() && b[at] != '\x0d';
       at += DBF_DESCRIPTOR_SIZE) {
    std::string name = b.substr(at, DBF_FIELD_NAME_SIZE);
    t.fields.push_back(name.substr(0, name.find('\0')));
    lengths.push_back(static_cast<uint8_t>(b[at + DBF_OFF_FIELD_LENGTH]));
  }
  uint32_t count = le(b, DBF_OFF_RECORD_COUNT, 4);
  size_t header = le(b, DBF_OFF_HEADER_LENGTH, 2);
  size_t record = le(b, DBF_OFF_RECORD_LENGTH, 2);
  for (uint32_t r = 0; r < count && header + (r + 1) * record <= b.size();
       ++r) {
    std::vector<std::string> row;
    size_t at = header + r * record + 1;  // past the deletion flag
    for (size_t len : lengths) {
      row.push_back(trimmed(b.substr(at, len)));
      at += len;
    }
    t.rows.push_back(row);
  }
  EXPECT_EQ(t.rows.size(), count) << path << " is cut short";
  return t;
}

// The tree, its one database (single/) and its set (set/), built once for
// the tests that only read them; the others copy them.
class Split : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = new temp_dir;
    tree = dir->at("tree");
    single = dir->at("single") + "/";
    set = dir->at("set") + "/";
    write_tree(tree);
    ASSERT_TRUE(make_dir(single) && make_dir(set));
    run_result r =
        molkdb_run(MOLKDB_BINARY, build_args(tree, dir->at("single")));
    ASSERT_EQ(r.status, 0) << r.err;
    r = molkdb_run(MOLKDB_BINARY,
                   build_args(tree, dir->at("set"), split_args()));
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.err, "");
    names = lines_of(run_on(single, {"-a", "*"}).out);
    names.erase(std::unique(names.begin(), names.end()), names.end());
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }

  // molk on the database or set at `base`, its files found on drive C.
  static run_result run_on(const std::string& base,
                           const std::vector<std::string>& args) {
    std::vector<std::string> a = {"-f" + base};
    a.insert(a.end(), args.begin(), args.end());
    return run_molk(a, {.env = {{"MOLKDRIVES", "C=" + tree}}});
  }

  // EXPECTs that the set answers `args` as the single database does, the
  // lines sorted with `sorted`.
  static void expect_alike(const std::vector<std::string>& args,
                           bool sorted = false) {
    std::string query;
    for (const std::string& a : args) {
      query += a + " ";
    }
    SCOPED_TRACE(query);
    EXPECT_EQ(answer_text(run_on(set, args), sorted),
              answer_text(run_on(single, args), sorted));
  }

  // A copy of the set in a folder of its own: `d`/set/.
  static std::string copy_of_set(const temp_dir& d) {
    fs::copy(set, d.at("set"), fs::copy_options::recursive);
    return d.at("set") + "/";
  }

  static temp_dir* dir;
  static std::string tree, single, set;
  static std::vector<std::string> names;  // of every item, each once
};

temp_dir* Split::dir = nullptr;
std::string Split::tree, Split::single, Split::set;
std::vector<std::string> Split::names;

const char* const SET_FILE_1 =
    "MOLK SET 1\n"
    "SORTED\n"
    "NAMES QAR.SET.1/NAMES\n"
    "FILES QAR.SET.1/FILES\n"
    "PART QAR.SET.1/1/\n"
    "PART QAR.SET.1/2/\n"
    "PART QAR.SET.1/3/\n"
    "PART QAR.SET.1/4/\n"
    "END 4\n";

// The entries of the set's folder but its drive record, which must be
// there (written beside the set file).
std::vector<std::string> set_folder_names(const std::string& folder) {
  std::vector<std::string> names = dir_names(folder);
  auto record = std::find(names.begin(), names.end(), "QARDR.TXT");
  EXPECT_NE(record, names.end()) << folder;
  if (record != names.end()) {
    names.erase(record);
  }
  return names;
}

TEST_F(Split, SetFileNamesFourParts) {
  EXPECT_EQ(read_file(set + "QAR.SET"), SET_FILE_1);
  EXPECT_EQ(set_folder_names(set),
            (std::vector<std::string>{"QAR.SET", "QAR.SET.1"}));
  EXPECT_EQ(read_file(set + "QARDR.TXT"), "MOLK DRIVES 1\nC=" + tree + "\n");
  // molk finds the set's sources through the record beside the set file:
  // without MOLKDRIVES -H names them as with it.
  run_result by_record = run_molk({"-f" + set, "-H", "-F"});
  run_result by_variable = run_molk({"-f" + set, "-H", "-F"},
                                    {.env = {{"MOLKDRIVES", "C=" + tree}}});
  EXPECT_EQ(by_record.out, by_variable.out);
  EXPECT_EQ(by_record.err, "");
  EXPECT_EQ(by_record.out.rfind(tree + "/", 0), 0u) << by_record.out;
  // Two of each DIR_K.c, and tidy, core_tidy, net_tidy, setup, late,
  // run_all and TWICE.
  EXPECT_EQ(names.size(), 67u);
}

// Per name: lookups, locations, references, callers and callees, each
// alone and with -A, in the order of one database.
TEST_F(Split, EveryNameAnswersAsOneDatabase) {
  for (const std::string& n : names) {
    for (const std::vector<std::string>& q :
         std::vector<std::vector<std::string>>{{n},
                                               {"-A", n},
                                               {"-b", n},
                                               {"-A", "-b", n},
                                               {"-R" + n},
                                               {"-A", "-R" + n},
                                               {"-C" + n},
                                               {"-A", "-C" + n},
                                               {"-c" + n},
                                               {"-A", "-c" + n}}) {
      expect_alike(q);
    }
  }
}

// Patterns that match several items: one database lists them in NAME
// order, a set part by part, so the lines are compared as sets.
TEST_F(Split, PatternsGiveTheSameLines) {
  for (const char* p : {"io_*", "core_1*", "t*", "*first", "*tidy", "*_2_",
                        "zz*", "*zz", "zz", "*"}) {
    for (const std::vector<std::string>& mode :
         std::vector<std::vector<std::string>>{
             {}, {"-A"}, {"-b"}, {"-A", "-b"}}) {
      std::vector<std::string> q = mode;
      q.push_back(p);
      expect_alike(q, true);
    }
  }
  expect_alike({"-a", "*"}, true);
  expect_alike({"-a", "io*"}, true);
  expect_alike({"-a", "zz*"}, true);
}

// -F in the order of one database, and -D of every file it lists.
TEST_F(Split, FilesAndTheirContentsAsOneDatabase) {
  expect_alike({"-F"});
  std::vector<std::string> files = lines_of(run_on(single, {"-F"}).out);
  ASSERT_EQ(files.size(), 37u);
  for (const std::string& f : files) {
    expect_alike({"-D" + f});
  }
  expect_alike({"-DC:\\NO\\SUCH.C"});
}

// -B gives each definition a key: record r of part n is n * 100,000 + r,
// there as the test reads the part's tables. -b -r takes it back to the
// location of that record, which one database gives for the same name and
// occurrence under its own record number.
TEST_F(Split, RecordKeysRoundTrip) {
  std::vector<std::vector<std::string>> places(PARTS + 1);  // per FD record
  for (size_t n = 1; n <= PARTS; ++n) {
    std::string part = set + "QAR.SET.1/" + std::to_string(n) + "/";
    dbf_rows fd_t = read_dbf(part + "QARFD.DBF"),
             ff_t = read_dbf(part + "QARFF.DBF");
    std::vector<long> id_src = fd_t.numbers("ID_SRC"),
                      line = fd_t.numbers("LINE");
    for (size_t d = 0; d < id_src.size(); ++d) {
      const std::vector<std::string>& f =
          ff_t.rows.at(static_cast<size_t>(id_src[d] - 1));
      // FNAME, PATH, DRIVE
      places[n].push_back(f[2] + ":" + f[1] + f[0] + " " +
                          std::to_string(line[d]) + "\n");
    }
  }
  auto keys_of = [](const std::string& base) {
    std::map<std::string, std::vector<long>> keys;
    for (const std::string& line : lines_of(run_on(base, {"-B", "*"}).out)) {
      size_t tab = line.find('\t');
      EXPECT_NE(tab, std::string::npos) << line;
      keys[line.substr(0, tab)].push_back(std::stol(line.substr(tab + 1)));
    }
    return keys;
  };
  std::map<std::string, std::vector<long>> in_set = keys_of(set),
                                           in_single = keys_of(single);
  ASSERT_EQ(in_set.size(), names.size());
  size_t checked = 0;
  for (const auto& [name, keys] : in_set) {
    SCOPED_TRACE(name);
    ASSERT_EQ(keys.size(), in_single[name].size());
    for (size_t i = 0; i < keys.size(); ++i) {
      long part = keys[i] / 100000, record = keys[i] % 100000;
      ASSERT_TRUE(part >= 1 && part <= static_cast<long>(PARTS) &&
                  record >= 1 &&
                  static_cast<size_t>(record) <=
                      places[static_cast<size_t>(part)].size())
          << keys[i];
      run_result got =
          run_on(set, {"-b", "-r" + std::to_string(keys[i]), name});
      EXPECT_EQ(
          got.out,
          places[static_cast<size_t>(part)][static_cast<size_t>(record - 1)]);
      EXPECT_EQ(answer_text(got),
                answer_text(run_on(
                    single,
                    {"-b", "-r" + std::to_string(in_single[name][i]), name})));
      EXPECT_EQ(got.status, 101) << got.out;
      ++checked;
    }
  }
  EXPECT_EQ(checked, 69u);
}

// The answers that show the records of other parts, given as they must be
// on both: the static tidy of each folder with its own callers only, the
// first setup (of io) for calls in other parts and in the part of util's,
// the references at file scope of app/table.c to items of three parts.
TEST_F(Split, CallsAcrossPartsAsOneDatabase) {
  const struct {
    std::vector<std::string> args;
    const char* out;
  } cases[] = {
      {{"-A", "-Rtidy"},
       "C:\\CORE\\TIDY.C\t2\nC:\\CORE\\TIDY.C\t2\n"
       "C:\\NET\\TIDY.C\t2\nC:\\NET\\TIDY.C\t2\n"},
      {{"-A", "-Ctidy"},  // two calls at one line: one call site
       "CORE_TIDY\tC:\\CORE\\TIDY.C\t2\nNET_TIDY\tC:\\NET\\TIDY.C\t2\n"},
      {{"-A", "-b", "tidy"}, "C:\\CORE\\TIDY.C 1\nC:\\NET\\TIDY.C 1\n"},
      {{"-Rsetup"}, "C:\\APP\\TABLE.C\t2\nC:\\UTIL\\LATE.C\t1\n"},
      {{"-A", "-Rsetup"}, "C:\\APP\\TABLE.C\t2\nC:\\UTIL\\LATE.C\t1\n"},
      {{"setup"}, "SETUP: C:\\IO\\SETUP.C(1)\n"},
      {{"-Ccore_tidy"}, "LATE\tC:\\UTIL\\LATE.C\t1\n"},
      {{"-Rio_0_first"},
       "C:\\APP\\TABLE.C\t1\nC:\\CORE\\CORE_0.C\t4\nC:\\IO\\IO_0.C\t4\n"},
      {{"-Rnet_tidy"}, "C:\\APP\\TABLE.C\t1\n"},
      {{"-Rapp_0_first"}, "C:\\APP\\APP_0.C\t4\nC:\\UTIL\\UTIL_0.C\t4\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    for (const std::string& base : {single, set}) {
      SCOPED_TRACE(base);
      run_result r = run_on(base, c.args);
      EXPECT_EQ(answer_text(r), std::string(c.out) + "||101");
    }
  }
}

// Each part is a database: molk opens it alone, its links stay within it
// and within five digits, it holds at most --part-size definitions, and
// its foreign items (STATUS 0) are those defined in copies of other parts'
// files (a negative FLAG naming the part).
TEST_F(Split, EachPartOpensAloneWithinTheLimits) {
  for (size_t n = 1; n <= PARTS; ++n) {
    SCOPED_TRACE(n);
    std::string part = set + "QAR.SET.1/" + std::to_string(n) + "/";
    run_result r = run_on(part, {"-a", "*"});
    EXPECT_EQ(r.status, 101) << r.out;
    dbf_rows fs_t = read_dbf(part + "QARFS.DBF"),
             fd_t = read_dbf(part + "QARFD.DBF"),
             fe_t = read_dbf(part + "QARFE.DBF"),
             ff_t = read_dbf(part + "QARFF.DBF");
    EXPECT_LE(fd_t.rows.size(), PART_FD_MAX);
    auto within = [](const std::vector<long>& links, size_t count,
                     const char* what) {
      for (long l : links) {
        EXPECT_TRUE(l >= 1 && static_cast<size_t>(l) <= count && l <= 99999)
            << what << " " << l << " of " << count;
      }
    };
    within(fs_t.numbers("ID_D"), fd_t.rows.size(), "FS.ID_D");
    within(fd_t.numbers("ID_SRC"), ff_t.rows.size(), "FD.ID_SRC");
    within(fe_t.numbers("ID_D"), fd_t.rows.size(), "FE.ID_D");
    within(fe_t.numbers("ID_S"), fs_t.rows.size(), "FE.ID_S");
    std::vector<long> flags = ff_t.numbers("FLAG");
    for (long f : flags) {
      EXPECT_TRUE(f == 0 || (f < 0 && -f <= static_cast<long>(PARTS) &&
                             -f != static_cast<long>(n)))
          << f;
    }
    std::vector<long> id_d = fs_t.numbers("ID_D"),
                      status = fs_t.numbers("STATUS"),
                      id_src = fd_t.numbers("ID_SRC");
    size_t foreign = 0;
    for (size_t s = 0; s < id_d.size(); ++s) {
      long d = id_d[s];
      if (d < 1 || static_cast<size_t>(d) > id_src.size()) {
        continue;  // reported above
      }
      long f = id_src[static_cast<size_t>(d - 1)];
      if (f < 1 || static_cast<size_t>(f) > flags.size()) {
        continue;
      }
      bool in_copy = flags[static_cast<size_t>(f - 1)] < 0;
      EXPECT_EQ(status[s] == 0, in_copy) << fs_t.rows[s][0];
      foreign += in_copy;
    }
    EXPECT_GT(foreign, 0u) << "every part refers to another";
  }
}

// A part that cannot be opened stops a query that reads every part with
// the message of a database that cannot be opened, naming the part's
// table; a lookup that the first part answers does not open it.
TEST_F(Split, MissingOrDamagedPartStopsTheQuery) {
  const struct {
    const char* name;
    const char* table;  // in part 2
    void (*damage)(const std::string& path);
    const char* message;
  } cases[] = {
      {"missing", "QARFS.DBF", [](const std::string& p) { fs::remove(p); },
       "cannot open database file %s"},
      {"header cut short", "QARFD.DBF",
       [](const std::string& p) { fs::resize_file(p, 20); },
       "cannot open database file %s"},
      {"garbage descriptors", "QARFD.DBF",
       [](const std::string& p) {
         std::string b = read_file(p);
         b.replace(32, 32, 32, '\xff');
         write_file(p, b);
       },
       "internal structure database file %s incorrect"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    temp_dir d;
    std::string base = copy_of_set(d);
    std::string table = base + "QAR.SET.1/2/" + c.table;
    c.damage(table);
    std::string message = c.message;
    message.replace(message.find("%s"), 2, table);
    for (const std::vector<std::string>& q :
         std::vector<std::vector<std::string>>{
             {"-a", "*"}, {"-F"}, {"-Rsetup"}}) {
      SCOPED_TRACE(q[0]);
      EXPECT_EQ(answer_text(run_on(base, q)),
                "error: " + message + "\nerror opening database\n||100");
    }
    EXPECT_EQ(answer_text(run_on(base, {"app_0_first"})),
              "APP_0_FIRST: C:\\APP\\APP_0.C(1)\n||101");
  }
}

// The queries whose answers a rebuild must keep.
const std::vector<std::vector<std::string>> SAMPLE = {
    {"-a", "*"},
    {"-B", "*"},
    {"-F"},
    {"-A", "-Rsetup"},
    {"-A", "-Ctidy"},
    {"-cio_0_second"},
    {"-b", "*first"},
    {"-DC:\\UTIL\\LATE.C"},
    {"-b", "-r300013", "tidy"}};

std::vector<std::string> sample_answers(const std::string& base,
                                        const std::string& tree) {
  std::vector<std::string> out;
  for (const auto& q : SAMPLE) {
    std::vector<std::string> a = {"-f" + base};
    a.insert(a.end(), q.begin(), q.end());
    out.push_back(answer_text(run_molk(
        a, {.env = {{"MOLKDRIVES", "C=" + tree}}, .timeout_ms = RUN_MS})));
  }
  return out;
}

// The entries of every part folder of generation `g` of the set in `base`.
void expect_parts_whole(const std::string& base, int g) {
  std::string gen = base + "QAR.SET." + std::to_string(g);
  EXPECT_EQ(dir_names(gen), (std::vector<std::string>{
                                "1", "2", "3", "4", "FILES", "NAMES", "REFS"}));
  for (size_t n = 1; n <= PARTS; ++n) {
    EXPECT_EQ(dir_names(gen + "/" + std::to_string(n)),
              (std::vector<std::string>{"QARFC.DBF", "QARFD.DBF", "QARFE.DBF",
                                        "QARFF.DBF", "QARFN.DBF", "QARFS.DBF",
                                        "QARIX.DAT"}))
        << n;
  }
}

std::string set_file_of_generation(int g) {
  std::string gen = "QAR.SET." + std::to_string(g);
  std::string text =
      "MOLK SET 1\nSORTED\nNAMES " + gen + "/NAMES\nFILES " + gen + "/FILES\n";
  for (size_t n = 1; n <= PARTS; ++n) {
    text +=
        "PART QAR.SET." + std::to_string(g) + "/" + std::to_string(n) + "/\n";
  }
  return text + "END 4\n";
}

// Another --split writes the next generation, names it in the set file and
// removes the old one; the answers stay.
TEST_F(Split, SecondSplitReplacesTheSet) {
  temp_dir d;
  std::string base = copy_of_set(d);
  std::vector<std::string> before = sample_answers(base, tree);
  for (int g = 2; g <= 3; ++g) {
    SCOPED_TRACE(g);
    run_result r =
        molkdb_run(MOLKDB_BINARY, build_args(tree, d.at("set"), split_args()));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err + r.out, "");
    EXPECT_EQ(read_file(base + "QAR.SET"), set_file_of_generation(g));
    EXPECT_EQ(
        set_folder_names(base),
        (std::vector<std::string>{"QAR.SET", "QAR.SET." + std::to_string(g)}));
    expect_parts_whole(base, g);
    EXPECT_EQ(sample_answers(base, tree), before);
  }
}

// A table's bytes, the date of its last update (bytes 1 to 3) blanked.
std::string undated(std::string table) {
  if (table.size() > 4) {
    table.replace(1, 3, "DAT");
  }
  return table;
}

// A build without --split into the base of a set, or a --split whose tree
// fits one database, writes the tables and removes the set and its parts,
// so molk reads the new tables and not the old set.
TEST_F(Split, OneDatabaseTakesThePlaceOfTheSet) {
  const std::vector<std::string> DB_FILES = {
      "QARDR.TXT", "QARFC.DBF", "QARFD.DBF", "QARFE.DBF", "QARFF.DBF",
      "QARFN.DBF", "QARFS.DBF", "QARIX.DAT", "QARST.DAT"};
  std::vector<std::string> want = sample_answers(single, tree);
  for (const std::vector<std::string>& more :
       std::vector<std::vector<std::string>>{{}, {"--split"}}) {
    SCOPED_TRACE(more.empty() ? "plain" : more[0]);
    temp_dir d;
    std::string base = copy_of_set(d);
    run_result r =
        molkdb_run(MOLKDB_BINARY, build_args(tree, d.at("set"), more));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir_names(base), DB_FILES);
    std::vector<std::string> got = sample_answers(base, tree);
    // -r300013 names no record of one database: the answers differ there
    // alone.
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.end() - 1),
              std::vector<std::string>(want.begin(), want.end() - 1));
    for (const char* t : {"QARFS.DBF", "QARFD.DBF", "QARFE.DBF", "QARFF.DBF"}) {
      EXPECT_EQ(undated(read_file(base + t)), undated(read_file(single + t)))
          << t;
    }
  }
}

// A --split killed at a step before its set file is in place (its first
// part written, every part and the indexes written, the new set file
// written under its temporary name) leaves the old set answering as before; the
// next --split removes what it left and puts the next generation in place.
TEST_F(Split, KilledSplitLeavesTheOldSet) {
  // clang-format off
  const struct { const char* step; bool left_folder; bool left_temp; } cases[] = {
      {"claimed", false, false},      {"part-written", true, false},
      {"parts-written", true, false}, {"set-written", true, true},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    temp_dir d;
    std::string base = copy_of_set(d);
    std::vector<std::string> before = sample_answers(base, tree);
    run_result r = molkdb_run(
        MOLKDB_HOOKED_BINARY, build_args(tree, d.at("set"), split_args()),
        {.env = {{"MOLKDB_STEP_HOOK", std::string(c.step) + ":kill"}}});
    ASSERT_EQ(r.status, 128 + SIGKILL) << r.err;
    EXPECT_EQ(read_file(base + "QAR.SET"), SET_FILE_1);
    std::vector<std::string> listing = {"QAR.SET", "QAR.SET.1"};
    if (c.left_folder) {
      listing.push_back("QAR.SET.2");
    }
    std::vector<std::string> left = set_folder_names(base);
    if (c.left_temp) {  // the new set file under its temporary name
      ASSERT_EQ(left.size(), listing.size() + 1);
      EXPECT_EQ(left.back().rfind("QAR.SET.tmp", 0), 0u) << left.back();
      left.pop_back();
    }
    EXPECT_EQ(left, listing);
    EXPECT_EQ(sample_answers(base, tree), before);
    r = molkdb_run(MOLKDB_BINARY, build_args(tree, d.at("set"), split_args()));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(base + "QAR.SET"), set_file_of_generation(2));
    EXPECT_EQ(set_folder_names(base),
              (std::vector<std::string>{"QAR.SET", "QAR.SET.2"}));
    expect_parts_whole(base, 2);
    EXPECT_EQ(sample_answers(base, tree), before);
  }
}

// A --split stopped by SIGINT, SIGTERM or SIGHUP at a step of writing (its
// first part written, every part and the indexes written, the new set file
// written under its temporary name) removes what it wrote, ends as the
// signal ends a program, and leaves the old set answering; the next
// --split writes the next generation. Each wait is bounded.
TEST_F(Split, StoppedSplitRemovesWhatItWrote) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    for (const char* step : {"part-written", "parts-written", "set-written"}) {
      SCOPED_TRACE(std::string(strsignal(sig)) + " at " + step);
      temp_dir d;
      std::string base = copy_of_set(d);
      std::vector<std::string> before = sample_answers(base, tree);
      std::vector<std::string> argv = {MOLKDB_HOOKED_BINARY};
      for (const std::string& a : build_args(tree, d.at("set"), split_args())) {
        argv.push_back(a);
      }
      int pid = start_program(
          argv, {.env = {{"MOLKDB_STEP_HOOK", std::string(step) + ":stop"}}},
          d.at("molkdb.log"));
      ASSERT_EQ(wait_program_for(pid, RUN_MS, true), PROGRAM_STOPPED);
      kill(pid, sig);
      kill(pid, SIGCONT);
      EXPECT_EQ(wait_program_for(pid, RUN_MS), 128 + sig);
      EXPECT_EQ(read_file(d.at("molkdb.log")), "");
      EXPECT_EQ(read_file(base + "QAR.SET"), SET_FILE_1);
      EXPECT_EQ(dir_names(base), (std::vector<std::string>{
                                     "QAR.SET", "QAR.SET.1", "QARDR.TXT"}));
      EXPECT_EQ(sample_answers(base, tree), before);
      run_result r =
          molkdb_run(MOLKDB_BINARY, build_args(tree, d.at("set"), split_args()),
                     {.timeout_ms = RUN_MS});
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(read_file(base + "QAR.SET"), set_file_of_generation(2));
      expect_parts_whole(base, 2);
    }
  }
}

// A tmpfs of `bytes` mounted on a folder for one test, unmounted when it
// goes; `mounted` false (with `why`) where the system refuses the mount.
struct small_disk {
  std::string dir;
  bool mounted = false;
  std::string why;

  small_disk(const std::string& at, uint64_t bytes) : dir(at) {
    std::string size = "size=" + std::to_string(bytes);
    mounted = make_dir(dir) &&
              mount("tmpfs", dir.c_str(), "tmpfs", 0, size.c_str()) == 0;
    if (!mounted) {
      why = std::string("cannot mount a tmpfs: ") + strerror(errno);
    }
  }
  ~small_disk() {
    if (mounted) {
      umount2(dir.c_str(), MNT_DETACH);
    }
  }
  bool resize(uint64_t bytes) {
    std::string size = "size=" + std::to_string(bytes);
    return mount("tmpfs", dir.c_str(), "tmpfs", MS_REMOUNT, size.c_str()) == 0;
  }
  uint64_t used() const {
    struct statvfs st;
    return statvfs(dir.c_str(), &st) == 0
               ? uint64_t{st.f_blocks - st.f_bfree} * st.f_frsize
               : UINT64_MAX;
  }
};

// A --split that fills the disk stops with the write's error, removes the
// parts it wrote (the disk holds what it held before), and leaves the old
// set answering; once there is room the next --split writes the next
// generation.
TEST_F(Split, DiskFullSplitRemovesWhatItWrote) {
  temp_dir d;
  small_disk disk(d.at("disk"), 4 << 20);
  if (!disk.mounted) {
    GTEST_SKIP() << disk.why;
  }
  fs::copy(set, disk.dir + "/set", fs::copy_options::recursive);
  std::string base = disk.dir + "/set/";
  uint64_t held = disk.used();
  // Room for half of another generation.
  ASSERT_TRUE(disk.resize(held + held / 2));
  std::vector<std::string> before = sample_answers(base, tree);
  run_result r = molkdb_run(MOLKDB_BINARY,
                            build_args(tree, disk.dir + "/set", split_args()),
                            {.timeout_ms = RUN_MS});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
  EXPECT_EQ(disk.used(), held);
  EXPECT_EQ(read_file(base + "QAR.SET"), SET_FILE_1);
  EXPECT_EQ(dir_names(base),
            (std::vector<std::string>{"QAR.SET", "QAR.SET.1", "QARDR.TXT"}));
  EXPECT_EQ(sample_answers(base, tree), before);
  ASSERT_TRUE(disk.resize(held * 3));
  r = molkdb_run(MOLKDB_BINARY,
                 build_args(tree, disk.dir + "/set", split_args()),
                 {.timeout_ms = RUN_MS});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(base + "QAR.SET"), set_file_of_generation(2));
  expect_parts_whole(base, 2);
  EXPECT_EQ(sample_answers(base, tree), before);
}

// A FIFO in place of the set file or of a part's table cannot be opened,
// one in place of an index is passed over (the parts answer), and neither
// keeps molk or molkdb waiting; a --split puts a set in the FIFO's place.
TEST_F(Split, NonRegularSetFilesAreRefusedAtOnce) {
  const struct {
    const char* file;     // in the set's folder
    const char* refused;  // the file molk cannot open, or null: it answers
  } cases[] = {
      {"QAR.SET", "QAR.SET"},
      {"QAR.SET.1/NAMES", nullptr},
      {"QAR.SET.1/FILES", nullptr},
      {"QAR.SET.1/2/QARFD.DBF", "QAR.SET.1/2/QARFD.DBF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    temp_dir d;
    std::string base = copy_of_set(d);
    std::vector<std::string> before = sample_answers(base, tree);
    fs::remove(base + c.file);
    ASSERT_EQ(mkfifo((base + c.file).c_str(), 0644), 0);
    if (c.refused == nullptr) {
      EXPECT_EQ(sample_answers(base, tree), before);
    } else {
      run_result q = run_molk(
          {"-f" + base, "-a", "*"},
          {.env = {{"MOLKDRIVES", "C=" + tree}}, .timeout_ms = RUN_MS});
      EXPECT_EQ(q.out, "error: cannot open database file " + base + c.refused +
                           "\nerror opening database\n");
      EXPECT_EQ(q.status, 100);
    }
    run_result r =
        molkdb_run(MOLKDB_BINARY, build_args(tree, d.at("set"), split_args()),
                   {.timeout_ms = RUN_MS});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(sample_answers(base, tree), before);
  }
}

// Bad split options stop the run before it writes anything.
TEST(SplitOptions, BadOnesStopWithStatusTwo) {
  const struct {
    std::vector<std::string> args;
    const char* err;
  } cases[] = {
      {{"--split", "--part-size=0"},
       "molkdb: bad part size '0' (1 to 99999 definitions)\n"},
      {{"--split", "--part-size=100000"},
       "molkdb: bad part size '100000' (1 to 99999 definitions)\n"},
      {{"--split", "--part-size=x"},
       "molkdb: bad part size 'x' (1 to 99999 definitions)\n"},
      {{"--split", "--part-size=-5"},
       "molkdb: bad part size '-5' (1 to 99999 definitions)\n"},
      {{"--part-size=10"},
       "molkdb: --part-size works with --split only; see molkdb -h\n"},
  };
  temp_dir d;
  ASSERT_TRUE(make_dir(d.at("db")) && make_dir(d.at("src")));
  ASSERT_TRUE(write_file(d.at("src/a.c"), "int a(void) { return 0; }\n"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    run_result r =
        molkdb_run(MOLKDB_BINARY, build_args(d.at("src"), d.at("db"), c.args));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(dir_names(d.at("db")), std::vector<std::string>{});
  }
}

}  // namespace

namespace {

// The queries whose answers the indexes beside the tables speed: per name
// lookups, references, callers and callees, alone and with -A; patterns;
// every file's contents by DOS name and host path; the lists of all.
std::vector<std::vector<std::string>> index_queries(
    const std::vector<std::string>& names,
    const std::vector<std::string>& files, const std::string& tree) {
  std::vector<std::vector<std::string>> qs = {
      {"-a", "*"}, {"-F"}, {"io_*"}, {"*tidy"}, {"-Rnone"}, {"-Dnone.c"}};
  for (const std::string& n : names) {
    for (const char* q : {"", "-R", "-C", "-c"}) {
      qs.push_back({q + n});
      qs.push_back({"-A", q + n});
    }
    qs.push_back({"--case", "-R" + n});
  }
  for (const std::string& f : files) {
    qs.push_back({"-D" + f});
    // The host path of the DOS name C:\DIR\NAME.C, in lower case.
    std::string host = f.substr(2);
    std::replace(host.begin(), host.end(), '\\', '/');
    std::transform(host.begin(), host.end(), host.begin(), ::tolower);
    qs.push_back({"-D" + tree + host});
  }
  return qs;
}

// The head of the index file beside the tables (the groupings follow).
constexpr size_t INDEX_HEAD = 224;

// Removes every index of the database or set at `base`: the index file of
// each database and a set's index of the parts that hold each name.
void remove_indexes(const std::string& base) {
  for (const auto& e : fs::recursive_directory_iterator(base)) {
    std::string name = e.path().filename().string();
    if (name == "QARIX.DAT" || name == "REFS") {
      fs::remove(e.path());
    }
  }
}

}  // namespace

// The indexes beside the tables change no answer: the database and the
// set answer every query as copies of them without indexes do, and say
// nothing more; and their indexes are there to be used.
TEST_F(Split, IndexesAnswerAsTheirAbsence) {
  EXPECT_TRUE(fs::exists(single + "QARIX.DAT"));
  EXPECT_TRUE(fs::exists(set + "QAR.SET.1/REFS"));
  for (size_t n = 1; n <= PARTS; ++n) {
    EXPECT_TRUE(
        fs::exists(set + "QAR.SET.1/" + std::to_string(n) + "/QARIX.DAT"));
  }
  std::vector<std::string> files = lines_of(run_on(single, {"-F"}).out);
  std::vector<std::vector<std::string>> qs = index_queries(names, files, tree);
  temp_dir d;
  for (const std::string& base : {single, set}) {
    SCOPED_TRACE(base);
    std::string bare = d.at(base == single ? "single" : "set");
    fs::copy(base, bare, fs::copy_options::recursive);
    remove_indexes(bare);
    for (const std::vector<std::string>& q : qs) {
      SCOPED_TRACE(q.back());
      run_result with = run_on(base, q);
      EXPECT_EQ(answer_text(with), answer_text(run_on(bare + "/", q)));
      EXPECT_EQ(with.err, "");
    }
  }
}

// An index that is not of the tables beside it is refused without a word,
// and the queries answer as without it: one made before the tables
// changed, one of another database, one cut short, and one whose contents
// are damaged though its seals fit (answers may differ then, but the run
// ends in its own time and way).
TEST_F(Split, IndexNotOfTheseTablesIsRefused) {
  // Every fifth name and file, which the stale index would answer wrongly.
  std::vector<std::string> some_names, some_files;
  for (size_t i = 0; i < names.size(); i += 5) {
    some_names.push_back(names[i]);
  }
  std::vector<std::string> files = lines_of(run_on(single, {"-F"}).out);
  for (size_t i = 0; i < files.size(); i += 5) {
    some_files.push_back(files[i]);
  }
  std::vector<std::vector<std::string>> qs =
      index_queries(some_names, some_files, tree);
  temp_dir d;
  std::string bare = d.at("bare");
  fs::copy(single, bare);
  remove_indexes(bare);
  std::vector<std::string> want;
  for (const std::vector<std::string>& q : qs) {
    want.push_back(answer_text(run_on(bare + "/", q)));
  }
  // The same tree with one more call to io_0_first: its index is stale
  // beside the tables of the tree as it is.
  std::string grown = d.at("grown");
  fs::copy(tree, grown, fs::copy_options::recursive);
  ASSERT_TRUE(write_file(grown + "/app/more.c",
                         "int more(void) { return io_0_first(1); }\n"));
  ASSERT_TRUE(make_dir(d.at("stale")));
  ASSERT_EQ(molkdb_run(MOLKDB_BINARY, build_args(grown, d.at("stale"))).status,
            0);
  std::string index = read_file(single + "QARIX.DAT");
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"stale", read_file(d.at("stale/QARIX.DAT"))},
      {"foreign", read_file(set + "QAR.SET.1/1/QARIX.DAT")},
      {"truncated", index.substr(0, index.size() / 2)},
      {"short by one", index.substr(0, index.size() - 1)},
      {"head only", index.substr(0, INDEX_HEAD)},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(write_file(bare + "/QARIX.DAT", c.bytes));
    for (size_t i = 0; i < qs.size(); ++i) {
      EXPECT_EQ(answer_text(run_on(bare + "/", qs[i])), want[i]) << qs[i][0];
    }
  }
  // Damaged groupings and file lists behind seals that fit.
  std::string damaged = index;
  for (size_t at = INDEX_HEAD + 8 * 48; at < damaged.size(); at += 7) {
    damaged[at] = static_cast<char>(0xFF);
  }
  std::string cut = d.at("cut");
  fs::copy(single, cut);
  ASSERT_TRUE(write_file(cut + "/QARIX.DAT", damaged));
  for (const std::vector<std::string>& q : qs) {
    run_result r = run_on(cut + "/", q);
    EXPECT_TRUE(r.status == 0 || r.status == 100 || r.status == 101)
        << q[0] << ": " << r.status;
  }
}

namespace {

// The files of the set at `base`, each by its path below `base` with the
// generation's folder named QAR.SET.G: the set file (its generation so
// named), the indexes and every part's files. In the tables the date of
// the header (bytes 1 to 3) is blanked, and in each part's index its seals
// of the table files (bytes 24 to 151), which cover their times; the
// set's build state (STATE) is left out.
std::map<std::string, std::string> set_contents(const std::string& base) {
  std::map<std::string, std::string> out;
  std::string set = read_file(base + "QAR.SET");
  std::string gen = set.substr(set.find("PART ") + 5);
  gen = gen.substr(0, gen.find('/'));
  auto normal = [&](std::string s) {
    for (size_t at = s.find(gen + "/"); at != std::string::npos;
         at = s.find(gen + "/", at)) {
      s.replace(at, gen.size(), "QAR.SET.G");
    }
    return s;
  };
  out["QAR.SET"] = normal(set);
  for (const auto& e : fs::recursive_directory_iterator(base + gen)) {
    std::string name = e.path().filename().string();
    if (!e.is_regular_file() || name == "STATE") {
      continue;
    }
    std::string c = read_file(e.path().string());
    if (name.ends_with(".DBF") && c.size() > 4) {
      c.replace(1, 3, "DAT");
    } else if (name == "QARIX.DAT" && c.size() > 152) {
      c.replace(24, 128, 128, '-');
    }
    out[normal(fs::relative(e.path(), base).string())] = c;
  }
  return out;
}

// The summary line of a run of molkdb without -q: "... (1 of 36 files
// read) as a set of 4 parts (...)", from "(" on.
std::string files_read(const run_result& r) {
  size_t at = r.err.find(" files read)");
  size_t from = r.err.rfind('(', at);
  return at == std::string::npos ? r.err : r.err.substr(from, at + 12 - from);
}

// A copy of the tree and a set of it that -u updates: the set built with
// its build state by a first `--split -u` (no record yet: every file read).
struct updated_set {
  temp_dir d;
  std::string tree = d.at("tree"), base = d.at("set") + "/";

  explicit updated_set(const std::string& from) {
    fs::copy(from, tree, fs::copy_options::recursive);
    EXPECT_TRUE(make_dir(d.at("set")));
    std::vector<std::string> more = split_args();
    more.push_back("-u");
    run_result r =
        molkdb_run(MOLKDB_BINARY, build_args(tree, d.at("set"), more),
                   {.timeout_ms = RUN_MS});
    EXPECT_EQ(r.status, 0) << r.err;
  }

  // A plain `molkdb -u` of the set (the options and PATHs as recorded).
  run_result update(const char* program = MOLKDB_BINARY,
                    const run_options& o = {.timeout_ms = RUN_MS}) const {
    return molkdb_run(program, {"-u", "-f", base}, o);
  }

  // What a whole --split of the tree as it is now writes.
  std::map<std::string, std::string> whole() const {
    std::string at = d.at("whole-" + std::to_string(++wholes));
    EXPECT_TRUE(make_dir(at));
    run_result r = molkdb_run(MOLKDB_BINARY, build_args(tree, at, split_args()),
                              {.timeout_ms = RUN_MS});
    EXPECT_EQ(r.status, 0) << r.err;
    return set_contents(at + "/");
  }
  mutable int wholes = 0;
};

}  // namespace

// molkdb -u on a set writes what a whole --split of the tree writes, byte
// for byte, every part, the indexes and the set file, after each edit of a
// series: a body edited (its names kept), a file that calls into another
// part, a name added that a file not changed already uses, a file removed,
// a file renamed, and enough new items that parts fill anew. It reads only
// the files that changed, and those that the new name concerns.
TEST_F(Split, UpdateOfTheSetEqualsAWholeBuild) {
  updated_set u(tree);
  std::string t = u.tree + "/";
  const struct {
    const char* what;
    std::function<void()> edit;
    const char* read;
  } edits[] = {
      {"a body edited",
       [&] {
         ASSERT_TRUE(write_file(t + "app/app_0.c",
                                "int app_0_first(int x)\n{\n  return x;\n}\n"
                                "int app_0_second(int x)\n{\n  return "
                                "app_0_first(x) + app_1_second(x);\n}\n"));
       },
       "(1 of 37 files read"},
      {"a call into another part and a name not defined",
       [&] {
         ASSERT_TRUE(
             write_file(t + "util/util_5.c",
                        "int util_5_first(int x) { return app_0_first(x); }\n"
                        "int util_5_second(int x) { return pending(x); }\n"));
       },
       "(1 of 37 files read"},
      {"the name defined in a new file",
       [&] {
         ASSERT_TRUE(write_file(t + "net/pending.c",
                                "int pending(int x) { return x + 1; }\n"));
       },
       "(2 of 38 files read"},
      {"a file removed", [&] { ASSERT_TRUE(fs::remove(t + "core/tidy.c")); },
       "(0 of 37 files read"},
      {"a file renamed",
       [&] { fs::rename(t + "io/setup.c", t + "io/start.c"); },
       "(1 of 37 files read"},
      {"parts filled anew",
       [&] {
         std::string text;
         for (int k = 0; k < 12; ++k) {
           text += "int extra_" + std::to_string(k) +
                   "(void) { return io_0_first(" + std::to_string(k) + "); }\n";
         }
         ASSERT_TRUE(write_file(t + "app/app_extra.c", text));
       },
       "(1 of 38 files read"},
  };
  for (const auto& e : edits) {
    SCOPED_TRACE(e.what);
    e.edit();
    run_result r = u.update();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(files_read(r).substr(0, strlen(e.read)), e.read) << r.err;
    EXPECT_EQ(set_contents(u.base), u.whole());
    EXPECT_TRUE(fs::exists(u.base + "QAR.SET." +
                           std::to_string(&e - edits + 2) + "/STATE"));
  }
}

// A set without a usable build state: built by --split alone (no record),
// its record damaged, or its first part's tables not those the record was
// written with. A plain -u of it stops (status 2) when there is no record
// to take the PATHs from, and says why; `--split -u PATH` says why and
// reads every file, writing what a whole build writes, and a record.
TEST_F(Split, UpdateOfASetWithoutItsRecordReadsEveryFile) {
  const struct {
    const char* what;
    std::function<void(const std::string& base)> spoil;
    const char* said;
  } cases[] = {
      {"no record",
       [](const std::string& base) {
         ASSERT_TRUE(fs::remove(base + "QAR.SET.1/STATE"));
       },
       "there is no record of a last build"},
      {"damaged",
       [](const std::string& base) {
         std::string s = read_file(base + "QAR.SET.1/STATE");
         ASSERT_TRUE(write_file(base + "QAR.SET.1/STATE", s.substr(0, 400)));
       },
       "the record of the last build is damaged"},
      {"other tables",
       [](const std::string& base) {
         std::string fs_table = read_file(base + "QAR.SET.1/1/QARFS.DBF");
         fs_table[fs_table.size() - 2] ^= 1;
         ASSERT_TRUE(write_file(base + "QAR.SET.1/1/QARFS.DBF", fs_table));
       },
       "the record of the last build is not that of the tables beside it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    updated_set u(tree);
    c.spoil(u.base);
    std::string state = u.base + "QAR.SET.1/STATE";
    if (std::string(c.what) == "no record") {
      run_result r = u.update();
      EXPECT_EQ(r.status, 2);
      EXPECT_EQ(r.err.rfind("molkdb: " + std::string(c.said) + " (" + state +
                                "), whose PATHs and options -u without PATH "
                                "takes",
                            0),
                0u)
          << r.err;
    }
    std::vector<std::string> args = split_args();
    args.insert(args.end(), {"-u", "-f", u.base, "-d", "C=" + u.tree, u.tree});
    run_result r = molkdb_run(MOLKDB_BINARY, args, {.timeout_ms = RUN_MS});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.rfind("molkdb: " + std::string(c.said) + " (" + state, 0),
              0u)
        << r.err;
    EXPECT_EQ(files_read(r), "(37 of 37 files read)");
    EXPECT_EQ(set_contents(u.base), u.whole());
    EXPECT_EQ(files_read(u.update()), "(0 of 37 files read)");
  }
}

// A -u of a set killed at a step (the sources found, the tags read, its
// first part written, every part, the new set file written under its
// temporary name, the set file renamed) leaves the old set answering with
// its record, or the new one with its own (a part that came out as it was
// linked, not written again): the next -u (by the program
// that wrote the record) reads only what changed since the record in
// place and writes what a whole build writes.
TEST_F(Split, KilledUpdateOfTheSetLeavesASetAndItsRecord) {
  const struct {
    const char* step;
    bool renamed;
  } cases[] = {{"sources-found", false}, {"tags-read", false},
               {"part-written", false},  {"parts-written", false},
               {"set-written", false},   {"set-renamed", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    updated_set u(tree);
    std::vector<std::string> before = sample_answers(u.base, u.tree);
    ASSERT_TRUE(write_file(u.tree + "/io/setup.c",
                           "int setup(void)\n{\n  return core_tidy(2);\n}\n"));
    run_result r =
        u.update(MOLKDB_HOOKED_BINARY,
                 {.env = {{"MOLKDB_STEP_HOOK", std::string(c.step) + ":kill"}},
                  .timeout_ms = RUN_MS});
    ASSERT_EQ(r.status, 128 + SIGKILL) << r.err;
    EXPECT_EQ(read_file(u.base + "QAR.SET"),
              set_file_of_generation(c.renamed ? 2 : 1));
    if (!c.renamed) {
      EXPECT_EQ(sample_answers(u.base, u.tree), before);
    }
    if (std::string(c.step) == "set-written") {
      // The new parts beside the old: part 4 (util_2.c on), which neither
      // holds the file nor refers to what it defines, is the old one's
      // files, linked; the others were written again.
      std::vector<uintmax_t> links;
      for (size_t n = 1; n <= PARTS; ++n) {
        links.push_back(fs::hard_link_count(u.base + "QAR.SET.2/" +
                                            std::to_string(n) + "/QARFS.DBF"));
      }
      EXPECT_EQ(links, (std::vector<uintmax_t>{1, 1, 1, 2}));
    }
    // A record is trusted by the program that wrote it alone.
    r = u.update(c.renamed ? MOLKDB_HOOKED_BINARY : MOLKDB_BINARY);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(files_read(r),
              c.renamed ? "(0 of 37 files read)" : "(1 of 37 files read)");
    EXPECT_EQ(set_contents(u.base), u.whole());
  }
}

// The part size given to -u of a set wins over the recorded one, and the
// next plain -u takes the new one back: each writes what a whole --split
// with that part size writes, reading no file again.
TEST_F(Split, UpdateOfTheSetTakesAGivenPartSize) {
  updated_set u(tree);
  run_result r = molkdb_run(MOLKDB_BINARY,
                            {"--split", "--part-size=20", "-u", "-f", u.base},
                            {.timeout_ms = RUN_MS});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(files_read(r), "(0 of 37 files read)");
  std::string at = u.d.at("whole20");
  ASSERT_TRUE(make_dir(at));
  ASSERT_EQ(molkdb_run(MOLKDB_BINARY,
                       build_args(u.tree, at, {"--split", "--part-size=20"}),
                       {.timeout_ms = RUN_MS})
                .status,
            0);
  std::map<std::string, std::string> want = set_contents(at + "/");
  EXPECT_NE(want, u.whole());  // another plan of the parts than at 30
  EXPECT_EQ(set_contents(u.base), want);
  r = u.update();
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(files_read(r), "(0 of 37 files read)");
  EXPECT_EQ(set_contents(u.base), want);
}

// A macro invoked at file scope defines counter_flows, counter_a and
// counter_b (three definitions: with two to a part, a set of parts); user.c
// calls counter_flows. A whole --split with any number of jobs finds the
// call, and -u of the set after user.c is touched writes what it writes.
TEST(SplitInvocations, NamesThatInvocationsDefineHaveTheirUses) {
  temp_dir d;
  std::string tree = d.at("tree"), t = tree + "/";
  ASSERT_TRUE(make_dir(tree));
  ASSERT_TRUE(write_file(t + "cov.h",
                         "#define COVERAGE_DEFINE(name) int "
                         "counter_##name(void) { return 1; }\n"));
  ASSERT_TRUE(write_file(t + "defs.c",
                         "#include \"cov.h\"\nCOVERAGE_DEFINE(flows);\n"
                         "COVERAGE_DEFINE(a);\nCOVERAGE_DEFINE(b);\n"));
  ASSERT_TRUE(write_file(t + "user.c",
                         "int use(void)\n{\n\treturn counter_flows();\n}\n"));
  std::vector<std::string> split = {"--split", "--part-size=2"};
  auto whole = [&](const std::string& name, const char* jobs) {
    std::string at = d.at(name);
    EXPECT_TRUE(make_dir(at));
    std::vector<std::string> more = split;
    more.push_back(jobs);
    run_result r = molkdb_run(MOLKDB_BINARY, build_args(tree, at, more),
                              {.timeout_ms = RUN_MS});
    EXPECT_EQ(r.status, 0) << r.err;
    return at + "/";
  };
  std::string one = whole("one", "-j1"), four = whole("four", "-j4");
  EXPECT_EQ(set_contents(one), set_contents(four));
  EXPECT_GT(set_contents(one).size(), 8u) << "more than one part";
  for (const std::string& base : {one, four}) {
    EXPECT_EQ(run_molk({"-f" + base, "-A", "-Rcounter_flows"}).out,
              "C:\\USER.C\t3\n");
    EXPECT_EQ(run_molk({"-f" + base, "-A", "-Ccounter_flows"}).out,
              "USE\tC:\\USER.C\t3\n");
  }
  std::string set = d.at("set");
  ASSERT_TRUE(make_dir(set));
  std::vector<std::string> more = split;
  more.push_back("-u");
  ASSERT_EQ(molkdb_run(MOLKDB_BINARY, build_args(tree, set, more),
                       {.timeout_ms = RUN_MS})
                .status,
            0);
  ASSERT_TRUE(set_mtime(t + "user.c", time(nullptr) + 5));
  run_result r = molkdb_run(MOLKDB_BINARY, {"-u", "-f", set + "/"},
                            {.timeout_ms = RUN_MS});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(set_contents(set + "/"), set_contents(whole("after", "-j4")));
}

namespace {

// A tree whose calls of release run directly, through a macro with
// parameters, through one without, through a macro that uses another, and
// as a value; across files that parts of two definitions each split.
std::vector<std::pair<std::string, std::string>> call_tree_files() {
  return {
      {"mem.h",
       "#define FREE(p) release(p)\n"
       "#define DROP release(0)\n"
       "#define FREE_TWICE(p) FREE(p); FREE(p)\n"
       "int release(void *p);\n"},
      {"mem.c", "int release(void *p) { return p != 0; }\n"},
      {"a.c",
       "#include \"mem.h\"\n"
       "int a_one(void *p) { return release(p); }\n"
       "int a_two(void *p)\n{\n  FREE(p);\n  return release(p) + DROP;\n}\n"},
      {"b.c",
       "#include \"mem.h\"\n"
       "int (*keep)(void *) = release;\n"
       "void b_one(void *p) { FREE_TWICE(p); }\n"
       "int b_two(void *p) { return a_one(p) + release(p); }\n"},
      {"c.c",
       "#include \"mem.h\"\n"
       "int c_one(void *p) { return DROP + a_two(p) + release(p); }\n"},
  };
}

}  // namespace

// The reference rows and the callers' names of the index change no
// answer of the lists that read them: -R and -C, alone and with -A, in
// each output form, answer in one database and in a set of parts as
// copies without indexes do, and as copies whose indexes hold neither.
TEST(SplitRows, ListsAnswerAsWithoutThem) {
  temp_dir d;
  std::string tree = d.at("tree");
  ASSERT_TRUE(make_dir(tree));
  for (const auto& [name, text] : call_tree_files()) {
    ASSERT_TRUE(write_file(tree + "/" + name, text)) << name;
  }
  const std::vector<std::string> names = {"release", "FREE",  "DROP",
                                          "a_one",   "a_two", "FREE_TWICE"};
  std::vector<std::vector<std::string>> qs;
  for (const std::string& n : names) {
    for (const char* q : {"-R", "-C", "-c"}) {
      qs.push_back({q + n});
      qs.push_back({"-A", q + n});
    }
    for (const char* form : {"--json", "--text", "-K", "-H", "--case"}) {
      qs.push_back({form, "-C" + n});
      qs.push_back({form, "-A", "-R" + n});
    }
  }
  run_options o{.env = {{"MOLKDRIVES", "C=" + tree}}, .timeout_ms = RUN_MS};
  for (bool split : {false, true}) {
    SCOPED_TRACE(split ? "set" : "single");
    std::string db = d.at(split ? "set" : "single");
    ASSERT_TRUE(make_dir(db));
    std::vector<std::string> more;
    if (split) {
      more = {"--split", "--part-size=2"};
    }
    run_result built = molkdb_run(MOLKDB_BINARY, build_args(tree, db, more),
                                  {.timeout_ms = RUN_MS});
    ASSERT_EQ(built.status, 0) << built.err;
    size_t indexes = 0;
    for (const auto& e : fs::recursive_directory_iterator(db)) {
      if (e.path().filename() == "QARIX.DAT") {
        std::string index = read_file(e.path().string());
        ASSERT_GE(index.size(), INDEX_HEAD);
        EXPECT_NE(index.substr(208, 8), std::string(8, '\0'))
            << "no rows in " << e.path();
        ++indexes;
      }
    }
    EXPECT_EQ(indexes > 1, split);
    // Copies of the database: without indexes, and with indexes whose
    // head says they hold no callers' names, or no rows either.
    auto copy = [&](const char* what, size_t zero_from) {
      std::string to = db + "-" + what;
      fs::copy(db, to, fs::copy_options::recursive);
      for (const auto& e : fs::recursive_directory_iterator(to)) {
        if (e.path().filename() == "QARIX.DAT") {
          std::string index = read_file(e.path().string());
          index.replace(zero_from, INDEX_HEAD - zero_from,
                        INDEX_HEAD - zero_from, '\0');
          EXPECT_TRUE(write_file(e.path().string(), index));
        }
      }
      return to;
    };
    std::string bare = copy("bare", INDEX_HEAD);
    remove_indexes(bare);
    const std::string variants[] = {db, copy("no-names", 216),
                                    copy("no-rows", 208)};
    for (const std::vector<std::string>& q : qs) {
      SCOPED_TRACE(q.back() + " " + q[0]);
      std::vector<std::string> without = {"-f" + bare + "/"};
      without.insert(without.end(), q.begin(), q.end());
      std::string want = answer_text(run_molk(without, o));
      for (const std::string& v : variants) {
        std::vector<std::string> with = {"-f" + v + "/"};
        with.insert(with.end(), q.begin(), q.end());
        run_result r = run_molk(with, o);
        EXPECT_EQ(answer_text(r), want) << v;
        EXPECT_EQ(r.err, "");
      }
    }
    // The calls of release, the macros seen through, each line once.
    std::vector<std::string> callers = {"-f" + db + "/", "-Crelease"};
    EXPECT_EQ(run_molk(callers, o).out,
              "A_ONE\tC:\\A.C\t2\nA_TWO\tC:\\A.C\t6\nB_TWO\tC:\\B.C\t4\n"
              "C_ONE\tC:\\C.C\t2\nA_TWO\tC:\\A.C\t5\nB_ONE\tC:\\B.C\t3\n");
  }
}
