// xref/index_image.cc: the index file's image (xref/side_index.h) from the
// tables' images: each table's seal, FS's NAME order, the groupings of
// the numeric links, the files by name and the reference rows. Values are read
// from the images exactly as molk reads them from the files.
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
// `body` (which follows the head at `body_at`), into `values` the field's
// value in each record and into `order` the record at each position;
// nothing for a field the image lacks (no values either) or values spread
// too wide.
bool add_grouping(const image& t, const grouping& g, std::string& head,
                  std::string& body, size_t body_at,
                  std::vector<int32_t>& values, std::vector<uint32_t>& order) {
  size_t offset = 0, width = 0;
  if (!t.field(g.field, &offset, &width)) {
    return false;
  }
  size_t w = width < 4 ? width : 4;
  values.resize(t.records);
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
  order.resize(t.records);
  std::vector<uint32_t> next(starts.begin(), starts.end());
  for (uint32_t n = 1; n <= t.records; ++n) {
    order[next[static_cast<size_t>(int64_t{values[n - 1]} - low)]++] = n;
  }
  if (!in_order) {
    put_u32s(body, order);
  }
  return true;
}

// A numeric field of record `n` as molk reads it; 0 without the field.
struct number_field {
  size_t offset = 0, width = 0;
  bool has = false;
  number_field(const image& t, const char* name) {
    has = t.field(name, &offset, &width);
  }
  int32_t of(const image& t, uint32_t n) const {
    return has ? dbf_number_in_place(t.record(n) + offset, width,
                                     width < 4 ? width : 4)
               : 0;
  }
};

// The values of the linked fields that the rows follow, as the groupings
// read them (empty for a field the table lacks, whose values count as 0).
struct link_values {
  const std::vector<int32_t>& fs_id_d;
  const std::vector<int32_t>& fd_id_src;
  const std::vector<int32_t>& fe_id_d;
};

int32_t value_at(const std::vector<int32_t>& values, uint32_t n) {
  return n >= 1 && n <= values.size() ? values[n - 1] : 0;
}

// The reference rows, one per FE record in the order of its ID_S
// grouping (`order`), at the end of `out`: what the list of an item's
// references and callers needs of each, read from the images as molk
// reads the tables. Nothing when FE lacks a field of them.
void add_rows(const image t[IX_TABLES], const link_values& links,
              const std::vector<uint32_t>& order, std::string& out,
              std::vector<char>& callers) {
  const image &fs = t[0], &fd = t[1], &fe = t[2], &ff = t[3];
  size_t type_at = 0, type_width = 0;
  number_field line(fe, "LINE");
  if (!fe.field("TYPE", &type_at, &type_width) ||
      links.fe_id_d.size() != fe.records || !line.has ||
      order.size() != fe.records) {
    return;
  }
  // The first FS record of each definition.
  std::vector<uint32_t> first(size_t{fd.records} + 1, 0);
  for (uint32_t n = fs.records; n >= 1; --n) {
    int32_t d = value_at(links.fs_id_d, n);
    if (d >= 1 && static_cast<uint32_t>(d) <= fd.records) {
      first[static_cast<size_t>(d)] = n;
    }
  }
  // Each FE record's row, made in record order (the table read straight
  // through) and written at its place in the order of the grouping.
  std::vector<uint32_t> place(fe.records);
  for (uint32_t i = 0; i < fe.records; ++i) {
    place[order[i] - 1] = i;
  }
  set_u64(out, IX_OFF_ROWS, out.size());
  size_t rows_at = out.size();
  out.resize(rows_at + order.size() * IX_ROW_SIZE);
  callers.assign(size_t{fs.records} + 1, 0);
  for (uint32_t e = 1; e <= fe.records; ++e) {
    int32_t d = links.fe_id_d[e - 1];
    bool linked = d >= 1 && static_cast<uint32_t>(d) <= fd.records;
    int32_t src =
        linked ? value_at(links.fd_id_src, static_cast<uint32_t>(d)) : 0;
    const uint8_t* type = fe.record(e) + type_at;
    bool listed = type_width > 0 && type[0] == 'E' && src >= 1 &&
                  static_cast<uint32_t>(src) <= ff.records;
    uint32_t caller = linked ? first[static_cast<size_t>(d)] : 0;
    callers[caller] = 1;
    size_t at = rows_at + size_t{place[e - 1]} * IX_ROW_SIZE;
    set_u32(out, at, caller);
    set_u32(out, at + 4, listed ? static_cast<uint32_t>(src) : 0);
    set_u32(out, at + 8, static_cast<uint32_t>(line.of(fe, e)));
  }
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

// The callers' names: the NAME of each FS record that `callers` marks,
// where each begins in the text after the positions.
void add_caller_names(const image& fs, const std::vector<char>& callers,
                      std::string& out) {
  size_t offset = 0, width = 0;
  if (!fs.field("NAME", &offset, &width) || callers.size() != fs.records + 1u) {
    return;
  }
  std::string text;
  set_u64(out, IX_OFF_CALLERS, out.size());
  size_t at = out.size();
  out.resize(at + (size_t{fs.records} + 1) * 4);
  set_u32(out, at, 0);
  for (uint32_t n = 1; n <= fs.records; ++n) {
    if (callers[n] != 0) {
      text += fs.text(n, offset, width);
    }
    set_u32(out, at + size_t{n} * 4, static_cast<uint32_t>(text.size()));
  }
  out += text;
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
  put_u64(out, 0);  // the reference rows, once placed
  put_u64(out, 0);  // the callers' names, once placed
  std::string head, body;
  uint32_t count = 0;
  size_t body_at = IX_HEADER_SIZE + std::size(GROUPINGS) * IX_GROUPING_SIZE;
  std::vector<uint32_t> order, by_item;
  std::vector<int32_t> values[std::size(GROUPINGS)];
  for (size_t i = 0; i < std::size(GROUPINGS); ++i) {
    const grouping& g = GROUPINGS[i];
    if (add_grouping(t[g.table], g, head, body, body_at, values[i], order)) {
      ++count;
      if (g.table == 2 && strcmp(g.field, "ID_S") == 0) {
        by_item.swap(order);
        values[i] = {};  // the rows follow its order, not its values
      }
    }
  }
  // The body's offsets counted every grouping's entry: pad the head so.
  head.resize(std::size(GROUPINGS) * IX_GROUPING_SIZE, '\0');
  set_u32(out, IX_OFF_GROUPINGS, count);
  out += head;
  out += body;
  if (e.ix == nullptr || !copy_names(e, t[3], out)) {
    add_names(t[3], out, IX_OFF_LENGTHS, IX_OFF_NAMES, IX_OFF_IRREGULAR);
  }
  if (t[2].records == 0 || !by_item.empty()) {
    // The rows, the callers' positions and room for their names.
    out.reserve(out.size() + size_t{t[2].records} * IX_ROW_SIZE +
                size_t{t[0].records} * 24 + 4);
    std::vector<char> callers;
    add_rows(t, {values[0], values[1], values[3]}, by_item, out, callers);
    add_caller_names(t[0], callers, out);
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
