// xref/db_parts_test.cc: the set of parts: the set file's name from the
// base, the set file's lines and what it refuses, the bases of its parts,
// and a set opened part by part under the set file's lock.
#include "xref/db_parts.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "output/out_channel_testutil.h"
#include "platform/platform.h"
#include "xref/database.h"
#include "xref/db_parts_testutil.h"

namespace {

using namespace std::string_literals;

TEST(DbSetFileOf, NameFromTheBase) {
  const struct {
    const char* base;  // null: none named
    const char* want;
  } cases[] = {
      {nullptr, "QAR.SET"},
      {"", "QAR.SET"},
      {"QAR", "QAR.SET"},
      {"C:\\DB\\QAR", "C:/DB/QAR.SET"},
      {"db/QAR.SET", "db/QAR.SET"},
      {"db/mine.set", "db/mine.set"},          // the set file itself, as spelt
      {"/srv/PROJECT.X", "/srv/PROJECT.SET"},  // the whole name, not 6
      {"C:", "QAR.SET"},
      {"C:/DB/.X", "QAR.SET"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.base == nullptr ? "(none)" : c.base);
    std::string base = c.base == nullptr ? "" : c.base;
    char dest[SET_PATH_SIZE];
    db_set_file_of(c.base == nullptr ? nullptr : base.data(), dest);
    EXPECT_STREQ(dest, c.want);
  }
}

TEST(SetParse, LinesAndWhatIsRefused) {
  using lines = std::vector<std::string>;
  // clang-format off
  const struct {
    const char* name;
    std::string text;
    std::optional<lines> want;  // nullopt: refused
  } cases[] = {
      {"one part", "MOLK SET 1\nPART 1/\nEND 1\n", lines{"1/"}},
      {"parts in order", "MOLK SET 1\nPART b/\nPART a/\nPART c\nEND 3\n",
       lines{"b/", "a/", "c"}},
      {"CR LF lines", "MOLK SET 1\r\nPART 1/\r\nEND 1\r\n", lines{"1/"}},
      {"a base with blanks", "MOLK SET 1\nPART my parts/1 \nEND 1\n",
       lines{"my parts/1 "}},
      {"empty", "", std::nullopt},
      {"another version", "MOLK SET 2\nPART 1/\nEND 1\n", std::nullopt},
      {"another header", "MOLK  SET 1\nPART 1/\nEND 1\n", std::nullopt},
      {"no parts", "MOLK SET 1\nEND 0\n", std::nullopt},
      {"cut before END", "MOLK SET 1\nPART 1/\nPART 2/\n", std::nullopt},
      {"cut inside END", "MOLK SET 1\nPART 1/\nEND 1", std::nullopt},
      {"a count too low", "MOLK SET 1\nPART 1/\nPART 2/\nEND 1\n", std::nullopt},
      {"a count too high", "MOLK SET 1\nPART 1/\nEND 2\n", std::nullopt},
      {"a signed count", "MOLK SET 1\nPART 1/\nEND +1\n", std::nullopt},
      {"no count", "MOLK SET 1\nPART 1/\nEND \n", std::nullopt},
      {"a line after END", "MOLK SET 1\nPART 1/\nEND 1\nPART 2/\n", std::nullopt},
      {"an empty line", "MOLK SET 1\n\nPART 1/\nEND 1\n", std::nullopt},
      {"an empty base", "MOLK SET 1\nPART \nEND 1\n", std::nullopt},
      {"lower-case keyword", "MOLK SET 1\npart 1/\nEND 1\n", std::nullopt},
      {"a NUL in a base", "MOLK SET 1\nPART 1\0/\nEND 1\n"s, std::nullopt},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    lines got;
    bool ok = set_parse(c.text.data(), c.text.size(), &got);
    EXPECT_EQ(ok, c.want.has_value());
    if (ok && c.want) {
      EXPECT_EQ(got, *c.want);
    }
  }
}

// The lines that may follow the first: SORTED, NAMES and FILES, in this
// order and only there.
TEST(SetParse, SortedAndIndexLines) {
  // clang-format off
  const struct {
    const char* name;
    std::string text;
    std::optional<set_options> want;  // nullopt: refused
  } cases[] = {
      {"none", "MOLK SET 1\nPART 1/\nEND 1\n", set_options{}},
      {"all three",
       "MOLK SET 1\nSORTED\nNAMES g/NAMES\nFILES g/FILES\nPART 1/\nEND 1\n",
       set_options{true, "g/NAMES", "g/FILES"}},
      {"an index alone", "MOLK SET 1\nFILES f\nPART 1/\nEND 1\n",
       set_options{false, "", "f"}},
      {"out of order", "MOLK SET 1\nNAMES n\nSORTED\nPART 1/\nEND 1\n",
       std::nullopt},
      {"after a part", "MOLK SET 1\nPART 1/\nSORTED\nEND 1\n", std::nullopt},
      {"no part after them", "MOLK SET 1\nSORTED\nEND 0\n", std::nullopt},
      {"an index without a name", "MOLK SET 1\nNAMES \nPART 1/\nEND 1\n",
       std::nullopt},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> got;
    set_options options;
    bool ok = set_parse(c.text.data(), c.text.size(), &got, &options);
    EXPECT_EQ(ok, c.want.has_value());
    if (ok && c.want) {
      EXPECT_EQ(got, std::vector<std::string>{"1/"});
      EXPECT_EQ(options.sorted, c.want->sorted);
      EXPECT_EQ(options.names, c.want->names);
      EXPECT_EQ(options.files, c.want->files);
    }
  }
}

TEST(SetParse, AtMostTheLimitOfParts) {
  for (size_t n : {SET_PARTS_MAX, SET_PARTS_MAX + 1}) {
    SCOPED_TRACE(n);
    std::vector<std::string> bases(n, "p/");
    std::string text = set_file_text(bases);
    std::vector<std::string> got;
    EXPECT_EQ(set_parse(text.data(), text.size(), &got), n <= SET_PARTS_MAX);
  }
}

TEST(SetPartBase, JoinedWithTheSetFilesFolder) {
  const std::string long_line(SET_BASE_MAX - 8, 'x');  // "/srv/db/" before
  const struct {
    const char* set;
    std::string line;
    std::optional<std::string> want;
  } cases[] = {
      {"/srv/db/QAR.SET", "QAR.SET.1/1/", "/srv/db/QAR.SET.1/1/QAR"},
      {"QAR.SET", "P1", "P1"},
      {"../QAR.SET", "1\\", "../1\\QAR"},
      {"/srv/QAR.SET", "/abs/part/", "/abs/part/QAR"},
      {"/srv/QAR.SET", "\\abs\\p", "\\abs\\p"},
      {"/srv/QAR.SET", "D:\\P\\", "D:\\P\\QAR"},
      {"C:QAR.SET", "1/", "C:1/QAR"},
      {"/srv/db/QAR.SET", long_line, "/srv/db/" + long_line},
      {"/srv/db/QAR.SET", long_line + "y", std::nullopt},
      {"/srv/db/QAR.SET", long_line.substr(3) + "/", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.set) + " + " + c.line);
    std::string base;
    bool ok = set_part_base(c.set, c.line, &base);
    EXPECT_EQ(ok, c.want.has_value());
    if (ok && c.want) {
      EXPECT_EQ(base, *c.want);
    }
  }
}

// Two parts of one item each.
std::vector<test_database> two_parts() {
  return databases_of({
      {.fs = {{"FOO", 1}}, .fd = {{1, 10}}, .ff = {{"A.C"}}},
      {.fs = {{"BAR", 1}}, .fd = {{1, 20}}, .ff = {{"B.C"}}},
  });
}

TEST(DbOpenParts, PartsOpenWhenUsed) {
  temp_dir dir;
  std::string set = write_set(dir, two_parts());
  channel_capture out;
  ASSERT_TRUE(db_open_parts(set.c_str(), true));
  EXPECT_TRUE(db_parts_open());
  EXPECT_EQ(db_part_count(), 2u);
  EXPECT_EQ(db_current_part(), 0u);
  dbf_table* first = tbl_fs;
  ASSERT_NE(first, nullptr);
  // The second part is opened only now: its FS table, gone since, is
  // missed.
  std::string fs2 = part_base(dir, 2) + "FS.DBF";
  ASSERT_EQ(remove(fs2.c_str()), 0);
  EXPECT_FALSE(db_use_part(1));
  EXPECT_EQ(out.text(), "error: cannot open database file " + fs2 + "\n");
  EXPECT_FALSE(db_use_part(1));  // at once, without a second message
  EXPECT_EQ(out.text(), "error: cannot open database file " + fs2 + "\n");
  EXPECT_FALSE(db_use_part(2));
  EXPECT_TRUE(db_use_part(0));
  EXPECT_EQ(tbl_fs, first);
  db_close_all();
  EXPECT_FALSE(db_parts_open());
  EXPECT_EQ(tbl_fs, nullptr);
}

TEST(DbOpenParts, SetFileLockedWhileOpen) {
  temp_dir dir;
  std::string set = write_set(dir, two_parts());
  channel_capture out;
  ASSERT_TRUE(db_open_parts(set.c_str(), true));
  ASSERT_TRUE(db_use_part(1));
  exclusive_lock lock;
  EXPECT_EQ(file_lock_exclusive(set.c_str(), 0, &lock), lock_result::BUSY);
  db_close_all();
  EXPECT_EQ(file_lock_exclusive(set.c_str(), 0, &lock), lock_result::HELD);
  lock_release(&lock);
  EXPECT_EQ(out.text(), "");
}

TEST(DbOpenParts, SetFileThatCannotBeRead) {
  temp_dir dir;
  std::string bad = dir.at("BAD.SET");
  ASSERT_TRUE(write_file(bad, "MOLK SET 1\nPART 1/\n"));
  std::string missing = dir.at("NONE.SET");
  const struct {
    std::string path;
    std::string message;
  } cases[] = {
      {missing, "error: cannot open database file " + missing + "\n"},
      {bad, "error: internal structure database file " + bad + " incorrect\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    channel_capture out;
    EXPECT_FALSE(db_open_parts(c.path.c_str(), true));
    EXPECT_EQ(out.text(), c.message);
    EXPECT_FALSE(db_parts_open());
    db_close_all();
  }
}

TEST(DbOpenParts, WithoutASetOnePart) {
  db_close_all();
  EXPECT_FALSE(db_parts_open());
  EXPECT_EQ(db_part_count(), 1u);
  EXPECT_TRUE(db_use_part(0));
  EXPECT_FALSE(db_use_part(1));
  EXPECT_EQ(db_current_part(), 0u);
}

}  // namespace

// The parts that the names and files indexes give: a whole name, a
// beginning (the union of its names' parts), a name between lines or past
// the last, letter case of a file name; a missing or foreign index leaves
// every part possible.
TEST(DbOpenParts, IndexesNameTheParts) {
  temp_dir dir;
  std::string set = write_set(dir, two_parts());
  ASSERT_TRUE(
      write_file(dir.at("NAMES"), "MOLK NAMES 1\nBAR\t2\nFOO\t1\nFOOD\t1,2\n"));
  ASSERT_TRUE(write_file(dir.at("FILES"), "MOLK FILES 1\nA.C\t1\nB.C\t2\n"));
  std::string text = read_file(set);
  text.insert(text.find('\n') + 1, "SORTED\nNAMES NAMES\nFILES FILES\n");
  ASSERT_TRUE(write_file(set, text));
  using parts = std::vector<char>;
  // clang-format off
  const struct {
    const char* key;
    match_mode mode;
    parts want;
  } cases[] = {
      {"FOO", MATCH_EXACT, {1, 0}},  {"FOO", MATCH_PREFIX, {1, 1}},
      {"BAR ", MATCH_EXACT, {0, 1}}, {"FO", MATCH_EXACT, {0, 0}},
      {"FOX", MATCH_PREFIX, {0, 0}}, {"ZZZ", MATCH_PREFIX, {0, 0}},
      {"", MATCH_PREFIX, {1, 1}},
  };
  // clang-format on
  ASSERT_TRUE(db_open_parts(set.c_str(), true));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    parts got;
    ASSERT_TRUE(db_parts_defining(c.key, c.mode, &got));
    EXPECT_EQ(got, c.want);
  }
  parts got;
  EXPECT_FALSE(db_parts_defining("FOO", MATCH_SUBSTRING, &got));
  ASSERT_TRUE(db_parts_holding("b.c", &got));
  EXPECT_EQ(got, (parts{0, 1}));
  ASSERT_TRUE(db_parts_holding("C.C", &got));
  EXPECT_EQ(got, (parts{0, 0}));
  db_close_all();
  ASSERT_TRUE(write_file(dir.at("NAMES"), "MOLK NAMES 2\nFOO\t1\n"));
  ASSERT_EQ(remove(dir.at("FILES").c_str()), 0);
  ASSERT_TRUE(db_open_parts(set.c_str(), true));
  EXPECT_FALSE(db_parts_defining("FOO", MATCH_EXACT, &got));
  EXPECT_FALSE(db_parts_holding("A.C", &got));
  db_close_all();
}
