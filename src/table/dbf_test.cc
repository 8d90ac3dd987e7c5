// table/dbf_test.cc: the table reader on tables written by the test
// builder: opening, reading records by number, field values and lookup,
// and a table written by another dBASE library.
#include "table/dbf.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "table/dbf_search.h"
#include "table/dbf_testutil.h"

namespace {

// Opens and closes a table for one test.
struct open_table {
  dbf_table* t;
  explicit open_table(const std::string& path) : t(dbf_open(path.c_str())) {}
  ~open_table() { dbf_close(t); }
  open_table(const open_table&) = delete;
  open_table& operator=(const open_table&) = delete;
};

// A small table: a text, a number, three records.
test_table small_table() {
  return make_table({{"TEXT", 'C', 10, 0}, {"NUM", 'N', 5, 0}},
                    {{{"one", "1"}}, {{"two", "2"}}, {{"three", "3"}}});
}

std::string text_of(dbf_table* t, const char* field, size_t size = 300) {
  std::vector<char> buf(size, '#');
  if (!dbf_get_field(t, field, buf.data(), size)) {
    return "<failed>";
  }
  return buf.data();
}

int32_t number_of(dbf_table* t, const char* field) {
  int32_t v = -12345;
  EXPECT_TRUE(dbf_get_field(t, field, &v, sizeof v));
  return v;
}

TEST(DbfOpen, MissingFileFails) {
  temp_dir dir;
  EXPECT_EQ(dbf_open(dir.at("NONE.DBF").c_str()), nullptr);
}

TEST(DbfOpen, KeepsNameAndStartsWithoutRecord) {
  temp_dir dir;
  std::string path = write_table(dir, "T.DBF", small_table());
  open_table o(path);
  ASSERT_NE(o.t, nullptr);
  EXPECT_STREQ(o.t->file_name, path.c_str());
  EXPECT_NE(o.t->file_name, path.c_str());
  EXPECT_EQ(o.t->field_count, 2);
  EXPECT_EQ(o.t->current_record, 0u);
  EXPECT_EQ(o.t->record_valid, 0);
  EXPECT_EQ(dbf_record_count(o.t), 3u);
  EXPECT_EQ(o.t->fields[0].offset, 1);
  EXPECT_EQ(o.t->fields[1].offset, 11);
}

// Dropping privileges for a moment, so that a read-only file is read-only
// even for a test run as root; no-op when not root.
struct unprivileged {
  bool dropped = false;
  unprivileged() {
    if (geteuid() == 0) {
      dropped = seteuid(65534) == 0;  // nobody
    }
  }
  ~unprivileged() {
    if (dropped) {
      EXPECT_EQ(seteuid(0), 0);
    }
  }
};

// A database on a read-only medium or without write permission must work:
// the table is opened for reading only.
TEST(DbfOpen, ReadOnlyFileOpens) {
  temp_dir dir;
  std::string path = write_table(dir, "T.DBF", small_table());
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
  dbf_table* t = nullptr;
  bool tried = false;
  {
    unprivileged user;
    // Where the temp directory cannot be reached without root, the test
    // falls back to the mode bits alone.
    if (!user.dropped || access(path.c_str(), R_OK) == 0) {
      t = dbf_open(path.c_str());
      tried = true;
    }
  }
  if (!tried) {
    t = dbf_open(path.c_str());
  }
  ASSERT_NE(t, nullptr);
  // Root may write a 0444 file, so also ask how the stream was opened.
  EXPECT_EQ(fcntl(fileno(t->stream), F_GETFL) & O_ACCMODE, O_RDONLY);
  ASSERT_TRUE(dbf_read_record(t, 2));
  EXPECT_EQ(text_of(t, "TEXT"), "two");
  dbf_close(t);
}

TEST(DbfOpen, EveryCutInsideHeaderOrDescriptorsFails) {
  temp_dir dir;
  test_table good = small_table();
  const size_t descriptors_end = 32 + 32 * 2;
  for (size_t cut = 0; cut < descriptors_end; ++cut) {
    SCOPED_TRACE("cut to " + std::to_string(cut));
    test_table t = good;
    t.cut_to = cut;
    EXPECT_EQ(dbf_open(write_table(dir, "T.DBF", t).c_str()), nullptr);
  }
  // The terminator and the records are not needed to open.
  test_table t = good;
  t.cut_to = descriptors_end;
  open_table o(write_table(dir, "T.DBF", t));
  ASSERT_NE(o.t, nullptr);
  EXPECT_FALSE(dbf_read_record(o.t, 1));
}

TEST(DbfOpen, FieldCountFromHeaderLengthIn16Bits) {
  // clang-format off
  const struct {
    uint16_t header_length;
    bool opens;
    uint16_t fields;
  } cases[] = {
      {0, false, 0},  // wraps to 2046 fields, then record 1 would start at -1
      {1, true, 2047},   {32, true, 2047}, {33, true, 0},
      {64, true, 0},     {65, true, 1},    {66, true, 1},
      {97, true, 2},     {98, true, 2},    {129, true, 3},
  };
  // clang-format on
  temp_dir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE("header length " + std::to_string(c.header_length));
    test_table t = small_table();
    t.header_length = c.header_length;
    std::string image = table_image(t);
    image.resize(32 + 32 * 2048, ' ');  // room for every descriptor read
    std::string path = dir.at("T.DBF");
    ASSERT_TRUE(dbf_write_file(path, image));
    open_table o(path);
    ASSERT_EQ(o.t != nullptr, c.opens);
    if (o.t != nullptr) {
      EXPECT_EQ(o.t->field_count, c.fields);
    }
  }
}

TEST(DbfOpen, ValueSizeAboveItsFloor) {
  temp_dir dir;
  // Just past the floor of 50.
  test_table t = make_table({{"A", 'C', 49, 0}});
  open_table o49(write_table(dir, "T.DBF", t));
  EXPECT_EQ(o49.t->value_size, 50);
  table_column(t, "A").length = 50;
  open_table o50(write_table(dir, "T.DBF", t));
  EXPECT_EQ(o50.t->value_size, 51);
}

TEST(DbfClose, NullIsAccepted) { EXPECT_TRUE(dbf_close(nullptr)); }

TEST(DbfReadRecord, RecordNumberBounds) {
  temp_dir dir;
  open_table o(write_table(dir, "T.DBF", small_table()));
  ASSERT_NE(o.t, nullptr);
  EXPECT_FALSE(dbf_read_record(o.t, 1 + 3));
  EXPECT_FALSE(dbf_read_record(o.t, 0));
  EXPECT_EQ(o.t->record_valid, 0);
  ASSERT_TRUE(dbf_read_record(o.t, 3));
  EXPECT_EQ(text_of(o.t, "TEXT"), "three");
  EXPECT_FALSE(dbf_read_record(o.t, 4));
  EXPECT_FALSE(dbf_read_record(o.t, 0));
  EXPECT_FALSE(dbf_read_record(o.t, UINT32_MAX));
  EXPECT_EQ(o.t->current_record, 3u);
  EXPECT_EQ(text_of(o.t, "TEXT"), "three");
}

TEST(DbfReadRecord, EmptyTableReadsNothing) {
  temp_dir dir;
  test_table t = small_table();
  t.rows.clear();
  open_table o(write_table(dir, "T.DBF", t));
  ASSERT_NE(o.t, nullptr);
  EXPECT_FALSE(dbf_read_record(o.t, 1));
  EXPECT_EQ(o.t->current_record, 0u);
}

TEST(DbfReadRecord, PositionsOnlyWhenNotReadingOn) {
  temp_dir dir;
  std::string path = write_table(dir, "T.DBF", small_table());
  // clang-format off
  const struct {
    const char* name;
    std::vector<uint32_t> reads;
    uint32_t positionings;
  } cases[] = {
      {"forward from the open", {1, 2, 3}, 1},
      {"backward", {3, 1}, 2},
      {"same record again", {2, 2}, 2},
      {"skipping one", {1, 3}, 2},
      {"backward then on", {3, 1, 2, 3}, 2},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open_table o(path);
    ASSERT_NE(o.t, nullptr);
    for (uint32_t n : c.reads) {
      ASSERT_TRUE(dbf_read_record(o.t, n));
      EXPECT_EQ(number_of(o.t, "NUM"), static_cast<int32_t>(n));
    }
    EXPECT_EQ(o.t->seek_count, c.positionings);
  }
}

TEST(DbfReadRecord, CountBeyondRecordsPresentFailsAtFirstMissing) {
  temp_dir dir;
  test_table t = small_table();
  t.record_count = 5;
  open_table o(write_table(dir, "T.DBF", t));
  ASSERT_NE(o.t, nullptr);
  uint32_t n = 1;
  while (dbf_read_record(o.t, n)) {
    ++n;
  }
  EXPECT_EQ(n, 4u);
  EXPECT_EQ(o.t->current_record, 3u);
  EXPECT_EQ(o.t->record_valid, 1);
}

// A record length of 0 (here the 16-bit sum of 257 fields of 255 bytes)
// let every one of 4 billion records be "read" from no bytes, so a search
// of the field at the wrapped offset 0 ran for minutes without a match.
TEST(DbfReadRecord, ZeroLengthRecordsAreNotRead) {
  std::vector<dbf_column> columns(257, {"F", 'C', 255, 0});
  columns.push_back({"LAST", 'C', 0, 0});
  test_table t = make_table(columns);
  t.record_length = 0;
  t.record_count = UINT32_MAX;
  temp_dir dir;
  open_table o(write_table(dir, "T.DBF", t));
  ASSERT_NE(o.t, nullptr);
  ASSERT_FALSE(dbf_read_record(o.t, 1));
  ASSERT_FALSE(dbf_read_record(o.t, UINT32_MAX));
  char key[] = "";
  EXPECT_FALSE(
      dbf_find_first(o.t, "LAST", key_text(key), static_cast<match_mode>(7)));
  EXPECT_EQ(o.t->current_record, 0u);
}

// Without the guard, record 3 was read from where the failed read of
// record 5 had left the stream (its end), and failed.
TEST(DbfReadRecord, RecordAfterCurrentIsPositionedAfterFailedRead) {
  temp_dir dir;
  test_table t = small_table();
  t.record_count = 5;
  open_table o(write_table(dir, "T.DBF", t));
  ASSERT_NE(o.t, nullptr);
  ASSERT_TRUE(dbf_read_record(o.t, 2));
  EXPECT_FALSE(dbf_read_record(o.t, 5));
  EXPECT_EQ(o.t->current_record, 2u);
  ASSERT_TRUE(dbf_read_record(o.t, 3));
  EXPECT_EQ(text_of(o.t, "TEXT"), "three");
}

TEST(DbfReadRecord, DeletedRecordIsReadLikeAnyOther) {
  temp_dir dir;
  test_table t = small_table();
  t.rows[1].deletion_flag = '*';
  open_table o(write_table(dir, "T.DBF", t));
  ASSERT_TRUE(dbf_read_record(o.t, 2));
  EXPECT_EQ(text_of(o.t, "TEXT"), "two");
  EXPECT_EQ(o.t->record_buf[0], '*');
}

TEST(DbfReadRecord, TablesKeepTheirOwnCurrentRecord) {
  temp_dir dir;
  std::string path = write_table(dir, "T.DBF", small_table());
  open_table a(path);
  open_table b(path);
  ASSERT_TRUE(dbf_read_record(a.t, 1));
  ASSERT_TRUE(dbf_read_record(b.t, 3));
  ASSERT_TRUE(dbf_read_record(a.t, 2));
  EXPECT_EQ(b.t->current_record, 3u);
  EXPECT_EQ(text_of(a.t, "TEXT"), "two");
  EXPECT_EQ(text_of(b.t, "TEXT"), "three");
}

TEST(DbfGetField, NumericValuesFromText) {
  // clang-format off
  const struct {
    const char* text;  // the whole field as the record holds it
    int32_t want;
  } cases[] = {
      {"           ", 0},
      {"         42", 42},
      {"         -7", -7},
      {"        3.5", 3},
      {"      12.75", 12},
      {"        +12", 12},
      {"3.5        ", 3},
      {"\t \t     9", 9},
      {"        abc", 0},
      {"      - 5  ", 0},
      {"     5 6   ", 5},
      {" 2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {" 4294967295", -1},
      {"99999999999", 1215752191},  // wraps around in 32 bits
  };
  // clang-format on
  temp_dir dir;
  test_table t = make_table({{"N", 'N', 11, 0}});
  for (const auto& c : cases) {
    t.rows.push_back({{c.text}});
  }
  open_table o(write_table(dir, "T.DBF", t));
  ASSERT_NE(o.t, nullptr);
  for (uint32_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(std::string("text \"") + cases[i].text + "\"");
    ASSERT_TRUE(dbf_read_record(o.t, i + 1));
    EXPECT_EQ(number_of(o.t, "N"), cases[i].want);
  }
}

TEST(DbfGetField, NumericWidthIsSmallerOfLengthAndSize) {
  // clang-format off
  const struct {
    const char* field;
    size_t size;
    bool ok;
    size_t width;     // bytes written
    int32_t want;     // the value those bytes hold, sign-extended
  } cases[] = {
      {"N5", 4, true, 4, 70000},  {"N5", 2, true, 2, 4464},
      {"N5", 1, true, 1, 112},    {"N5", 3, false, 0, 0},
      {"N5", 8, false, 0, 0},     {"N5", 0, false, 0, 0},
      {"N2", 4, true, 2, -1},     {"N1", 4, true, 1, 7},
      {"N4", 4, true, 4, -200},   {"N4", 1, true, 1, 56},
  };
  // clang-format on
  temp_dir dir;
  test_table t = make_table({{"N5", 'N', 5, 0},
                             {"N2", 'N', 2, 0},
                             {"N1", 'N', 1, 0},
                             {"N4", 'N', 4, 0}},
                            {{{"70000", "-1", "7", "-200"}}});
  open_table o(write_table(dir, "T.DBF", t));
  ASSERT_TRUE(dbf_read_record(o.t, 1));
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " size " + std::to_string(c.size));
    unsigned char dest[8];
    memset(dest, 0xAA, sizeof dest);
    ASSERT_EQ(dbf_get_field(o.t, c.field, dest, c.size), c.ok);
    int32_t got = 0;
    if (c.width == 4) {
      memcpy(&got, dest, 4);
    } else if (c.width == 2) {
      int16_t v;
      memcpy(&v, dest, 2);
      got = v;
    } else if (c.width == 1) {
      got = static_cast<int8_t>(dest[0]);
    }
    EXPECT_EQ(got, c.want);
    for (size_t i = c.width; i < sizeof dest; ++i) {
      EXPECT_EQ(dest[i], 0xAA) << "byte " << i << " written";
    }
  }
}

TEST(DbfGetField, TextValues) {
  // clang-format off
  const struct {
    const char* stored;
    size_t size;
    const char* want;
  } cases[] = {
      {"hello", 300, "hello"},
      {"  lead", 300, "  lead"},   // leading blanks stay
      {"", 300, ""},               // all blanks
      {"a bc", 3, "a"},            // 2 characters, then trimmed
      {"abc", 1, ""},
      {"tab\t", 300, "tab\t"},
  };
  // clang-format on
  temp_dir dir;
  test_table t = make_table({{"S", 'C', 255, 0}});
  for (const auto& c : cases) {
    t.rows.push_back({{c.stored}});
  }
  open_table o(write_table(dir, "T.DBF", t));
  ASSERT_NE(o.t, nullptr);
  for (uint32_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(std::string("stored \"") + cases[i].stored + "\" size " +
                 std::to_string(cases[i].size));
    ASSERT_TRUE(dbf_read_record(o.t, i + 1));
    EXPECT_EQ(text_of(o.t, "S", cases[i].size), cases[i].want);
  }
  // A text field never writes past its own length plus the terminator.
  char small[8];
  test_table short_field = make_table({{"S", 'C', 3, 0}}, {{{"xyz"}}});
  open_table s(write_table(dir, "S.DBF", short_field));
  ASSERT_TRUE(dbf_read_record(s.t, 1));
  memset(small, '#', sizeof small);
  ASSERT_TRUE(dbf_get_field(s.t, "S", small, sizeof small));
  EXPECT_STREQ(small, "xyz");
  EXPECT_EQ(small[4], '#');
}

TEST(DbfGetField, BeforeAnyReadFieldsAreEmpty) {
  temp_dir dir;
  open_table o(write_table(dir, "T.DBF", small_table()));
  EXPECT_EQ(text_of(o.t, "TEXT"), "");
  EXPECT_EQ(number_of(o.t, "NUM"), 0);
}

TEST(DbfGetField, UnknownNameOrTypeFails) {
  temp_dir dir;
  test_table t =
      make_table({{"D", 'D', 8, 0}, {"L", 'L', 1, 0}}, {{{"20260101", "T"}}});
  open_table o(write_table(dir, "T.DBF", t));
  ASSERT_TRUE(dbf_read_record(o.t, 1));
  EXPECT_EQ(text_of(o.t, "D"), "<failed>");
  EXPECT_EQ(text_of(o.t, "L"), "<failed>");
  int32_t v = 5;
  EXPECT_FALSE(dbf_get_field(o.t, "D", &v, sizeof v));
  EXPECT_FALSE(dbf_get_field(o.t, "X", &v, sizeof v));
  EXPECT_EQ(v, 5);
}

// A damaged header whose record length is less than the fields need: the
// fields that lie inside the record still read, the others fail instead of
// reading past the record buffer.
TEST(DbfGetField, FieldOutsideShortRecordFails) {
  temp_dir dir;
  test_table t = make_table({{"A", 'C', 3, 0}, {"B", 'N', 5, 0}},
                            {{{"abc", "12"}}, {{"def", "34"}}});
  t.record_length = 4;
  open_table o(write_table(dir, "T.DBF", t));
  ASSERT_NE(o.t, nullptr);
  ASSERT_TRUE(dbf_read_record(o.t, 1));
  EXPECT_EQ(text_of(o.t, "A"), "abc");
  int32_t v = 99;
  EXPECT_FALSE(dbf_get_field(o.t, "B", &v, sizeof v));
  EXPECT_EQ(v, 99);
  EXPECT_EQ(text_of(o.t, "B"), "<failed>");
}

TEST(DbfFindField, FirstFieldWhoseNameBeginsWithTheRequest) {
  temp_dir dir;
  test_table t = make_table({{"ID_DX", 'N', 5, 0},
                             {"ID_D", 'N', 5, 0},
                             {"ABCDEFGHIJ", 'C', 1, 0},
                             {"ABCDEFGHIJK", 'C', 2, 0},  // 11 bytes, no NUL
                             {"name", 'C', 3, 0}});
  open_table o(write_table(dir, "T.DBF", t));
  ASSERT_NE(o.t, nullptr);
  const struct {
    const char* request;
    int index;  // -1: none
  } cases[] = {
      {"ID_D", 0},         {"ID_DX", 0},       {"", 0},
      {"ID", 0},           {"ABCDEFGHIJ", 2},  {"ABCDEFGHIJK", 2},
      {"ABCDEFGHIJZZ", 2}, {"ABCDEFGHIX", -1}, {"NAME", -1},
      {"name", 4},         {"ID_DXY", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("request \"") + c.request + "\"");
    const field_desc* f = dbf_find_field(o.t, c.request);
    EXPECT_EQ(f == nullptr ? -1 : static_cast<int>(f - o.t->fields), c.index);
  }
}

TEST(TrimRight, RemovesTrailingBlanksOnly) {
  const struct {
    const char* in;
    const char* want;
  } cases[] = {{"ab  ", "ab"},   {"   ", ""},    {"", ""},
               {"ab\t", "ab\t"}, {"a b", "a b"}, {" a ", " a"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.in + "\"");
    std::string buf = c.in;
    EXPECT_EQ(trim_right(buf.data()), buf.data());
    EXPECT_STREQ(buf.c_str(), c.want);
  }
  EXPECT_EQ(trim_right(nullptr), nullptr);
}

// The path of a program found on PATH, or "".
std::string find_program(const char* name) {
  const char* path = getenv("PATH");
  std::string dirs = path != nullptr ? path : "";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) {
      end = dirs.size();
    }
    std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    start = end + 1;
  }
  return "";
}

// A table written by shapelib's command-line tools reads back with the
// values they were given. Its header ends right after the terminator
// (32 * fields + 33 bytes), which the reader takes as it comes.
TEST(DbfInterop, ReadsTableWrittenByShapelib) {
  std::string create = find_program("dbfcreate");
  std::string add = find_program("dbfadd");
  if (create.empty() || add.empty()) {
    GTEST_SKIP() << "dbfcreate/dbfadd not found: install the shapelib package";
  }
  temp_dir dir;
  // The tools name the file with a lower-case extension whatever they get.
  std::string path = dir.at("shape.dbf");
  auto run = [](const std::string& command) {
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
  };
  run(create + " '" + path + "' -s NAME 20 -n ID 5 0 -n VAL 8 2");
  run(add + " '" + path + "' 'Hello world' 42 3.25");
  run(add + " '" + path + "' '  lead' -7 -12.5");
  run(add + " '" + path + "' '' 0 0");

  open_table o(path);
  ASSERT_NE(o.t, nullptr);
  EXPECT_EQ(o.t->field_count, 3);
  EXPECT_EQ(dbf_record_count(o.t), 3u);
  const struct {
    const char* name;
    int32_t id;
    int32_t val;
  } want[] = {{"Hello world", 42, 3}, {"  lead", -7, -12}, {"", 0, 0}};
  for (uint32_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE("record " + std::to_string(i + 1));
    ASSERT_TRUE(dbf_read_record(o.t, i + 1));
    EXPECT_EQ(text_of(o.t, "NAME"), want[i].name);
    EXPECT_EQ(number_of(o.t, "ID"), want[i].id);
    EXPECT_EQ(number_of(o.t, "VAL"), want[i].val);
  }
  EXPECT_FALSE(dbf_read_record(o.t, 4));
}

}  // namespace
