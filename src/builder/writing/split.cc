// builder/writing/split.cc: the files of the whole tables dealt to parts, and
// each part's tables cut from the whole ones with its foreign items.
#include "builder/writing/split.h"

#include <algorithm>
#include <memory>

#include "platform/ascii_case.h"
#include "xref/part_layout.h"
#include "xref/set_file.h"

namespace molkdb {

// Where each file's records lie in the whole tables, which keep them in
// file order: FD and FE by ranges, FS by a list per file.
struct file_index {
  std::vector<uint32_t> fd_start;    // per file, and one past the last
  std::vector<uint32_t> fe_start;    // per file, and one past the last
  std::vector<uint32_t> item_start;  // into items, per file, and one more
  std::vector<uint32_t> items;       // FS records (from 0), file by file
  std::vector<uint32_t> item_file;   // per FS record: its file
};

namespace {

constexpr uint32_t NONE = UINT32_MAX;

uint32_t capped(uint32_t n) { return n > LINK_MAX ? LINK_MAX : n; }

uint32_t file_of_definition(const xref_tables& w, uint32_t id_d) {
  return w.fd[id_d - 1].id_src - 1;
}

file_index index_of(const xref_tables& w) {
  file_index x;
  size_t n = w.ff.size();
  auto starts = [n](std::vector<uint32_t>* start, size_t rows, auto file_of) {
    start->assign(n + 1, static_cast<uint32_t>(rows));
    for (size_t i = rows; i > 0; --i) {
      (*start)[file_of(i - 1)] = static_cast<uint32_t>(i - 1);
    }
    for (size_t f = n; f > 0; --f) {
      (*start)[f - 1] = std::min((*start)[f - 1], (*start)[f]);
    }
  };
  starts(&x.fd_start, w.fd.size(),
         [&](size_t i) { return w.fd[i].id_src - 1; });
  starts(&x.fe_start, w.fe.size(),
         [&](size_t i) { return file_of_definition(w, w.fe[i].id_d); });
  x.item_file.resize(w.fs.size());
  x.item_start.assign(n + 1, 0);
  for (size_t s = 0; s < w.fs.size(); ++s) {
    x.item_file[s] = file_of_definition(w, w.fs[s].id_d);
    ++x.item_start[x.item_file[s] + 1];
  }
  for (size_t f = 0; f < n; ++f) {
    x.item_start[f + 1] += x.item_start[f];
  }
  std::vector<uint32_t> next(x.item_start.begin(), x.item_start.end() - 1);
  x.items.resize(w.fs.size());
  for (size_t s = 0; s < w.fs.size(); ++s) {
    x.items[next[x.item_file[s]]++] = static_cast<uint32_t>(s);
  }
  return x;
}

// The records of the part being filled.
struct part_counts {
  uint64_t files = 0, definitions = 0, items = 0;  // its own
  uint64_t foreign_items = 0, copies = 0;          // of other parts

  // The FD records stay within the record limit too, where
  // `definitions_max` passes it.
  bool within(const part_limits& l, uint32_t definitions_max) const {
    return definitions + foreign_items <=
               std::min(definitions_max, l.records) &&
           items + foreign_items <= l.records && files + copies <= l.records;
  }
};

// Fills parts file by file. foreign_in and copied_in say which part (the
// one being filled, or an earlier one) holds an item as foreign or a file
// as a copy; a file that does not fit is taken back by the log.
struct planner {
  const xref_tables& w;
  const part_limits& limits;
  file_index x;
  std::vector<uint32_t> foreign_in;  // per FS record
  std::vector<uint32_t> copied_in;   // per file
  enum change_kind : uint8_t {
    FOREIGN_SET,
    FOREIGN_CLEARED,
    COPY_SET,
    COPY_CLEARED
  };
  std::vector<std::pair<change_kind, uint32_t>> log;

  // Adds file `f` to part `p`, which holds the files from `first` on;
  // takes it back unless the part's records stay within `definitions_max`
  // and the limits.
  bool add(uint32_t p, uint32_t first, uint32_t f, uint32_t definitions_max,
           part_counts* counts);
  void take_back(uint32_t p);
};

bool planner::add(uint32_t p, uint32_t first, uint32_t f,
                  uint32_t definitions_max, part_counts* counts) {
  part_counts c = *counts;
  log.clear();
  ++c.files;
  if (copied_in[f] == p) {  // its copy gives way to the file
    copied_in[f] = NONE;
    --c.copies;
    log.push_back({COPY_CLEARED, f});
  }
  c.definitions += x.fd_start[f + 1] - x.fd_start[f];
  for (uint32_t i = x.item_start[f]; i < x.item_start[f + 1]; ++i) {
    uint32_t s = x.items[i];
    ++c.items;
    if (foreign_in[s] == p) {  // its item is the part's own now
      foreign_in[s] = NONE;
      --c.foreign_items;
      log.push_back({FOREIGN_CLEARED, s});
    }
  }
  for (uint32_t e = x.fe_start[f]; e < x.fe_start[f + 1]; ++e) {
    uint32_t s = w.fe[e].id_s - 1;
    uint32_t g = x.item_file[s];
    if ((g >= first && g <= f) || foreign_in[s] == p) {
      continue;
    }
    foreign_in[s] = p;
    ++c.foreign_items;
    log.push_back({FOREIGN_SET, s});
    if (copied_in[g] != p) {
      copied_in[g] = p;
      ++c.copies;
      log.push_back({COPY_SET, g});
    }
  }
  if (c.within(limits, definitions_max)) {
    *counts = c;
    return true;
  }
  take_back(p);
  return false;
}

void planner::take_back(uint32_t p) {
  for (size_t i = log.size(); i > 0; --i) {
    auto [kind, n] = log[i - 1];
    switch (kind) {
      case FOREIGN_SET:
        foreign_in[n] = NONE;
        break;
      case FOREIGN_CLEARED:
        foreign_in[n] = p;
        break;
      case COPY_SET:
        copied_in[n] = NONE;
        break;
      case COPY_CLEARED:
        copied_in[n] = p;
        break;
    }
  }
}

}  // namespace

bool surely_parts(const tree_scan& scan, const part_limits& limits) {
  if (scan.files.size() > limits.records) {
    return true;
  }
  // One part of the whole tree holds an FD record per item: one per tag
  // with a body whose name and line the tables can hold, at least.
  uint64_t items = 0;
  for (const tag_site& t : scan.tags) {
    items += t.body && scan.names[t.name].size() <= ITEM_NAME_MAX &&
                     t.line <= LINE_MAX_STORED
                 ? 1
                 : 0;
  }
  // More than the part size goes into one part only when it is one file's.
  return items > limits.records ||
         (items > limits.definitions && scan.files.size() > 1);
}

bool plan_parts(const xref_tables& whole, const part_limits& limits,
                std::vector<part_range>* parts, std::string* error) {
  planner pl{whole, limits, index_of(whole), {}, {}, {}};
  pl.foreign_in.assign(whole.fs.size(), NONE);
  pl.copied_in.assign(whole.ff.size(), NONE);
  parts->clear();
  uint32_t n = static_cast<uint32_t>(whole.ff.size());
  uint32_t p = 0, first = 0;
  part_counts counts;
  auto add = [&](uint32_t f, uint32_t most) {
    return pl.add(p, first, f, most, &counts);
  };
  for (uint32_t f = 0; f < n; ++f) {
    if (add(f, limits.definitions)) {
      continue;
    }
    if (f > first) {
      parts->push_back({first, f});
      ++p;
      first = f;
      counts = {};
      if (add(f, limits.definitions)) {
        continue;
      }
    }
    // A file that passes the part size alone gets a part of its own.
    if (!add(f, limits.records)) {
      *error = "cannot split the tree: " + whole.ff[f].host_path +
               " alone needs more records than one part can hold (99,999 "
               "files, items and definitions, with those of the items it "
               "refers to)";
      return false;
    }
  }
  if (n > 0) {
    parts->push_back({first, n});
  }
  return true;
}

part_cutter::part_cutter(const xref_tables& whole,
                         const std::vector<part_range>& parts,
                         const fs_text_source* text)
    : whole_(whole),
      parts_(parts),
      text_(text),
      x_(std::make_unique<const file_index>(index_of(whole))) {}

part_cutter::~part_cutter() = default;

namespace {

// The place of `v` in `sorted`, which holds it.
uint32_t place_in(const std::vector<uint32_t>& sorted, uint32_t v) {
  return static_cast<uint32_t>(
      std::lower_bound(sorted.begin(), sorted.end(), v) - sorted.begin());
}

}  // namespace

xref_tables part_cutter::cut(size_t k, cut_scratch& work) const {
  const xref_tables& w = whole_;
  const file_index& x = *x_;
  const part_range r = parts_[k];
  auto own_file = [&](uint32_t f) { return f >= r.first && f < r.end; };
  auto part_of_file = [&](uint32_t f) {
    auto it = std::upper_bound(
        parts_.begin(), parts_.end(), f,
        [](uint32_t v, const part_range& pr) { return v < pr.first; });
    return static_cast<uint32_t>(it - parts_.begin());  // from 1
  };
  xref_tables out;
  // The items that the part's references name and other parts define,
  // with the number of those references.
  uint32_t fe_first = x.fe_start[r.first], fe_end = x.fe_start[r.end];
  std::vector<uint32_t>& named = work.named;
  named.clear();
  for (uint32_t e = fe_first; e < fe_end; ++e) {
    uint32_t s = w.fe[e].id_s - 1;
    if (!own_file(x.item_file[s])) {
      named.push_back(s);
    }
  }
  std::sort(named.begin(), named.end());
  std::vector<std::pair<uint32_t, uint32_t>> foreign;  // FS record, refs
  for (size_t i = 0; i < named.size(); ++i) {
    if (i == 0 || named[i] != named[i - 1]) {
      foreign.push_back({named[i], 0});
    }
    ++foreign.back().second;
  }
  std::sort(foreign.begin(), foreign.end(), [&](const auto& a, const auto& b) {
    return w.fs[a.first].id_d < w.fs[b.first].id_d;
  });
  // FF: the part's files, then the copies in file order.
  out.ff.reserve(r.end - r.first);
  for (uint32_t f = r.first; f < r.end; ++f) {
    out.ff.push_back(w.ff[f]);
  }
  std::vector<uint32_t> copied;
  for (const auto& [s, refs] : foreign) {
    copied.push_back(x.item_file[s]);
  }
  std::sort(copied.begin(), copied.end());
  copied.erase(std::unique(copied.begin(), copied.end()), copied.end());
  const uint32_t copies_from = static_cast<uint32_t>(out.ff.size()) + 1;
  for (uint32_t g : copied) {
    ff_row copy = w.ff[g];
    copy.flag = copy_flag(part_of_file(g));
    out.ff.push_back(copy);
  }
  // FD: the part's definitions, then one per foreign item.
  uint32_t fd_first = x.fd_start[r.first], fd_end = x.fd_start[r.end];
  out.fd.reserve(fd_end - fd_first + foreign.size());
  for (uint32_t d = fd_first; d < fd_end; ++d) {
    fd_row row = w.fd[d];
    row.id_src -= r.first;
    out.fd.push_back(row);
  }
  std::vector<std::pair<uint32_t, uint32_t>>& foreign_fd = work.foreign_fd;
  foreign_fd.clear();
  for (const auto& [s, refs] : foreign) {
    const fd_row& def = w.fd[w.fs[s].id_d - 1];
    out.fd.push_back(
        {copies_from + place_in(copied, x.item_file[s]), def.line, def.status});
    foreign_fd.push_back({s, static_cast<uint32_t>(out.fd.size())});
  }
  std::sort(foreign_fd.begin(), foreign_fd.end());
  // FS: the part's items and its foreign ones in the order of the whole
  // table.
  std::vector<uint32_t> items(x.items.begin() + x.item_start[r.first],
                              x.items.begin() + x.item_start[r.end]);
  for (const auto& [s, refs] : foreign) {
    items.push_back(s);
  }
  std::sort(items.begin(), items.end());
  out.fs.reserve(items.size());
  size_t next_named = 0;  // in `named`, by FS record
  for (uint32_t s : items) {
    fs_row row = w.fs[s];
    if (own_file(x.item_file[s])) {
      row.id_d -= fd_first;
    } else {
      auto fd = std::lower_bound(foreign_fd.begin(), foreign_fd.end(),
                                 std::pair<uint32_t, uint32_t>{s, 0});
      row.id_d = fd->second;
      row.status = FOREIGN_ITEM_STATUS;
      while (named[next_named] < s) {
        ++next_named;
      }
      uint32_t refs = 0;
      for (; next_named < named.size() && named[next_named] == s;
           ++next_named) {
        ++refs;
      }
      row.mcnt = capped(refs);
    }
    if (text_ != nullptr) {
      const tag_site& t = text_->scan.tags[text_->fs_tags[s]];
      const std::string& name = text_->scan.names[t.name];
      row.name = ascii_upper(name);
      out.fs.push_back(std::move(row));
      out.spelled.push_back(name);
      out.kinds.emplace_back(t.kind);
      out.roles.push_back(t.role);
      continue;
    }
    out.fs.push_back(std::move(row));
    if (s < w.spelled.size()) {
      out.spelled.push_back(w.spelled[s]);
    }
    if (s < w.kinds.size()) {
      out.kinds.push_back(w.kinds[s]);
    }
    if (s < w.roles.size()) {
      out.roles.push_back(w.roles[s]);
    }
  }
  // FE: the references of the part's files, with their call marks.
  out.fe.reserve(fe_end - fe_first);
  for (uint32_t e = fe_first; e < fe_end; ++e) {
    const fe_row& ref = w.fe[e];
    out.fe.push_back(
        {ref.id_d - fd_first, place_in(items, ref.id_s - 1) + 1, ref.line});
  }
  if (fe_end <= w.calls.size()) {
    out.calls.assign(w.calls.begin() + fe_first, w.calls.begin() + fe_end);
  }
  named.clear();
  foreign_fd.clear();
  return out;
}

std::string names_index(const xref_tables& whole,
                        const std::vector<part_range>& parts,
                        const fs_text_source* text) {
  set_index_writer out(NAMES_INDEX_HEAD);
  out.reserve(whole.fs.size() * 24);
  std::vector<uint32_t> part_of_file(whole.ff.size());
  for (uint32_t k = 0; k < parts.size(); ++k) {
    for (uint32_t f = parts[k].first; f < parts[k].end; ++f) {
      part_of_file[f] = k + 1;
    }
  }
  // The items of one name are neighbours, in definition order, so their
  // parts rise.
  for (size_t s = 0; s < whole.fs.size(); ++s) {
    const fs_row& row = whole.fs[s];
    uint32_t part = part_of_file[file_of_definition(whole, row.id_d)];
    if (text != nullptr) {
      const tag_site& t = text->scan.tags[text->fs_tags[s]];
      out.add(ascii_upper(text->scan.names[t.name]), part);
    } else {
      out.add(row.name, part);
    }
  }
  return out.finish();
}

std::string files_index(const xref_tables& whole,
                        const std::vector<part_range>& parts) {
  std::vector<std::pair<std::string, uint32_t>> names;  // FNAME, part
  for (uint32_t k = 0; k < parts.size(); ++k) {
    for (uint32_t f = parts[k].first; f < parts[k].end; ++f) {
      std::string name = ascii_upper(whole.ff[f].fname);
      names.push_back({std::move(name), k + 1});
    }
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  set_index_writer out(FILES_INDEX_HEAD);
  for (const auto& [name, part] : names) {
    out.add(name, part);
  }
  return out.finish();
}

}  // namespace molkdb
