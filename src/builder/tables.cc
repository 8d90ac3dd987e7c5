// builder/tables.cc: items, definitions and references of a scanned tree,
// the limits of the record links, and the table images.
#include "builder/tables.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "builder/tokens.h"
#include "table/dbf_writer.h"

namespace molkdb {

namespace {

constexpr uint32_t NONE = UINT32_MAX;
// A table's header is 32 bytes per column and 34 more (dbf_writer.h).
constexpr size_t DBF_DESCRIPTOR_BYTES = 32;
constexpr size_t DBF_HEADER_EXTRA = 34;

struct item {
  uint32_t tag;       // the defining tag
  uint32_t fd = 0;    // FD record number
  uint32_t fs = 0;    // FS record number
  uint32_t refs = 0;  // FE records that name it
};

// Work state of one build.
struct builder {
  const tree_scan& scan;
  const build_options& opt;
  xref_tables* out;
  std::string* error;
  std::vector<item> items;
  std::vector<bool> usable_tag;
  std::vector<std::vector<uint32_t>> body_items_of_file;  // by line
  std::vector<uint32_t> items_of_file;                    // counts
  std::vector<uint32_t> enclosing;  // per use: item or NONE
  uint32_t admitted = 0;            // files kept
};

std::string plural(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// A limit was passed `count` times: an error, or with keep_first a note.
bool over_limit(builder& b, size_t count, const std::string& what,
                const std::string& first) {
  if (count == 0) {
    return true;
  }
  if (!b.opt.keep_first) {
    *b.error = first + " (use -k to leave such entries out and keep the rest)";
    return false;
  }
  b.out->left_out.push_back(what);
  return true;
}

std::string tag_place(const builder& b, const tag_site& t) {
  return b.scan.names[t.name] + " in " + b.scan.files[t.file].host_path + ":" +
         std::to_string(t.line);
}

bool check_tags(builder& b) {
  size_t long_names = 0, high_lines = 0;
  std::string first_long, first_high;
  b.usable_tag.assign(b.scan.tags.size(), false);
  for (size_t i = 0; i < b.scan.tags.size(); ++i) {
    const tag_site& t = b.scan.tags[i];
    if (b.scan.names[t.name].size() > ITEM_NAME_MAX) {
      if (long_names++ == 0) {
        first_long = tag_place(b, t);
      }
    } else if (t.line > LINE_MAX_STORED) {
      if (high_lines++ == 0) {
        first_high = tag_place(b, t);
      }
    } else {
      b.usable_tag[i] = true;
    }
  }
  return over_limit(b, long_names,
                    plural(long_names, "definition", "definitions") +
                        " left out: names longer than 80 characters",
                    "the name of " + first_long +
                        " is longer than 80 characters, the most an item name "
                        "can have") &&
         over_limit(
             b, high_lines,
             plural(high_lines, "definition", "definitions") +
                 " left out: lines above 99,999",
             first_high +
                 " lies beyond line 99,999, the highest line a table holds");
}

// One item per usable definition with a body; with `prototypes`, one more
// for each name that has only prototypes, at its first one.
void make_items(builder& b) {
  std::vector<bool> has_body(b.scan.names.size(), false);
  for (size_t i = 0; i < b.scan.tags.size(); ++i) {
    if (b.usable_tag[i] && b.scan.tags[i].body) {
      has_body[b.scan.tags[i].name] = true;
      b.items.push_back({static_cast<uint32_t>(i)});
    }
  }
  if (b.opt.prototypes) {
    std::vector<bool> declared(b.scan.names.size(), false);
    for (size_t i = 0; i < b.scan.tags.size(); ++i) {
      const tag_site& t = b.scan.tags[i];
      if (b.usable_tag[i] && !t.body && !has_body[t.name] &&
          !declared[t.name]) {
        declared[t.name] = true;
        b.items.push_back({static_cast<uint32_t>(i)});
      }
    }
  }
  std::stable_sort(
      b.items.begin(), b.items.end(), [&](const item& x, const item& y) {
        const tag_site& a = b.scan.tags[x.tag];
        const tag_site& c = b.scan.tags[y.tag];
        return a.file != c.file ? a.file < c.file : a.line < c.line;
      });
  b.body_items_of_file.assign(b.scan.files.size(), {});
  b.items_of_file.assign(b.scan.files.size(), 0);
  for (uint32_t i = 0; i < b.items.size(); ++i) {
    const tag_site& t = b.scan.tags[b.items[i].tag];
    ++b.items_of_file[t.file];
    if (t.body) {
      b.body_items_of_file[t.file].push_back(i);
    }
  }
}

// The function whose lines hold the use, or NONE.
uint32_t enclosing_item(const builder& b, const name_use& u) {
  const std::vector<uint32_t>& v = b.body_items_of_file[u.file];
  auto it = std::upper_bound(v.begin(), v.end(), u.line,
                             [&](uint32_t line, uint32_t i) {
                               return line < b.scan.tags[b.items[i].tag].line;
                             });
  while (it != v.begin()) {
    --it;
    if (b.scan.tags[b.items[*it].tag].end >= u.line) {
      return *it;
    }
  }
  return NONE;
}

// Keeps the files in order while the FS, FD and FF links stay within
// LINK_MAX, counting a pseudo definition for each file with a use outside
// its functions.
bool admit_files(builder& b) {
  std::vector<bool> outside(b.scan.files.size(), false);
  b.enclosing.resize(b.scan.uses.size());
  for (size_t i = 0; i < b.scan.uses.size(); ++i) {
    b.enclosing[i] = enclosing_item(b, b.scan.uses[i]);
    outside[b.scan.uses[i].file] =
        outside[b.scan.uses[i].file] || b.enclosing[i] == NONE;
  }
  uint64_t fs = 0, fd = 0;
  for (uint32_t f = 0; f < b.scan.files.size(); ++f) {
    fs += b.items_of_file[f];
    fd += b.items_of_file[f] + (outside[f] ? 1 : 0);
    const char* table =
        f + 1 > LINK_MAX ? "files (FF records)"
        : fs > LINK_MAX  ? "items (FS records)"
        : fd > LINK_MAX  ? "definitions (FD records, one per function and one "
                           "per file with uses outside functions)"
                         : nullptr;
    if (table != nullptr) {
      size_t cut = b.scan.files.size() - f;
      if (!over_limit(b, cut,
                      plural(cut, "file", "files") + " left out, from " +
                          b.scan.files[f].host_path + " on: more than 99,999 " +
                          table,
                      std::string("the tree has more than 99,999 ") + table +
                          ", the most a 5-digit record link can reach")) {
        return false;
      }
      break;
    }
    b.admitted = f + 1;
  }
  return true;
}

struct resolved_use {
  uint32_t use;
  uint32_t target;  // item
};

// A tag site of a file: how many tags of `name` it has at `line`.
struct site_count {
  uint32_t line, name, count;
};

constexpr size_t PLACES = 3;  // PLACE_CODE, PLACE_MEMBER, PLACE_MACRO

// True when a use in `place` can name the item that `t` defines.
bool can_name(const tag_site& t, size_t place) {
  return place == PLACE_MEMBER  ? t.member
         : place == PLACE_MACRO ? t.macro
                                : true;
}

// One file's tag sites by line and name, and per use place its items by
// name (the first of each name that a use there can name), kept apart per
// file so that a lookup stays in a few neighbouring bytes.
struct file_lookup {
  std::vector<site_count> sites;
  std::vector<std::pair<uint32_t, uint32_t>> local[PLACES];  // name, item
};

std::vector<file_lookup> file_lookups(const builder& b) {
  std::vector<file_lookup> files(b.admitted);
  for (const tag_site& t : b.scan.tags) {
    if (t.file < b.admitted) {
      files[t.file].sites.push_back({t.line, t.name, 1});
    }
  }
  for (uint32_t i = 0; i < b.items.size(); ++i) {
    const tag_site& t = b.scan.tags[b.items[i].tag];
    for (size_t p = 0; p < PLACES && t.file < b.admitted; ++p) {
      if (can_name(t, p)) {
        files[t.file].local[p].push_back({t.name, i});
      }
    }
  }
  for (file_lookup& f : files) {
    std::sort(f.sites.begin(), f.sites.end(),
              [](const site_count& x, const site_count& y) {
                return x.line != y.line ? x.line < y.line : x.name < y.name;
              });
    size_t kept = 0;
    for (const site_count& c : f.sites) {
      if (kept > 0 && f.sites[kept - 1].line == c.line &&
          f.sites[kept - 1].name == c.name) {
        ++f.sites[kept - 1].count;
      } else {
        f.sites[kept++] = c;
      }
    }
    f.sites.resize(kept);
    for (auto& local : f.local) {
      std::sort(local.begin(), local.end());  // the first item first
      local.erase(std::unique(local.begin(), local.end(),
                              [](const auto& x, const auto& y) {
                                return x.first == y.first;
                              }),
                  local.end());
    }
  }
  return files;
}

// The site of `u` in its file, or null.
site_count* site_of(std::vector<file_lookup>& files, const name_use& u) {
  std::vector<site_count>& v = files[u.file].sites;
  auto it = std::lower_bound(
      v.begin(), v.end(), u, [](const site_count& c, const name_use& x) {
        return c.line != x.line ? c.line < x.line : c.name < x.name;
      });
  return it != v.end() && it->line == u.line && it->name == u.name ? &*it
                                                                   : nullptr;
}

// The item of `name` defined in `file` that a use in `place` can name, or
// NONE.
uint32_t local_item(const std::vector<file_lookup>& files, uint32_t file,
                    size_t place, uint32_t name) {
  const auto& v = files[file].local[place];
  auto it = std::lower_bound(v.begin(), v.end(), name,
                             [](const std::pair<uint32_t, uint32_t>& p,
                                uint32_t n) { return p.first < n; });
  return it != v.end() && it->first == name ? it->second : NONE;
}

// The item that each use names: one defined in the same file, else the
// first that every file sees, of those that its place can name.
// Definition and prototype sites are no uses.
bool resolve_uses(builder& b, std::vector<resolved_use>* refs) {
  std::vector<file_lookup> files = file_lookups(b);
  std::vector<uint32_t> global[PLACES];
  for (std::vector<uint32_t>& g : global) {
    g.assign(b.scan.names.size(), NONE);
  }
  for (uint32_t i = 0; i < b.items.size(); ++i) {
    const tag_site& t = b.scan.tags[b.items[i].tag];
    for (size_t p = 0; p < PLACES && t.file < b.admitted; ++p) {
      if (can_name(t, p) && (!t.file_local || !t.body) &&
          global[p][t.name] == NONE) {
        global[p][t.name] = i;
      }
    }
  }
  size_t high_lines = 0;
  std::string first_high;
  for (uint32_t i = 0; i < b.scan.uses.size(); ++i) {
    const name_use& u = b.scan.uses[i];
    if (u.file >= b.admitted) {
      break;
    }
    site_count* site = site_of(files, u);
    if (site != nullptr && site->count > 0) {
      --site->count;
      continue;
    }
    size_t p = u.place < PLACES ? u.place : size_t{PLACE_CODE};
    uint32_t target = local_item(files, u.file, p, u.name);
    target = target != NONE ? target : global[p][u.name];
    if (target == NONE) {
      continue;
    }
    if (u.line > LINE_MAX_STORED) {
      if (high_lines++ == 0) {
        first_high =
            b.scan.files[u.file].host_path + ":" + std::to_string(u.line);
      }
      continue;
    }
    refs->push_back({i, target});
  }
  return over_limit(
      b, high_lines,
      plural(high_lines, "reference", "references") +
          " left out: lines above 99,999",
      "a reference at " + first_high +
          " lies beyond line 99,999, the highest line a table holds");
}

std::string upper(const std::string& s) {
  std::string u = s;
  for (char& c : u) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return u;
}

uint32_t capped(uint32_t n) { return n > LINK_MAX ? LINK_MAX : n; }

void make_rows(builder& b, const std::vector<resolved_use>& refs) {
  std::vector<bool> pseudo_used(b.admitted, false);
  for (const resolved_use& r : refs) {
    if (b.enclosing[r.use] == NONE) {
      pseudo_used[b.scan.uses[r.use].file] = true;
    }
  }
  // FD and FF: per file its definitions by line, then its pseudo entry.
  std::vector<uint32_t> pseudo_fd(b.admitted, 0);
  size_t next_item = 0;
  for (uint32_t f = 0; f < b.admitted; ++f) {
    for (; next_item < b.items.size() &&
           b.scan.tags[b.items[next_item].tag].file == f;
         ++next_item) {
      const tag_site& t = b.scan.tags[b.items[next_item].tag];
      b.out->fd.push_back(
          {f + 1, t.line, t.body ? STATUS_BODY : STATUS_DECLARED});
      b.items[next_item].fd = static_cast<uint32_t>(b.out->fd.size());
    }
    if (pseudo_used[f]) {
      b.out->fd.push_back({f + 1, 0, 0});
      pseudo_fd[f] = static_cast<uint32_t>(b.out->fd.size());
    }
    b.out->ff.push_back({b.scan.files[f], capped(b.items_of_file[f]), 0});
  }
  // FS: the items by NAME, then by definition.
  std::vector<uint32_t> order;
  for (uint32_t i = 0; i < next_item; ++i) {
    order.push_back(i);
  }
  std::vector<std::string> key(next_item);
  for (uint32_t i = 0; i < next_item; ++i) {
    key[i] = upper(b.scan.names[b.scan.tags[b.items[i].tag].name]);
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](uint32_t x, uint32_t y) { return key[x] < key[y]; });
  for (uint32_t i : order) {
    b.items[i].fs = static_cast<uint32_t>(b.out->fs.size() + 1);
    const tag_site& t = b.scan.tags[b.items[i].tag];
    b.out->fs.push_back(
        {key[i], b.items[i].fd, t.body ? STATUS_BODY : STATUS_DECLARED, 0});
  }
  // FE: the references in file and text order.
  for (const resolved_use& r : refs) {
    const name_use& u = b.scan.uses[r.use];
    uint32_t enc = b.enclosing[r.use];
    uint32_t id_d = enc == NONE ? pseudo_fd[u.file] : b.items[enc].fd;
    item& target = b.items[r.target];
    b.out->fe.push_back({id_d, target.fs, u.line});
    ++target.refs;
    ++b.out->ff[u.file].mcnt;
  }
  for (const item& it : b.items) {
    if (it.fs != 0) {
      b.out->fs[it.fs - 1].mcnt = capped(it.refs);
    }
  }
  for (ff_row& r : b.out->ff) {
    r.mcnt = capped(r.mcnt);
  }
}

const std::vector<dbf_column> FS_COLUMNS = dbf_columns_of(FS_LAYOUT);
const std::vector<dbf_column> FD_COLUMNS = dbf_columns_of(FD_LAYOUT);
const std::vector<dbf_column> FE_COLUMNS = dbf_columns_of(FE_LAYOUT);
const std::vector<dbf_column> FF_COLUMNS = dbf_columns_of(FF_LAYOUT);

// Appends one record to a table image, each field padded to its column as
// dbf_append_row pads it (numbers to the right, text to the left, both cut
// to the column), without a string per field: a tree gives millions.
class record_out {
 public:
  record_out(std::string& out, const std::vector<dbf_column>& columns)
      : out_(out), columns_(columns) {
    out_ += ' ';  // not deleted
  }
  record_out& text(std::string_view s) {
    const dbf_column& c = columns_[next_++];
    size_t n = s.size() < c.length ? s.size() : c.length;
    if (c.type == 'N') {
      out_.append(c.length - n, ' ');
    }
    out_.append(s.data(), n);
    if (c.type != 'N') {
      out_.append(c.length - n, ' ');
    }
    return *this;
  }
  record_out& num(int64_t v) {
    char digits[24];
    char* end = std::to_chars(digits, digits + sizeof digits, v).ptr;
    return text(std::string_view(digits, static_cast<size_t>(end - digits)));
  }

 private:
  std::string& out_;
  const std::vector<dbf_column>& columns_;
  size_t next_ = 0;
};

template <typename Row, typename Fill>
std::string image(const std::vector<dbf_column>& columns,
                  const std::vector<Row>& rows, Fill fill) {
  std::string out;
  // Reserved whole: a table grown by doubling would take twice its size.
  size_t record = 1;
  for (const dbf_column& c : columns) {
    record += c.length;
  }
  out.reserve(DBF_DESCRIPTOR_BYTES * columns.size() + DBF_HEADER_EXTRA +
              record * rows.size() + 1);
  dbf_begin(out, columns, static_cast<uint32_t>(rows.size()));
  for (const Row& row : rows) {
    record_out r(out, columns);
    fill(row, r);
  }
  dbf_end(out);
  return out;
}

}  // namespace

bool build_xref(const tree_scan& scan, const build_options& opt,
                xref_tables* out, std::string* error) {
  builder b{scan, opt, out, error, {}, {}, {}, {}, {}, 0};
  std::vector<resolved_use> refs;
  if (!check_tags(b)) {
    return false;
  }
  make_items(b);
  if (!admit_files(b) || !resolve_uses(b, &refs)) {
    return false;
  }
  make_rows(b, refs);
  return true;
}

uint32_t kept_files(const tree_scan& scan, const build_options& opt) {
  build_options keep = opt;
  keep.keep_first = true;
  xref_tables notes;
  std::string error;
  builder b{scan, keep, &notes, &error, {}, {}, {}, {}, {}, 0};
  check_tags(b);
  make_items(b);
  admit_files(b);
  return b.admitted;
}

std::string table_image(const xref_tables& t, size_t table) {
  switch (table) {
    case TABLE_FS:
      return image(FS_COLUMNS, t.fs, [](const fs_row& r, record_out& o) {
        o.text(r.name).num(r.id_d).num(r.status).num(r.mcnt);
      });
    case TABLE_FD:
      return image(FD_COLUMNS, t.fd, [](const fd_row& r, record_out& o) {
        o.num(r.id_src).num(r.line).num(r.status);
      });
    case TABLE_FE:
      return image(FE_COLUMNS, t.fe, [](const fe_row& r, record_out& o) {
        o.text("E").num(r.id_d).num(r.id_s).num(r.line);
      });
    default:
      return image(FF_COLUMNS, t.ff, [](const ff_row& r, record_out& o) {
        const source_file& f = r.file;
        o.text(f.dos.fname)
            .text(f.dos.path)
            .text(f.dos.drive)
            .num(f.ftime)
            .num(f.size)
            .num(0)
            .num(capped(f.lines))
            .num(r.cnt)
            .num(r.mcnt)
            .num(0);
      });
  }
}

std::vector<std::string> table_images(const xref_tables& t) {
  return {table_image(t, TABLE_FS), table_image(t, TABLE_FD),
          table_image(t, TABLE_FE), table_image(t, TABLE_FF)};
}

}  // namespace molkdb
