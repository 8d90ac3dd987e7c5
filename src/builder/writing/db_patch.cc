// builder/writing/db_patch.cc: the last build's table images patched where
// the files read again differ, record by record; the records are read as
// the dBASE writer (table/dbf_writer.h) wrote them.
#include "builder/writing/db_patch.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <unordered_map>

#include "builder/jobs.h"
#include "table/dbf_writer.h"
#include "xref/call_marks.h"
#include "xref/db_set.h"
#include "xref/spellings.h"

namespace molkdb {

namespace {

constexpr size_t DBF_OFF_COUNT = 4;  // u32 LE record count
constexpr size_t DBF_OFF_DATE = 1;   // YY MM DD of the last update
constexpr size_t DBF_DATE_SIZE = 3;
constexpr size_t DBF_FIXED_HEADER = 32;
constexpr char DBF_END = 0x1A;
constexpr uint32_t BAD_NUMBER = UINT32_MAX;

const schema_field* const LAYOUTS[PATCH_TABLES] = {
    FS_LAYOUT, FD_LAYOUT, FE_LAYOUT, FF_LAYOUT, FN_LAYOUT, FC_LAYOUT};

// Fields, by their place in the layouts.
constexpr size_t FS_ID_D = 1, FS_MCNT = 3;
constexpr size_t FD_ID_SRC = 0, FD_LINE = 1, FD_STATUS = 2;
constexpr size_t FE_ID_D = 1, FE_ID_S = 2;

// A table image seen as its records.
struct table_view {
  const std::string* bytes = nullptr;
  std::vector<dbf_column> columns;
  std::vector<size_t> at;  // where each field begins in a record
  std::string header;      // as the writer makes it for `count` records
  size_t length = 0;       // of a record
  uint32_t count = 0;

  const char* record(uint32_t n) const {  // from 0
    return bytes->data() + header.size() + length * n;
  }
  // A field of N type: a number aligned right, blanks before it.
  uint32_t num(uint32_t n, size_t field) const {
    const char* p = record(n) + at[field];
    const char* end = p + columns[field].length;
    while (p < end && *p == ' ') {
      ++p;
    }
    uint32_t v = 0;
    auto [stop, ec] = std::from_chars(p, end, v);
    return ec == std::errc() && stop == end ? v : BAD_NUMBER;
  }
};

uint32_t get_u32(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (size_t i = 4; i > 0; --i) {
    v = v << 8 | static_cast<unsigned char>(b[at + i - 1]);
  }
  return v;
}

// The records of `bytes` when it is a table of `layout` as the writer
// makes one (its header, the date aside, and its size).
bool view_of(const std::string& bytes, const schema_field* layout,
             table_view* v) {
  if (bytes.size() < DBF_FIXED_HEADER) {
    return false;
  }
  v->bytes = &bytes;
  v->columns = dbf_columns_of(layout);
  v->count = get_u32(bytes, DBF_OFF_COUNT);
  dbf_begin(v->header, v->columns, v->count);
  v->length = 1;  // the deletion flag
  for (const dbf_column& c : v->columns) {
    v->at.push_back(v->length);
    v->length += c.length;
  }
  const std::string& h = v->header;
  return bytes.size() == h.size() + v->length * v->count + 1 &&
         bytes.back() == DBF_END &&
         bytes.compare(0, DBF_OFF_DATE, h, 0, DBF_OFF_DATE) == 0 &&
         bytes.compare(
             DBF_OFF_DATE + DBF_DATE_SIZE, h.size() - DBF_DATE_SIZE - 1, h,
             DBF_OFF_DATE + DBF_DATE_SIZE, h.size() - DBF_DATE_SIZE - 1) == 0;
}

// `v` into the N field of `width` bytes at `p`, aligned right.
void put_num(char* p, size_t width, uint32_t v) {
  char digits[16];
  char* end = std::to_chars(digits, digits + sizeof digits, v).ptr;
  size_t n = static_cast<size_t>(end - digits);
  memset(p, ' ', width - n);
  memcpy(p + width - n, digits, n);
}

// The old image with the writer's header in place of its own: the records
// are kept and patched in place.
std::string copy_of(const table_view& v) {
  std::string out = *v.bytes;
  out.replace(0, v.header.size(), v.header);
  return out;
}

// The FE records of a file that replace its old ones, [from, to).
struct splice {
  uint32_t from = 0, to = 0;
  std::vector<fe_record> fe;
  std::vector<char> calls;
};

// What the old FD says: the file of each record, each item's record (in
// item order) and each file's pseudo definition (0 for none).
struct old_definitions {
  std::vector<uint32_t> file_of;  // by record number, from 1
  std::vector<uint32_t> item_fd;
  std::vector<uint32_t> pseudo;  // by FF record number, from 1
};

bool read_definitions(const table_view& fd, uint32_t files,
                      old_definitions* d) {
  d->file_of.assign(fd.count + 1, 0);
  d->pseudo.assign(files + 1, 0);
  for (uint32_t n = 0; n < fd.count; ++n) {
    uint32_t src = fd.num(n, FD_ID_SRC);
    uint32_t line = fd.num(n, FD_LINE), status = fd.num(n, FD_STATUS);
    if (src == 0 || src > files || src < d->file_of[n] || line == BAD_NUMBER ||
        status == BAD_NUMBER) {
      return false;  // FD goes in file order
    }
    d->file_of[n + 1] = src;
    if (line == 0 && status == 0) {
      d->pseudo[src] = n + 1;
    } else {
      d->item_fd.push_back(n + 1);
    }
  }
  return true;
}

// True when the items of `f` are the old items of its file: the same
// number, and no other item is of that file.
bool same_items(const old_definitions& d, const files_resolved::file& f) {
  uint32_t id = f.index + 1;
  size_t first = f.first_item, end = first + f.fd.size();
  auto of_file = [&](size_t k) {
    return k < d.item_fd.size() && d.file_of[d.item_fd[k]] == id;
  };
  if (end > d.item_fd.size() || (first > 0 && of_file(first - 1)) ||
      of_file(end)) {
    return false;
  }
  for (size_t k = first; k < end; ++k) {
    if (!of_file(k)) {
      return false;
    }
  }
  return true;
}

// The FE records of file `id`: FE goes in file order.
void old_references(const table_view& fe, const old_definitions& d, uint32_t id,
                    uint32_t* from, uint32_t* to) {
  auto file_of = [&](uint32_t n) {
    uint32_t id_d = fe.num(n, FE_ID_D);
    return id_d < d.file_of.size() ? d.file_of[id_d] : UINT32_MAX;
  };
  auto first_from = [&](uint32_t lo, uint32_t file) {
    uint32_t hi = fe.count;
    while (lo < hi) {
      uint32_t mid = lo + (hi - lo) / 2;
      if (file_of(mid) < file) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    return lo;
  };
  *from = first_from(0, id);
  *to = first_from(*from, id + 1);
}

// Whether a macro is expanded (builder/model/unexpanded.h) hangs on the
// uses of its name outside its own bodies: each one a reference to an item
// of that name. True when the files read again name the same watched
// names (files_resolved::watched) in their old references (FE records
// [from, to) of `fe`) as in their new ones, so that every macro is
// expanded or not as before and no other file's references change. A
// macro's name in one of its own bodies expands nothing (it is passed
// over); a reference that names a member hides whether the name is used
// so: false then.
bool expansions_kept(const files_resolved& resolved,
                     const files_resolved::file& f, const table_view& fe,
                     uint32_t from, uint32_t to,
                     const std::vector<uint32_t>& item_of_fd,
                     const std::vector<uint32_t>& item_of_fs) {
  const std::vector<files_resolved::watched_item>& w = resolved.watched;
  std::vector<uint32_t> named[2];  // old, new
  auto note = [&](int which, uint32_t item, uint32_t enclosing) {
    if (item >= w.size() || w[item].name == 0) {
      return true;
    }
    if (enclosing < w.size() && w[enclosing].macro &&
        w[enclosing].name == w[item].name) {
      return true;  // in a body of its own name: no expansion either way
    }
    named[which].push_back(w[item].name);
    return !w[item].member;
  };
  for (uint32_t n = from; n < to; ++n) {
    uint32_t id_d = fe.num(n, FE_ID_D), id_s = fe.num(n, FE_ID_S);
    uint32_t enclosing =
        id_d < item_of_fd.size() ? item_of_fd[id_d] : OUTSIDE_ITEMS;
    uint32_t item = id_s < item_of_fs.size() ? item_of_fs[id_s] : OUTSIDE_ITEMS;
    if (!note(0, item, enclosing)) {
      return false;
    }
  }
  for (const file_reference& r : f.refs) {
    if (!note(1, r.item, r.enclosing)) {
      return false;
    }
  }
  for (std::vector<uint32_t>& v : named) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
  }
  return named[0] == named[1];
}

// One record of `v`'s layout, as the writer makes it.
template <typename Fill>
std::string record_of(const table_view& v, Fill fill) {
  std::string out;
  dbf_record_out r(out, v.columns);
  fill(r);
  return out;
}

// FE (`fe`) or FC: the old records between the files read again, theirs
// new.
std::string spliced(const table_view& v, const std::vector<splice>& splices,
                    size_t references, bool fe) {
  std::string o;
  o.reserve(dbf_image_size(v.columns, references));
  dbf_begin(o, v.columns, static_cast<uint32_t>(references));
  uint32_t kept = 0;
  auto keep_to = [&](uint32_t n) {
    o.append(v.record(kept), v.length * (n - kept));
    kept = n;
  };
  for (const splice& s : splices) {
    keep_to(s.from);
    for (size_t k = 0; k < s.fe.size(); ++k) {
      dbf_record_out r(o, v.columns);
      if (fe) {
        r.text("E").num(s.fe[k].id_d).num(s.fe[k].id_s).num(s.fe[k].line);
      } else {
        r.text(std::string_view(&s.calls[k], 1));
      }
    }
    kept = s.to;
  }
  keep_to(v.count);
  dbf_end(o);
  return o;
}

}  // namespace

bool patch_tables(const std::vector<std::string>& old,
                  const files_resolved& resolved, unsigned jobs,
                  std::vector<std::string>* images, patched_counts* counts) {
  if (old.size() != PATCH_TABLES) {
    return false;
  }
  std::vector<table_view> v(PATCH_TABLES);
  for (size_t t = 0; t < PATCH_TABLES; ++t) {
    if (!view_of(old[t], LAYOUTS[t], &v[t])) {
      return false;
    }
  }
  const table_view &fs = v[PATCH_FS], &fd = v[PATCH_FD], &fe = v[PATCH_FE],
                   &ff = v[PATCH_FF], &fn = v[PATCH_FN], &fc = v[PATCH_FC];
  old_definitions d;
  if (ff.count != resolved.all_files || fn.count != fs.count ||
      fc.count != fe.count || fs.count != resolved.items ||
      !read_definitions(fd, ff.count, &d) ||
      d.item_fd.size() != resolved.items) {
    return false;
  }
  std::vector<uint32_t> fs_of_fd(fd.count + 1, 0);
  for (uint32_t n = 0; n < fs.count; ++n) {
    uint32_t id_d = fs.num(n, FS_ID_D);
    if (id_d == 0 || id_d > fd.count) {
      return false;
    }
    fs_of_fd[id_d] = n + 1;
  }
  std::vector<uint32_t> item_of_fd, item_of_fs;  // OUTSIDE_ITEMS: none
  // A file read again that defines an item named as such a macro expands
  // it at the definition, which is no reference; the patch asks that each
  // such file define the same items as before (same_items), so those
  // expansions stay as they were.
  if (!resolved.watched.empty()) {
    item_of_fd.assign(fd.count + 1, OUTSIDE_ITEMS);
    item_of_fs.assign(fs.count + 1, OUTSIDE_ITEMS);
    for (uint32_t i = 0; i < d.item_fd.size(); ++i) {
      item_of_fd[d.item_fd[i]] = i;
      item_of_fs[fs_of_fd[d.item_fd[i]]] = i;
    }
  }
  // The references of each file read again, and how the MCNT of each item
  // they name, old and new, changes.
  std::vector<splice> splices;
  std::unordered_map<uint32_t, int64_t> named;  // FS record: change
  for (const files_resolved::file& f : resolved.files) {
    uint32_t id = f.index + 1;
    bool pseudo = false;
    for (const file_reference& r : f.refs) {
      pseudo = pseudo || r.enclosing == OUTSIDE_ITEMS;
    }
    if (id > ff.count || !same_items(d, f) || pseudo != (d.pseudo[id] != 0)) {
      return false;
    }
    splice& s = splices.emplace_back();
    old_references(fe, d, id, &s.from, &s.to);
    if (!resolved.watched.empty() &&
        !expansions_kept(resolved, f, fe, s.from, s.to, item_of_fd,
                         item_of_fs)) {
      return false;
    }
    for (uint32_t n = s.from; n < s.to; ++n) {
      uint32_t id_s = fe.num(n, FE_ID_S);
      if (id_s == 0 || id_s > fs.count) {
        return false;
      }
      --named[id_s];
    }
    for (const file_reference& r : f.refs) {
      if (r.item >= d.item_fd.size() ||
          (r.enclosing != OUTSIDE_ITEMS && r.enclosing >= d.item_fd.size())) {
        return false;
      }
      uint32_t id_d =
          r.enclosing == OUTSIDE_ITEMS ? d.pseudo[id] : d.item_fd[r.enclosing];
      uint32_t id_s = fs_of_fd[d.item_fd[r.item]];
      s.fe.push_back({id_d, id_s, r.line});
      s.calls.push_back(r.call);
      ++named[id_s];
    }
  }
  std::vector<std::pair<uint32_t, uint32_t>> mcnt;  // FS record, new MCNT
  for (const auto& [id_s, change] : named) {
    uint32_t was = fs.num(id_s - 1, FS_MCNT);
    int64_t now = static_cast<int64_t>(was) + change;
    if (was >= LINK_MAX || now < 0) {
      return false;  // capped: the true count is not known
    }
    mcnt.push_back(
        {id_s, static_cast<uint32_t>(std::min<int64_t>(now, LINK_MAX))});
  }
  size_t references = fe.count;
  for (const splice& sp : splices) {
    references = references - (sp.to - sp.from) + sp.fe.size();
  }
  // Each table on a thread of its own.
  std::vector<std::string> out(PATCH_TABLES);
  auto make = [&](size_t t, unsigned) {
    switch (t) {
      case PATCH_FS:
        out[t] = copy_of(fs);
        for (auto [id_s, n] : mcnt) {
          put_num(out[t].data() + fs.header.size() + fs.length * (id_s - 1) +
                      fs.at[FS_MCNT],
                  fs.columns[FS_MCNT].length, n);
        }
        break;
      case PATCH_FD:
        out[t] = copy_of(fd);
        for (const files_resolved::file& f : resolved.files) {
          for (size_t j = 0; j < f.fd.size(); ++j) {
            const fd_row& r = f.fd[j];
            std::string rec = record_of(fd, [&](dbf_record_out& o) {
              o.num(r.id_src).num(r.line).num(r.status);
            });
            size_t n = d.item_fd[f.first_item + j] - 1;
            out[t].replace(fd.header.size() + fd.length * n, fd.length, rec);
          }
        }
        break;
      case PATCH_FF:
        out[t] = copy_of(ff);
        for (const files_resolved::file& f : resolved.files) {
          std::string rec =
              record_of(ff, [&](dbf_record_out& o) { ff_fields(f.ff, o); });
          out[t].replace(ff.header.size() + ff.length * f.index, ff.length,
                         rec);
        }
        break;
      case PATCH_FN:
        out[t] = copy_of(fn);
        break;
      default:
        out[t] = spliced(v[t], splices, references, t == PATCH_FE);
    }
  };
  run_shared(jobs, PATCH_TABLES, make, [] {});
  counts->files = ff.count;
  counts->items = fs.count;
  counts->definitions = fd.count;
  counts->references = references;
  *images = std::move(out);
  return true;
}

}  // namespace molkdb
