// xref/set_file_test.cc: the set file's name from the base, its lines and
// what it refuses, the bases of its parts, and its text and its indexes'
// as molkdb writes them.
#include "xref/set_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "xref/db_parts_testutil.h"

namespace {

using namespace std::string_literals;

// Runs tables of cases through the set file's functions: naming it from a base, parsing its text,
// placing a part's base, and writing the text and the index lines. Nothing here opens a file;
// texts and paths are literals or strings built in place. Where a call may refuse its input, the
// expected value is an optional, empty for a refusal. Two tests feed the parser what set_file_text
// and set_text produce.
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
    // Null and "" stay separate cases: null is passed on as null below, while a name goes through
    // a copy, whose data() is writable where the literal is not.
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
    // A string and not a char pointer, so that the size goes along with the text. The case with a
    // NUL needs its s suffix: without it the text would end at "PART 1" and be refused for its
    // missing END, not for the NUL.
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
    // The mismatch is already reported above; without this test a text accepted by mistake would
    // read an empty optional.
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
      // Each accepted text above has the single part 1/, so the table needs no column for the
      // bases.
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
    // The same text one part shorter must parse, so past the limit the number of parts is what is
    // left to refuse. The bases are all p/, so the test also rests on repeated bases being
    // accepted.
    std::string text = set_file_text(bases);
    std::vector<std::string> got;
    EXPECT_EQ(set_parse(text.data(), text.size(), &got), n <= SET_PARTS_MAX);
  }
}

TEST(SetPartBase, JoinedWithTheSetFilesFolder) {
  // With the folder's 8 characters this line makes a base of exactly SET_BASE_MAX, which passes;
  // one y more does not. The last case counts the added name: 3 characters fewer and a slash give
  // SET_BASE_MAX - 10, the folder makes it SET_BASE_MAX - 2, and QAR takes it to SET_BASE_MAX + 1.
  const std::string long_line(SET_BASE_MAX - 8, 'x');  // "/srv/db/" before
  const struct {
    const char* set;
    std::string line;
    // A line that ends in a separator, of either kind, gets the set file's name without .SET;
    // another is the base itself, so P1 stays P1. A line with a root or a drive of its own leaves
    // the set file's folder out.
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

// What set_text writes reads back as it was given, the optional lines
// only when there is something to say.
TEST(SetText, ReadsBackAsWritten) {
  const struct {
    set_options options;
    std::vector<std::string> bases;
    std::string want;
  } cases[] = {
      {{}, {"1/"}, "MOLK SET 1\nPART 1/\nEND 1\n"},
      {{true, "g/NAMES", "g/FILES"},
       {"g/1/", "g/2/"},
       "MOLK SET 1\nSORTED\nNAMES g/NAMES\nFILES g/FILES\nPART g/1/\n"
       "PART g/2/\nEND 2\n"},
  };
  for (const auto& c : cases) {
    std::string text = set_text(c.options, c.bases);
    // The exact text is compared as well, since a writer and a parser that changed in the same way
    // would still agree with each other.
    EXPECT_EQ(text, c.want);
    std::vector<std::string> lines;
    set_options back;
    ASSERT_TRUE(set_parse(text.data(), text.size(), &lines, &back));
    EXPECT_EQ(lines, c.bases);
    EXPECT_EQ(back.sorted, c.options.sorted);
    EXPECT_EQ(back.names, c.options.names);
    EXPECT_EQ(back.files, c.options.files);
  }
}

// An index line per name, its parts rising and each once; none at all
// gives the head line alone.
TEST(SetIndexWriter, OneLinePerNameEachPartOnce) {
  set_index_writer w(NAMES_INDEX_HEAD);
  w.add("BAR", 1);
  w.add("BAR", 1);
  w.add("BAR", 3);
  w.add("FOO", 3);
  // Parts rise as numbers: 12 comes after 3, though as text it would sort before it.
  w.add("FOO", 12);
  EXPECT_EQ(w.finish(), "MOLK NAMES 1\nBAR\t1,3\nFOO\t3,12\n");
  EXPECT_EQ(set_index_writer(FILES_INDEX_HEAD).finish(), "MOLK FILES 1\n");
}

}  // namespace
