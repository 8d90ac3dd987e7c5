// xref/index_image.cc: the index file's image (xref/side_index.h) from the
// tables' images: each table's seal, FS's NAME order, the groupings of
// the numeric links and the files by name. Values are read from the
// images exactly as molk reads them from the files.
#include "xref/index_image.h"

#include <algorithm>
#include <cstring>
#include <queue>
#include <string_view>
#include <vector>

#include "platform/ascii_case.h"
#include "table/dbf_file.h"
#include "table/dbf_number.h"
#include "xref/set_file.h"
#include "xref/side_index.h"

namespace {

// One table image: its records and the fields it has.
struct image {
  const uint8_t* bytes = nullptr;
  size_t size = 0;
  uint32_t records = 0;
  size_t header = 0, length = 0;

  bool open(const std::string& s) {
    bytes = reinterpret_cast<const uint8_t*>(s.data());
    size = s.size();
    if (size < DBF_HEADER_SIZE) {
      return false;
    }
    records = get_u32le(bytes + DBF_OFF_RECORD_COUNT);
    header = get_u16le(bytes + DBF_OFF_HEADER_LENGTH);
    length = get_u16le(bytes + DBF_OFF_RECORD_LENGTH);
    return length > 0 && header <= size && (size - header) / length >= records;
  }
  // The field `name`: its offset in the record and its length; false
  // when the image has none.
  bool field(const char* name, size_t* offset, size_t* width) const {
    size_t at = 1;
    for (size_t d = DBF_HEADER_SIZE;
         d + DBF_DESCRIPTOR_SIZE <= header && bytes[d] != 0x0D;
         d += DBF_DESCRIPTOR_SIZE) {
      size_t n = bytes[d + 16];
      if (strncmp(reinterpret_cast<const char*>(bytes + d), name,
                  DBF_NAME_SIZE) == 0) {
        *offset = at;
        *width = n;
        return at + n <= length;
      }
      at += n;
    }
    return false;
  }
  const uint8_t* record(uint32_t n) const {
    return bytes + header + size_t{n - 1} * length;
  }
  // A "C" field's value as molk reads it: up to a NUL, trailing blanks
  // removed.
  std::string_view text(uint32_t n, size_t offset, size_t width) const {
    const char* p = reinterpret_cast<const char*>(record(n) + offset);
    size_t k = strnlen(p, width);
    while (k > 0 && p[k - 1] == ' ') {
      --k;
    }
    return std::string_view(p, k);
  }
};

void put_u32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) {
    out.push_back(static_cast<char>(v >> (8 * i) & 0xFF));
  }
}
void put_u64(std::string& out, uint64_t v) {
  put_u32(out, static_cast<uint32_t>(v));
  put_u32(out, static_cast<uint32_t>(v >> 32));
}
// Many u32 at once: the string grows once.
void put_u32s(std::string& out, const std::vector<uint32_t>& v) {
  size_t at = out.size();
  out.resize(at + 4 * v.size());
  char* p = out.data() + at;
  for (uint32_t x : v) {
    for (int i = 0; i < 4; ++i) {
      *p++ = static_cast<char>(x >> (8 * i) & 0xFF);
    }
  }
}
uint32_t get_u32(const std::string& in, size_t at) {
  return get_u32le(reinterpret_cast<const uint8_t*>(in.data()) + at);
}
uint64_t get_u64(const std::string& in, size_t at) {
  return get_u32(in, at) | uint64_t{get_u32(in, at + 4)} << 32;
}
void set_u32(std::string& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) {
    out[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i) & 0xFF);
  }
}
void set_u64(std::string& out, size_t at, uint64_t v) {
  set_u32(out, at, static_cast<uint32_t>(v));
  set_u32(out, at + 4, static_cast<uint32_t>(v >> 32));
}

void put_seal(std::string& out, const image& t, int64_t mtime) {
  size_t sample = std::min<size_t>(t.size, IX_SAMPLE);
  put_u64(out, t.size);
  put_u64(out, static_cast<uint64_t>(mtime));
  put_u64(out, ix_sample_hash(t.bytes, t.bytes + t.size - sample, sample));
  put_u32(out, t.records);
  put_u32(out, 0);
}

struct grouping {
  uint32_t table;
  const char* field;
};
// The links the queries search: FS.ID_D, FD.ID_SRC, FE.ID_S, FE.ID_D.
constexpr grouping GROUPINGS[] = {
    {0, "ID_D"}, {1, "ID_SRC"}, {2, "ID_S"}, {2, "ID_D"}};
// Values spread wider than this many per record get no grouping.
constexpr uint64_t SPAN_PER_RECORD = 4;
constexpr uint64_t SPAN_SLACK = 1024;

// The grouping's entry into `head` and its positions and records into
// `body` (which follows the head at `body_at`); nothing for a field the
// image lacks or values spread too wide.
bool add_grouping(const image& t, const grouping& g, std::string& head,
                  std::string& body, size_t body_at) {
  size_t offset = 0, width = 0;
  if (!t.field(g.field, &offset, &width)) {
    return false;
  }
  size_t w = width < 4 ? width : 4;
  std::vector<int32_t> values(t.records);
  int32_t low = 0, high = 0;
  bool in_order = true;
  for (uint32_t n = 1; n <= t.records; ++n) {
    int32_t v = dbf_number_in_place(t.record(n) + offset, width, w);
    values[n - 1] = v;
    low = n == 1 || v < low ? v : low;
    high = n == 1 || v > high ? v : high;
    in_order = in_order && (n == 1 || v >= values[n - 2]);
  }
  uint64_t span = t.records == 0 ? 0 : uint64_t(int64_t{high} - low) + 1;
  if (span > SPAN_PER_RECORD * t.records + SPAN_SLACK) {
    return false;
  }
  std::vector<uint32_t> starts(span + 1, 0);
  for (int32_t v : values) {
    ++starts[static_cast<size_t>(int64_t{v} - low) + 1];
  }
  for (size_t i = 1; i <= span; ++i) {
    starts[i] += starts[i - 1];
  }
  char name[IX_FIELD_NAME_SIZE] = {};
  strncpy(name, g.field, sizeof name - 1);
  put_u32(head, g.table);
  head.append(name, sizeof name);
  put_u32(head, static_cast<uint32_t>(low));
  put_u32(head, static_cast<uint32_t>(span));
  put_u32(head, in_order ? IX_IN_ORDER : 0);
  put_u32(head, 0);
  put_u64(head, body_at + body.size());
  put_u32s(body, starts);
  put_u64(head, in_order ? 0 : body_at + body.size());
  if (!in_order) {
    std::vector<uint32_t> list(t.records), next(starts.begin(), starts.end());
    for (uint32_t n = 1; n <= t.records; ++n) {
      list[next[static_cast<size_t>(int64_t{values[n - 1]} - low)]++] = n;
    }
    put_u32s(body, list);
  }
  return true;
}

// FS NAME rises from record to record.
bool names_in_order(const image& fs) {
  size_t offset = 0, width = 0;
  if (!fs.field("NAME", &offset, &width)) {
    return false;
  }
  for (uint32_t n = 2; n <= fs.records; ++n) {
    if (fs.text(n, offset, width) < fs.text(n - 1, offset, width)) {
      return false;
    }
  }
  return true;
}

// The files by name and the bits of their lengths.
void add_names(const image& ff, std::string& out, size_t lengths_at,
               size_t names_at, size_t irregular_at) {
  size_t offset = 0, width = 0;
  bool has = ff.field("FNAME", &offset, &width);
  std::vector<std::pair<std::string, uint32_t>> names;
  std::vector<uint32_t> irregular;
  for (uint32_t n = 1; has && n <= ff.records; ++n) {
    std::string_view name = ff.text(n, offset, width);
    names.push_back({ascii_upper(name), n});
    out[lengths_at + name.size() / 8] = static_cast<char>(
        out[lengths_at + name.size() / 8] | (1 << (name.size() % 8)));
    if (name.empty() || name.find_first_of("\\/") != std::string::npos) {
      irregular.push_back(n);
    }
  }
  std::sort(names.begin(), names.end());
  set_u64(out, names_at, out.size());
  set_u32(out, irregular_at, static_cast<uint32_t>(irregular.size()));
  std::vector<uint32_t> order;
  order.reserve(names.size() + irregular.size());
  for (const auto& [name, n] : names) {
    order.push_back(n);
  }
  order.insert(order.end(), irregular.begin(), irregular.end());
  put_u32s(out, order);
}

// The index made before, when it is that of its tables (their sizes,
// samples and record counts as its seals say).
struct earlier {
  image t[IX_TABLES];
  const std::string* ix = nullptr;
  uint32_t groupings = 0;
  bool same[IX_TABLES] = {};  // every record as it was (same_records)

  bool open(const index_before& b) {
    ix = b.index;
    if (ix == nullptr || ix->size() < IX_HEADER_SIZE ||
        ix->compare(0, IX_MAGIC_SIZE, IX_MAGIC, IX_MAGIC_SIZE) != 0 ||
        get_u64(*ix, IX_OFF_SIZE) != ix->size()) {
      return false;
    }
    for (size_t i = 0; i < IX_TABLES; ++i) {
      std::string seal;
      if (b.tables[i] == nullptr || !t[i].open(*b.tables[i])) {
        return false;
      }
      put_seal(seal, t[i], 0);
      size_t at = IX_OFF_TABLES + i * IX_SEAL_SIZE;
      if (ix->compare(at, 8, seal, 0, 8) != 0 ||  // the time aside
          ix->compare(at + 16, IX_SEAL_SIZE - 16, seal, 16,
                      IX_SEAL_SIZE - 16) != 0) {
        return false;
      }
    }
    groupings = get_u32(*ix, IX_OFF_GROUPINGS);
    return groupings <= std::size(GROUPINGS);
  }
  // Whether `now` holds the records of table `table` as they were, all
  // of them: one comparison in place of one per record.
  bool same_records(size_t table, const image& now) const {
    const image& was = t[table];
    size_t bytes = size_t{now.records} * now.length;
    return was.records == now.records && was.header == now.header &&
           was.length == now.length &&
           memcmp(was.bytes + was.header, now.bytes + now.header, bytes) == 0;
  }
  // Whether `now` holds in field `name` of every record what table
  // `table` held before.
  bool same_field(size_t table, const image& now, const char* name) const {
    const image& was = t[table];
    size_t offset = 0, width = 0, was_offset = 0, was_width = 0;
    if (ix == nullptr || was.records != now.records ||
        !now.field(name, &offset, &width) ||
        !was.field(name, &was_offset, &was_width) || offset != was_offset ||
        width != was_width) {
      return false;
    }
    if (same[table]) {
      return true;
    }
    for (uint32_t n = 1; n <= now.records; ++n) {
      if (memcmp(now.record(n) + offset, was.record(n) + offset, width) != 0) {
        return false;
      }
    }
    return true;
  }
  // Bytes [at, at + n) of the index, when it has them.
  bool has(uint64_t at, uint64_t n) const {
    return at <= ix->size() && n <= ix->size() - at;
  }
};

// The grouping `g` copied from `e` into `head` and `body` as add_grouping
// makes it, when its field is as it was; false when it is not, or `e`
// does not hold it whole (add_grouping decides then). `*made` tells
// whether the copy holds a grouping: none was made for it before.
bool copy_grouping(const earlier& e, const image& t, const grouping& g,
                   std::string& head, std::string& body, size_t body_at,
                   bool* made) {
  if (!e.same_field(g.table, t, g.field)) {
    return false;
  }
  char name[IX_FIELD_NAME_SIZE] = {};
  strncpy(name, g.field, sizeof name - 1);
  const std::string& ix = *e.ix;
  for (uint32_t k = 0; k < e.groupings; ++k) {
    size_t at = IX_HEADER_SIZE + k * IX_GROUPING_SIZE;
    if (get_u32(ix, at) != g.table ||
        ix.compare(at + 4, sizeof name, name, sizeof name) != 0) {
      continue;
    }
    uint64_t span = get_u32(ix, at + 20), starts = get_u64(ix, at + 32),
             list = get_u64(ix, at + 40), records = t.records;
    bool in_order = get_u32(ix, at + 24) == IX_IN_ORDER;
    if (!e.has(starts, 4 * (span + 1)) ||
        (!in_order && !e.has(list, 4 * records)) || in_order != (list == 0)) {
      return false;
    }
    head.append(ix, at, 32);
    put_u64(head, body_at + body.size());
    body.append(ix, starts, 4 * (span + 1));
    put_u64(head, in_order ? 0 : body_at + body.size());
    if (!in_order) {
      body.append(ix, list, 4 * records);
    }
    *made = true;
    return true;
  }
  *made = false;  // the values spread too wide before, as now
  return true;
}

// The files by name copied from `e` as add_names makes them, when every
// FNAME is as it was; false when not.
bool copy_names(const earlier& e, const image& ff, std::string& out) {
  const std::string& ix = *e.ix;
  uint64_t at = get_u64(ix, IX_OFF_NAMES);
  uint64_t n = uint64_t{ff.records} + get_u32(ix, IX_OFF_IRREGULAR);
  if (!e.same_field(3, ff, "FNAME") || !e.has(at, 4 * n)) {
    return false;
  }
  out.replace(IX_OFF_LENGTHS, IX_FNAME_LENGTHS / 8, ix, IX_OFF_LENGTHS,
              IX_FNAME_LENGTHS / 8);
  set_u64(out, IX_OFF_NAMES, out.size());
  set_u32(out, IX_OFF_IRREGULAR, get_u32(ix, IX_OFF_IRREGULAR));
  out.append(ix, at, 4 * n);
  return true;
}

}  // namespace

std::string index_image(const std::string& fs, const std::string& fd,
                        const std::string& fe, const std::string& ff,
                        int64_t mtime, const index_before* before) {
  image t[IX_TABLES];
  if (!t[0].open(fs) || !t[1].open(fd) || !t[2].open(fe) || !t[3].open(ff)) {
    return "";
  }
  earlier e;
  if (before == nullptr || !e.open(*before)) {
    e.ix = nullptr;  // nothing is taken from it
  }
  for (size_t i = 0; i < IX_TABLES && e.ix != nullptr; ++i) {
    e.same[i] = e.same_records(i, t[i]);
  }
  std::string out(IX_MAGIC, IX_MAGIC_SIZE);
  put_u64(out, 0);  // the size, once known
  for (const image& i : t) {
    put_seal(out, i, mtime);
  }
  bool sorted = e.same_field(0, t[0], "NAME")
                    ? (get_u32(*e.ix, IX_OFF_FLAGS) & IX_FS_SORTED) != 0
                    : names_in_order(t[0]);
  put_u32(out, sorted ? IX_FS_SORTED : 0);
  put_u32(out, 0);  // the groupings, once counted
  put_u64(out, 0);  // the files by name, once placed
  put_u32(out, 0);
  put_u32(out, 0);
  out.append(IX_FNAME_LENGTHS / 8, '\0');
  // Room for every grouping's entry, whether made or not; the bodies go
  // after them, straight into the image (at offset 0 of itself).
  std::string head;
  size_t heads = std::size(GROUPINGS) * IX_GROUPING_SIZE;
  out.reserve(e.ix != nullptr ? e.ix->size() : out.size() + heads);
  out.append(heads, '\0');
  uint32_t count = 0;
  for (const grouping& g : GROUPINGS) {
    bool made = false;
    if (!copy_grouping(e, t[g.table], g, head, out, 0, &made)) {
      made = add_grouping(t[g.table], g, head, out, 0);
    }
    count += made ? 1 : 0;
  }
  set_u32(out, IX_OFF_GROUPINGS, count);
  out.replace(IX_HEADER_SIZE, head.size(), head);
  if (e.ix == nullptr || !copy_names(e, t[3], out)) {
    add_names(t[3], out, IX_OFF_LENGTHS, IX_OFF_NAMES, IX_OFF_IRREGULAR);
  }
  set_u64(out, IX_OFF_SIZE, out.size());
  return out;
}

std::string fs_name_list(const std::string& fs) {
  image t;
  size_t offset = 0, width = 0;
  if (!t.open(fs) || !t.field("NAME", &offset, &width)) {
    return "";
  }
  std::vector<std::string_view> names;
  for (uint32_t n = 1; n <= t.records; ++n) {
    names.push_back(t.text(n, offset, width));
  }
  if (!std::is_sorted(names.begin(), names.end())) {
    std::sort(names.begin(), names.end());
  }
  names.erase(std::unique(names.begin(), names.end()), names.end());
  std::string out;
  for (std::string_view name : names) {
    out += name;
    out += '\n';
  }
  return out;
}

std::string refs_index(const std::vector<std::string>& lists) {
  std::string head =
      std::string(REFS_INDEX_HEAD) + std::to_string(lists.size()) + "\n";
  set_index_writer out(head.c_str());
  // The next name of each list, smallest first, then by part.
  using cursor = std::pair<std::string_view, uint32_t>;
  std::priority_queue<cursor, std::vector<cursor>, std::greater<cursor>> next;
  std::vector<size_t> at(lists.size(), 0);
  auto push = [&](uint32_t k) {
    const std::string& l = lists[k];
    size_t end = l.find('\n', at[k]);
    if (end != std::string::npos) {
      next.push({std::string_view(l).substr(at[k], end - at[k]), k});
      at[k] = end + 1;
    }
  };
  for (uint32_t k = 0; k < lists.size(); ++k) {
    push(k);
  }
  while (!next.empty()) {
    auto [name, k] = next.top();
    next.pop();
    out.add(name, k + 1);
    push(k);
  }
  return out.finish();
}
