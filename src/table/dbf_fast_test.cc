// table/dbf_fast_test.cc: the table reader and field search, which read
// files through a mapping, in blocks or on the plain path (each way in
// turn here) and index numeric fields, against a plain reference written
// here that walks the file image record by record with a stream's rules. Many
// generated tables, damaged ones among them, each driven by a random sequence
// of reads, field fetches and searches; after every step results, current
// records, buffers and field values agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/platform_testutil.h"
#include "table/dbf.h"
#include "table/dbf_block.h"
#include "table/dbf_search.h"
#include "table/dbf_writer.h"

namespace {

// ---- The reference: one table read from its image, record by record.

struct ref_field {
  std::string name;  // the 11 name bytes
  char type;
  uint8_t length;
  uint16_t offset;
};

struct ref_table {
  std::string image;
  uint32_t count = 0;
  uint16_t header_length = 0;
  uint16_t record_length = 0;
  std::vector<ref_field> fields;
  size_t value_size = 0;
  // The stream: where it stands, and whether reading on is safe.
  uint64_t stream_pos = 0;
  bool trusted = false;
  uint32_t seeks = 0;
  uint32_t current = 0;
  bool valid = false;
  std::vector<uint8_t> record;
  std::vector<char> value;
};

uint32_t u32_at(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) {
    v = v << 8 | static_cast<uint8_t>(s[at + i]);
  }
  return v;
}

uint16_t u16_at(const std::string& s, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) |
                               static_cast<uint8_t>(s[at + 1]) << 8);
}

// False where the reader must refuse the file.
bool ref_open(ref_table& r, const std::string& image) {
  r.image = image;
  if (image.size() < 32) {
    return false;
  }
  r.count = u32_at(image, 4);
  r.header_length = u16_at(image, 8);
  r.record_length = u16_at(image, 10);
  uint16_t n =
      static_cast<uint16_t>(static_cast<uint16_t>(r.header_length - 33) / 32);
  if (image.size() < 32 + 32 * size_t{n} || r.header_length == 0) {
    return false;
  }
  uint16_t offset = 1;
  size_t longest = 0;
  for (uint16_t i = 0; i < n; ++i) {
    const char* d = image.data() + 32 + 32 * size_t{i};
    ref_field f{std::string(d, 11), d[11], static_cast<uint8_t>(d[16]), offset};
    offset = static_cast<uint16_t>(offset + f.length);
    longest = f.length > longest ? f.length : longest;
    r.fields.push_back(f);
  }
  r.value_size = longest + 1 > 50 ? longest + 1 : 50;
  r.record.assign(r.record_length, 0);
  r.value.assign(r.value_size, 0);
  r.stream_pos = r.header_length - 1u;
  return true;
}

bool ref_read(ref_table& r, uint32_t n) {
  if (n == 0 || n > r.count || r.record_length == 0) {
    return false;
  }
  if (!(r.valid && r.trusted && n == r.current + 1)) {
    uint32_t pos = r.header_length + (n - 1) * uint32_t{r.record_length};
    if (r.stream_pos != pos) {
      ++r.seeks;
      r.stream_pos = pos;
    }
  }
  size_t got = 0;
  if (r.stream_pos < r.image.size()) {
    got = std::min<uint64_t>(r.record_length, r.image.size() - r.stream_pos);
  }
  if (got > 0) {
    std::copy_n(r.image.begin() + static_cast<std::ptrdiff_t>(r.stream_pos),
                got, r.record.begin());
  }
  r.stream_pos += got;
  if (got < r.record_length) {
    r.trusted = false;
    return false;
  }
  r.current = n;
  r.valid = true;
  r.trusted = true;
  return true;
}

const ref_field* ref_find_field(const ref_table& r, const char* name) {
  size_t k = strnlen(name, 10);
  for (const ref_field& f : r.fields) {
    if (memcmp(f.name.data(), name, k) == 0) {
      return &f;
    }
  }
  return nullptr;
}

void ref_trim(char* text) {
  size_t n = strlen(text);
  while (n > 0 && text[n - 1] == ' ') {
    --n;
  }
  text[n] = '\0';
}

int32_t ref_number(const char* s) {
  while (*s == ' ' || *s == '\t') {
    ++s;
  }
  bool negative = *s == '-';
  if (*s == '-' || *s == '+') {
    ++s;
  }
  uint32_t v = 0;
  for (; *s >= '0' && *s <= '9'; ++s) {
    v = v * 10u + static_cast<uint32_t>(*s - '0');
  }
  return static_cast<int32_t>(negative ? 0u - v : v);
}

bool ref_get(ref_table& r, const char* name, void* dest, size_t size) {
  const ref_field* f = ref_find_field(r, name);
  if (f == nullptr || size_t{f->offset} + f->length > r.record_length) {
    return false;
  }
  const uint8_t* bytes = r.record.data() + f->offset;
  if (f->type == 'C') {
    if (size == 0) {
      return false;
    }
    size_t n = std::min<size_t>(f->length, size - 1);
    char* text = static_cast<char*>(dest);
    memcpy(text, bytes, n);
    text[n] = '\0';
    ref_trim(text);
    return true;
  }
  if (f->type != 'N') {
    return false;
  }
  memcpy(r.value.data(), bytes, f->length);
  r.value[f->length] = '\0';
  ref_trim(r.value.data());
  if (r.value[0] == '\0') {
    strcpy(r.value.data(), "0");
  }
  int32_t v = ref_number(r.value.data());
  size_t width = std::min<size_t>(f->length, size);
  if (width == 4) {
    memcpy(dest, &v, 4);
  } else if (width == 2) {
    int16_t low = static_cast<int16_t>(v);
    memcpy(dest, &low, 2);
  } else if (width == 1) {
    int8_t low = static_cast<int8_t>(v);
    memcpy(dest, &low, 1);
  } else {
    return false;
  }
  return true;
}

bool ref_matches(const char* value, const char* key, match_mode mode) {
  switch (mode) {
    case MATCH_EXACT:
      return strcmp(value, key) == 0;
    case MATCH_PREFIX:
      return strncmp(value, key, strlen(key)) == 0;
    case MATCH_SUBSTRING:
      return strstr(value, key) != nullptr;
  }
  return false;
}

bool ref_find(ref_table& r, char* name, char* text, int32_t number,
              match_mode mode, bool from_start) {
  ref_trim(name);
  const ref_field* f = ref_find_field(r, name);
  if (f == nullptr) {
    return false;
  }
  if (f->type == 'C') {
    if (text == nullptr) {
      return false;
    }
    ref_trim(text);
  }
  uint32_t first = from_start ? 1 : r.current + 1;
  for (uint32_t n = first; n <= r.count; ++n) {
    if (!ref_read(r, n)) {
      return false;
    }
    if (f->type == 'C') {
      if (!ref_get(r, name, r.value.data(), r.value_size)) {
        return false;
      }
      if (ref_matches(r.value.data(), text, mode)) {
        return true;
      }
    } else if (f->type == 'N') {
      int32_t v = 0;
      if (!ref_get(r, name, &v, 4)) {
        return false;
      }
      if (v == number) {
        return true;
      }
    } else {
      return false;
    }
  }
  return false;
}

// ---- Generated tables.

struct column {
  std::string name;
  char type;
  uint8_t length;
};

const char* const NAMES[] = {"A", "AB", "ID_D", "ID_DX", "N", "NAME", "X"};
const char* const FETCHED[] = {"A", "AB",   "ID_D",        "ID_DX",
                               "N", "NAME", "X",           "",
                               "I", "ZZ",   "NAMEXXXXXXXX"};
const char* const NUMBER_TEXTS[] = {
    "",    "0",   "1",   "2",  "3",     "7",    "12",    "-1",  "+2",
    "3.5", "\t1", "1 2", "x",  "99999", "-0",   "00001", "120", "012",
    "12x", "+12", "-12", "9 ", "1200",  "99 9", "12345", "0000"};
const char TEXT_BYTES[] = {'A', 'B', 'A', ' ', ' ', '\0', 'C', '\t'};

// One field's bytes: blanks around a few letters or a number text, at times
// a NUL among them.
std::string field_bytes(std::mt19937& rng, const column& c) {
  std::string s(c.length, ' ');
  if (c.type == 'N') {
    std::string text = NUMBER_TEXTS[rng() % std::size(NUMBER_TEXTS)];
    if (text.size() <= s.size()) {
      bool left = rng() % 4 == 0;
      s.replace(left ? 0 : s.size() - text.size(), text.size(), text);
    }
  } else {
    size_t used = c.length == 0 ? 0 : rng() % (c.length + 1);
    for (size_t i = 0; i < used && rng() % 5 != 0; ++i) {
      s[i] = TEXT_BYTES[rng() % std::size(TEXT_BYTES)];
    }
  }
  if (!s.empty() && rng() % 40 == 0) {
    s[rng() % s.size()] = '\0';
  }
  return s;
}

void put_u16(std::string& s, size_t at, uint16_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>(v >> 8);
}

void put_u32(std::string& s, size_t at, uint32_t v) {
  put_u16(s, at, static_cast<uint16_t>(v & 0xFFFF));
  put_u16(s, at + 2, static_cast<uint16_t>(v >> 16));
}

struct generated {
  std::string image;
  std::string what;  // the damage, for the trace
};

generated make_image(std::mt19937& rng) {
  std::vector<column> cols;
  size_t fields = 1 + rng() % 4;
  const uint8_t lengths[] = {0, 1, 2, 3, 4, 5, 5, 5, 8, 10, 12, 30};
  for (size_t i = 0; i < fields; ++i) {
    char type = rng() % 12 == 0 ? 'D' : rng() % 2 == 0 ? 'C' : 'N';
    cols.push_back({NAMES[rng() % std::size(NAMES)], type,
                    lengths[rng() % std::size(lengths)]});
  }
  uint16_t record_length = 1;
  for (const column& c : cols) {
    record_length = static_cast<uint16_t>(record_length + c.length);
  }
  // Mostly small tables; some that span the read blocks.
  uint32_t rows = static_cast<uint32_t>(rng() % 12 == 0 ? 3000 + rng() % 12000
                                                        : rng() % 300);
  std::string img(32 + 32 * fields + 2, '\0');
  img[0] = 3;
  for (size_t i = 0; i < fields; ++i) {
    size_t d = 32 + 32 * i;
    memcpy(&img[d], cols[i].name.data(), cols[i].name.size());
    img[d + 11] = cols[i].type;
    img[d + 16] = static_cast<char>(cols[i].length);
  }
  img[32 + 32 * fields] = 0x0D;
  std::string row;
  for (uint32_t r = 0; r < rows; ++r) {
    img.push_back(rng() % 20 == 0 ? '*' : ' ');
    for (const column& c : cols) {
      img += field_bytes(rng, c);
    }
  }
  uint32_t count = rows;
  uint16_t header_length = static_cast<uint16_t>(32 * fields + 34);
  generated g;
  switch (rng() % 10) {
    case 0:  // more records promised than present
      count = rows + 1 + static_cast<uint32_t>(rng() % 5);
      g.what = "count beyond data";
      break;
    case 1:  // cut inside the records
      img.resize(img.size() - (rows > 0 ? rng() % (record_length * 3 + 1) : 0));
      g.what = "short file";
      break;
    case 2:  // a record count whose positions wrap around in 32 bits
      count = UINT32_MAX - static_cast<uint32_t>(rng() % 3);
      g.what = "huge count";
      break;
    case 3:
      record_length = static_cast<uint16_t>(record_length + rng() % 7 - 3);
      g.what = "record length mismatch";
      break;
    case 4:
      record_length = static_cast<uint16_t>(4096 + rng() % 3);
      count = UINT32_MAX;
      g.what = "long records, huge count";
      break;
    case 5:
      header_length = static_cast<uint16_t>(header_length + rng() % 40);
      g.what = "header length off";
      break;
    case 6:
      record_length = 0;
      g.what = "record length 0";
      break;
    default:
      g.what = "good";
  }
  put_u32(img, 4, count);
  put_u16(img, 8, header_length);
  put_u16(img, 10, record_length);
  g.image = img;
  return g;
}

// Record numbers worth asking for: near the start and the end, just past
// the data, and where 32-bit positions wrap around onto the file.
uint32_t pick_record(std::mt19937& rng, const ref_table& r) {
  uint64_t present = r.record_length == 0 || r.image.size() < r.header_length
                         ? 0
                         : (r.image.size() - r.header_length) / r.record_length;
  switch (rng() % 6) {
    case 0:
      return static_cast<uint32_t>(rng() % 4);
    case 1:
      return static_cast<uint32_t>(present + rng() % 3);
    case 2:
      return r.count - rng() % 2;
    case 3:
      if (r.record_length != 0) {
        uint64_t wrap =
            ((uint64_t{1} << 32) + r.record_length - 1) / r.record_length;
        return static_cast<uint32_t>(wrap + rng() % 3);
      }
      return 1;
    default:
      return static_cast<uint32_t>(1 + rng() % (present + 2));
  }
}

struct checker {
  dbf_table* t;
  ref_table& r;
  std::mt19937& rng;

  // Everything a caller or the next call can see.
  void same_state(const char* step) {
    SCOPED_TRACE(step);
    ASSERT_EQ(t->current_record, r.current);
    ASSERT_EQ(t->record_valid, r.valid ? 1 : 0);
    ASSERT_EQ(t->seek_count, r.seeks);
    ASSERT_TRUE(std::equal(r.record.begin(), r.record.end(), t->record_buf));
    ASSERT_EQ(t->value_size, r.value_size);
    ASSERT_TRUE(std::equal(r.value.begin(), r.value.end(), t->value_buf));
    // What a caller reads of the current record next: every field, as
    // text and as a number (the number's text lands in value_buf, so
    // value_buf is compared again).
    for (const ref_field& f : r.fields) {
      std::string name = f.name.substr(0, strnlen(f.name.data(), 10));
      for (size_t size : {size_t{300}, size_t{4}}) {
        std::vector<char> a(300, '#');
        std::vector<char> b(300, '#');
        ASSERT_EQ(dbf_get_field(t, name.c_str(), a.data(), size),
                  ref_get(r, name.c_str(), b.data(), size))
            << "field \"" << name << "\" size " << size;
        ASSERT_EQ(a, b) << "field \"" << name << "\" size " << size;
      }
    }
    ASSERT_TRUE(std::equal(r.value.begin(), r.value.end(), t->value_buf));
  }

  void fetch(const char* name) {
    size_t sizes[] = {0, 1, 2, 3, 4, 300};
    size_t size = sizes[rng() % std::size(sizes)];
    std::vector<char> a(300, '#');
    std::vector<char> b(300, '#');
    bool got_a = dbf_get_field(t, name, a.data(), size);
    bool got_b = ref_get(r, name, b.data(), size);
    ASSERT_EQ(got_a, got_b) << "field \"" << name << "\" size " << size;
    ASSERT_EQ(a, b) << "field \"" << name << "\" size " << size;
  }

  void search(bool from_start) {
    std::string name = NAMES[rng() % std::size(NAMES)];
    if (rng() % 8 == 0) {
      name += "  ";
    }
    std::string text;
    for (size_t k = rng() % 4; k > 0; --k) {
      text.push_back("AB C"[rng() % 4]);
    }
    bool no_text = rng() % 30 == 0;
    // Small keys, and some that only longer fields hold.
    const int32_t longer[] = {12, 99, 120, 1200, 12345, 99999, 100000};
    int32_t number = rng() % 4 == 0 ? longer[rng() % std::size(longer)]
                                    : static_cast<int32_t>(rng() % 14) - 2;
    match_mode mode =
        static_cast<match_mode>(rng() % 7 == 0 ? 3 + rng() % 2 : rng() % 3);
    std::string name_a = name, name_b = name, text_a = text, text_b = text;
    field_key key{no_text ? nullptr : text_a.data(), number};
    bool a = from_start ? dbf_find_first(t, name_a.data(), key, mode)
                        : dbf_find_next(t, name_a.data(), key, mode);
    bool b = ref_find(r, name_b.data(), no_text ? nullptr : text_b.data(),
                      number, mode, from_start);
    SCOPED_TRACE((from_start ? "find_first " : "find_next ") + name +
                 " key \"" + text + "\"/" + std::to_string(number) + " mode " +
                 std::to_string(mode));
    ASSERT_EQ(a, b);
    ASSERT_STREQ(name_a.c_str(), name_b.c_str());
    ASSERT_STREQ(text_a.c_str(), text_b.c_str());
    same_state("after the search");
  }

  // One numeric search of field `name` for `number`.
  void search_number(const std::string& name, int32_t number, bool from_start) {
    std::string name_a = name, name_b = name;
    field_key key{nullptr, number};
    bool a = from_start ? dbf_find_first(t, name_a.data(), key, MATCH_EXACT)
                        : dbf_find_next(t, name_a.data(), key, MATCH_EXACT);
    bool b =
        ref_find(r, name_b.data(), nullptr, number, MATCH_EXACT, from_start);
    SCOPED_TRACE((from_start ? "find_first " : "find_next ") + name + " " +
                 std::to_string(number));
    ASSERT_EQ(a, b);
    same_state("after the search");
  }

  void step() {
    switch (rng() % 10) {
      case 0:
      case 1: {
        uint32_t n = pick_record(rng, r);
        ASSERT_EQ(dbf_read_record(t, n), ref_read(r, n)) << "record " << n;
        same_state("after a read");
        break;
      }
      case 2:
      case 3:
        fetch(FETCHED[rng() % std::size(FETCHED)]);
        break;
      case 4:
      case 5:
        search(true);
        break;
      default:
        search(false);
    }
  }
};

#if defined(_WIN32)
constexpr bool MAPPING_HOST = false;  // file_view_win.cc maps nothing yet
#else
constexpr bool MAPPING_HOST = true;
#endif

// The ways a table is read: through a mapping, in blocks, or on the plain
// path through its stream, as a table whose cache gets no memory is read.
enum read_path { MAPPED, BLOCKS, PLAIN };

// Opens the tables in one way while it lives.
struct read_way {
  explicit read_way(read_path p) : path(p) { dbf_map_tables = p == MAPPED; }
  ~read_way() { dbf_map_tables = true; }
  read_way(const read_way&) = delete;
  read_way& operator=(const read_way&) = delete;

  dbf_table* open(const std::string& file) const {
    dbf_table* t = dbf_open(file.c_str());
    if (t == nullptr) {
      return t;
    }
    // The way asked for is the way taken (a host without mappings reads
    // in blocks for MAPPED too).
    EXPECT_TRUE(t->block_io);
    if (path != MAPPED || MAPPING_HOST) {
      EXPECT_EQ(t->cache->view.bytes != nullptr, path == MAPPED);
    }
    if (path == PLAIN) {
      dbf_cache_free(t->cache);
      t->cache = nullptr;
      t->block_io = false;
    }
    return t;
  }

  read_path path;
};

class DbfFast : public testing::TestWithParam<read_path> {};

std::string read_path_name(const testing::TestParamInfo<read_path>& info) {
  const char* const names[] = {"Mapped", "Blocks", "Plain"};
  return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(ReadPaths, DbfFast,
                         testing::Values(MAPPED, BLOCKS, PLAIN),
                         read_path_name);

TEST_P(DbfFast, BlockReadsAndSearchesMatchThePlainWalk) {
  const read_way way(GetParam());
  temp_dir dir;
  std::mt19937 rng(20261222);
  std::string path = dir.at("T.DBF");
  int opened = 0;
  for (int table = 0; table < 400; ++table) {
    generated g = make_image(rng);
    SCOPED_TRACE("table " + std::to_string(table) + ", " + g.what);
    ASSERT_TRUE(dbf_write_file(path, g.image));
    ref_table r;
    bool ref_ok = ref_open(r, g.image);
    dbf_table* t = way.open(path);
    ASSERT_EQ(t != nullptr, ref_ok);
    if (t == nullptr) {
      continue;
    }
    ++opened;
    checker c{t, r, rng};
    for (int i = 0; i < 150 && !testing::Test::HasFatalFailure(); ++i) {
      c.step();
    }
    dbf_close(t);
    if (testing::Test::HasFatalFailure()) {
      return;
    }
  }
  EXPECT_GT(opened, 300);
}

// The way the contents and cross-reference lists search a numeric field:
// from record 1 for one key and on to the end, then for the next key, so
// that the values recorded on the way become the field's index, which
// later searches use; a read of another record in between, now and then.
// Last, as the callers list names the item of a definition: from record 1
// and on for a match or two only.
TEST_P(DbfFast, RepeatedNumericSearchesMatchThePlainWalk) {
  const read_way way(GetParam());
  const char* const damage[] = {"good", "count beyond data", "short file"};
  temp_dir dir;
  std::mt19937 rng(7);
  std::string path = dir.at("T.DBF");
  for (const char* what : damage) {
    SCOPED_TRACE(what);
    const uint32_t rows = 3000;
    std::string img(32 + 32 * 2 + 2, '\0');
    img[0] = 3;
    memcpy(&img[32], "ID_D", 4);
    img[32 + 11] = 'N';
    img[32 + 16] = 5;
    memcpy(&img[64], "LINE", 4);
    img[64 + 11] = 'N';
    img[64 + 16] = 5;
    img[96] = 0x0D;
    for (uint32_t n = 0; n < rows; ++n) {
      img.push_back(' ');
      std::string v = std::to_string(rng() % 40);
      img += std::string(5 - v.size(), ' ') + v;
      img += n % 97 == 0 ? std::string(" 3.5 ") : std::string("    7");
    }
    uint32_t count = std::string(what) == "count beyond data" ? rows + 9 : rows;
    if (std::string(what) == "short file") {
      img.resize(img.size() - 4);
    }
    put_u32(img, 4, count);
    put_u16(img, 8, 32 * 2 + 34);
    put_u16(img, 10, 11);
    ASSERT_TRUE(dbf_write_file(path, img));
    ref_table r;
    ASSERT_TRUE(ref_open(r, img));
    dbf_table* t = way.open(path);
    ASSERT_NE(t, nullptr);
    checker c{t, r, rng};
    for (int round = 0; round < 4 && !testing::Test::HasFatalFailure();
         ++round) {
      if (round == 3) {  // a fresh table: no index yet
        dbf_close(t);
        t = c.t = way.open(path);
        ASSERT_NE(t, nullptr);
        r = ref_table();
        ASSERT_TRUE(ref_open(r, img));
      }
      for (int32_t key = -1; key < 42 && !testing::Test::HasFatalFailure();
           ++key) {
        const char* field = key % 11 == 5 ? "LINE" : "ID_D";
        c.search_number(field, key, true);
        int nexts = round == 3 ? static_cast<int>(rng() % 3) : 200;
        for (int k = 0; k < nexts && !testing::Test::HasFatalFailure(); ++k) {
          if (round == 2 && rng() % 25 == 0) {
            uint32_t n = pick_record(rng, r);
            ASSERT_EQ(dbf_read_record(t, n), ref_read(r, n));
            c.same_state("after a read");
          }
          c.search_number(field, key, false);
        }
      }
    }
    dbf_close(t);
  }
}

}  // namespace
