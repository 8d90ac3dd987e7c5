// xref/side_index.cc: the index beside the four tables (side_index.h):
// opened quietly, checked against the tables it was made of, its
// groupings handed to them, the files by name found by halving, and the
// reference rows read where they lie.
#include "xref/side_index.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/ascii_case.h"
#include "platform/platform.h"

// Maps the index file and lets searches of the four open tables run through it. side_index_open
// compares the file's seals with the tables, checks that the blocks lie inside the mapping, and
// hands the groupings over only when all of it holds. From then on the tables point into the
// side_index, whose groupings point into the mapping, so side_index_close has to clear them before
// it frees either. The ix_ queries read the mapping in place and rest on the bounds checked at
// opening.
side_index* tbl_ix = nullptr;

struct side_index {
  int fd = -1;
  file_view view;
  // Filled from the front, counts[k] of them in use. The tables point straight at these arrays, so
  // the struct must stay where it is while they do.
  dbf_postings groupings[IX_TABLES][IX_GROUPINGS_MAX];
  uint32_t counts[IX_TABLES] = {};
  uint64_t names = 0;                     // where the files by name begin
  uint32_t files = 0;                     // FF records
  uint32_t irregular = 0;                 // after them
  const dbf_postings* by_item = nullptr;  // FE.ID_S, when rows follow it
  const uint8_t* rows = nullptr;
  const uint8_t* name_starts = nullptr;  // FS records + 1 positions
  const uint8_t* caller_names = nullptr;
  uint64_t caller_names_size = 0;
  uint32_t named = 0;  // FS records
};

namespace {

uint64_t get_u64le(const uint8_t* p) {
  return static_cast<uint64_t>(get_u32le(p)) |
         (static_cast<uint64_t>(get_u32le(p + 4)) << 32);
}

constexpr uint64_t FNV_OFFSET = 14695981039346656037ull;
constexpr uint64_t FNV_PRIME = 1099511628211ull;

// Takes the hash so far, so that a second block goes on from the first; the product wraps modulo
// 2^64, as FNV-1a requires.
uint64_t fnv(uint64_t h, const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    h = (h ^ p[i]) * FNV_PRIME;
  }
  return h;
}

// The table file open as `t` is the one the seal at `seal` describes: its
// size, time, record count and sampled bytes; and it holds every record.
bool sealed(const dbf_table* t, const uint8_t* seal) {
  // Asks the stream's own descriptor, so the answers are about the file being read even if its
  // path now names another.
  int fd = fileno(t->stream);
  file_status st;
  // The product is taken in 64 bits: 3,000,000 records of 2,000 bytes are 6,000,000,000, past what
  // 32 bits hold.
  if (!file_status_at(fd, &st) || st.size != get_u64le(seal) ||
      st.mtime != static_cast<int64_t>(get_u64le(seal + 8)) ||
      get_u32le(seal + 24) != dbf_record_count(t) ||
      st.size < dbf_header_length(t) +
                    uint64_t{dbf_record_count(t)} * dbf_record_length(t)) {
    return false;
  }
  // A file of 2,000 bytes gives bytes 0 to 511 and 1,488 to 1,999; one of 300 gives the same 300
  // bytes twice.
  size_t sample = static_cast<size_t>(std::min<uint64_t>(st.size, IX_SAMPLE));
  uint8_t head[IX_SAMPLE], tail[IX_SAMPLE];
  return file_read_at(fd, head, sample, 0) == static_cast<int64_t>(sample) &&
         file_read_at(fd, tail, sample, st.size - sample) ==
             static_cast<int64_t>(sample) &&
         ix_sample_hash(head, tail, sample) == get_u64le(seal + 16);
}

// The grouping at `g` of the index, for the table `t`, checked to lie
// inside the index; false for one that does not fit the table.
bool read_grouping(const side_index* x, const uint8_t* g, dbf_table* t,
                   dbf_postings* p) {
  char name[IX_FIELD_NAME_SIZE + 1] = {};
  memcpy(name, g + 4, IX_FIELD_NAME_SIZE);
  const field_desc* f = name[0] == '\0' ? nullptr : dbf_find_field(t, name);
  if (f == nullptr || f->type != 'N' ||
      strncmp(f->name, name, DBF_NAME_SIZE) != 0) {
    return false;
  }
  uint64_t size = x->view.size;
  uint32_t count = dbf_record_count(t);
  uint32_t span = get_u32le(g + 20);
  bool in_order = (get_u32le(g + 24) & IX_IN_ORDER) != 0;
  uint64_t starts = get_u64le(g + 32), list = get_u64le(g + 40);
  // Dividing what is left of the file avoids a product that could overflow, and span + 1 is taken
  // in 64 bits because the largest span would wrap to 0. With 1,000 bytes and starts at 900 there
  // is room for 25 positions, so span may be 24 at most.
  if (starts > size || (size - starts) / 4 < uint64_t{span} + 1 ||
      (!in_order && (list > size || (size - list) / 4 < count))) {
    return false;
  }
  p->field = f;
  p->low = static_cast<int32_t>(get_u32le(g + 16));
  p->span = span;
  p->records = count;
  p->starts = x->view.bytes + starts;
  p->list = in_order ? nullptr : x->view.bytes + list;
  return true;
}

// The index file at `path` mapped into `x`, its size its own record of it.
bool map_file(const char* path, side_index* x) {
  x->fd = file_open_regular(path);
  file_status st;
  // The size is tested before the mapping, so that the header fields read later are inside the
  // view. What was opened before a failure stays in x for free_index.
  if (x->fd < 0 || !file_status_at(x->fd, &st) || st.size < IX_HEADER_SIZE ||
      !file_view_open(x->fd, st.size, 0, &x->view)) {
    return false;
  }
  const uint8_t* b = x->view.bytes;
  // A file cut short keeps its old size in the header and is refused here.
  return memcmp(b, IX_MAGIC, IX_MAGIC_SIZE) == 0 &&
         get_u64le(b + IX_OFF_SIZE) == st.size;
}

// The files by name, checked to lie inside the index.
bool read_names(side_index* x, const dbf_table* ff) {
  const uint8_t* b = x->view.bytes;
  x->names = get_u64le(b + IX_OFF_NAMES);
  x->files = dbf_record_count(ff);
  x->irregular = get_u32le(b + IX_OFF_IRREGULAR);
  // The offset is tested first, or the subtraction would wrap. 10 files and 2 irregular ones need
  // 12 numbers, 48 bytes.
  return x->names <= x->view.size && x->irregular <= x->files &&
         (x->view.size - x->names) / 4 >= uint64_t{x->files} + x->irregular;
}

// The reference rows, when the index has them, checked to lie inside it
// and to follow FE's ID_S grouping.
bool read_rows(side_index* x) {
  uint64_t at = get_u64le(x->view.bytes + IX_OFF_ROWS);
  if (at == 0) {
    return true;
  }
  for (uint32_t i = 0; i < x->counts[2]; ++i) {
    const dbf_postings* p = &x->groupings[2][i];
    if (strncmp(p->field->name, "ID_S", DBF_NAME_SIZE) == 0) {
      x->by_item = p;
    }
  }
  // Rows are addressed by the positions of this grouping, one for each FE record, so there must be
  // at least as many rows.
  if (x->by_item == nullptr || at > x->view.size ||
      (x->view.size - at) / IX_ROW_SIZE < x->by_item->records) {
    return false;
  }
  x->rows = x->view.bytes + at;
  return true;
}

// The callers' names, when the index has them, checked to lie inside it.
bool read_caller_names(side_index* x, const dbf_table* fs) {
  uint64_t at = get_u64le(x->view.bytes + IX_OFF_CALLERS);
  if (at == 0) {
    return true;
  }
  uint64_t records = dbf_record_count(fs);
  if (at > x->view.size || (x->view.size - at) / 4 < records + 1) {
    return false;
  }
  x->name_starts = x->view.bytes + at;
  // With 3 records and at = 1,000 there are 4 positions in 16 bytes, and the text begins at 1,016.
  // The positions' own values are tested in ix_caller_name.
  x->caller_names = x->name_starts + (records + 1) * 4;
  x->caller_names_size = x->view.size - (at + (records + 1) * 4);
  x->named = static_cast<uint32_t>(records);
  return true;
}

bool read_index(const char* path, dbf_table* const tables[IX_TABLES],
                side_index* x) {
  if (!map_file(path, x)) {
    return false;
  }
  const uint8_t* b = x->view.bytes;
  // The seals come before the groupings, whose checks use the tables' fields and record counts.
  for (size_t k = 0; k < IX_TABLES; ++k) {
    if (tables[k] == nullptr || tables[k]->stream == nullptr ||
        !sealed(tables[k], b + IX_OFF_TABLES + k * IX_SEAL_SIZE)) {
      return false;
    }
  }
  uint32_t n = get_u32le(b + IX_OFF_GROUPINGS);
  if (n > IX_GROUPINGS_MAX ||
      (x->view.size - IX_HEADER_SIZE) / IX_GROUPING_SIZE < n) {
    return false;
  }
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t* g = b + IX_HEADER_SIZE + size_t{i} * IX_GROUPING_SIZE;
    uint32_t k = get_u32le(g);
    if (k >= IX_TABLES || x->counts[k] >= IX_GROUPINGS_MAX ||
        !read_grouping(x, g, tables[k], &x->groupings[k][x->counts[k]])) {
      return false;
    }
    ++x->counts[k];
  }
  // read_rows looks for ID_S among the groupings, so it has to follow the loop above.
  return read_names(x, tables[3]) && read_rows(x) &&
         read_caller_names(x, tables[0]);
}

void free_index(side_index* x) {
  file_view_close(&x->view);
  if (x->fd >= 0) {
    close(x->fd);
  }
  delete x;
}

// The FNAME of the current FF record in capitals.
std::string upper_fname(dbf_table* ff) {
  char fname[512] = "";
  dbf_get_field(ff, "FNAME", fname, sizeof fname);
  return ascii_upper(fname);
}

uint32_t name_entry(const side_index* x, uint32_t i) {
  return get_u32le(x->view.bytes + x->names + size_t{i} * 4);
}

}  // namespace

uint64_t ix_sample_hash(const uint8_t* head, const uint8_t* tail,
                        size_t sample) {
  return fnv(fnv(FNV_OFFSET, head, sample), tail, sample);
}

side_index* side_index_open(const char* path, dbf_table* fs, dbf_table* fd,
                            dbf_table* fe, dbf_table* ff) {
  dbf_table* const tables[IX_TABLES] = {fs, fd, fe, ff};
  side_index* x = new side_index;
  // The tables have been handed nothing yet, so a refused index leaves nothing to take back.
  if (!read_index(path, tables, x)) {
    free_index(x);
    return nullptr;
  }
  for (size_t k = 0; k < IX_TABLES; ++k) {
    tables[k]->postings = x->groupings[k];
    tables[k]->postings_count = x->counts[k];
  }
  if ((get_u32le(x->view.bytes + IX_OFF_FLAGS) & IX_FS_SORTED) != 0) {
    fs->sorted_field = "NAME";
  }
  return x;
}

void side_index_close(side_index* x, dbf_table* fs, dbf_table* fd,
                      dbf_table* fe, dbf_table* ff) {
  if (x == nullptr) {
    return;
  }
  for (dbf_table* t : {fs, fd, fe, ff}) {
    if (t != nullptr) {
      t->postings = nullptr;
      t->postings_count = 0;
    }
  }
  free_index(x);
}

bool ix_has_fname_length(const side_index* x, size_t length) {
  // Length 12 is bit 4 of byte 1. The range is tested first, as the map has just 32 bytes.
  return length < IX_FNAME_LENGTHS &&
         (x->view.bytes[IX_OFF_LENGTHS + length / 8] >> (length % 8) & 1) != 0;
}

bool ix_files_named(const side_index* x, dbf_table* ff,
                    const std::string& upper, std::vector<uint32_t>* records) {
  if (x->files == 0 || x->files != dbf_record_count(ff)) {
    return false;
  }
  // Finds the first entry not below `upper`. Of A.C, B.C, B.C, C.C with B.C sought, hi goes to 2
  // and then 1, lo to 1, and the loop below takes entries 1 and 2. This needs the index to be
  // ordered as std::string compares.
  uint32_t lo = 0, hi = x->files;
  while (lo < hi) {
    uint32_t mid = lo + (hi - lo) / 2;
    if (!dbf_read_record(ff, name_entry(x, mid))) {
      return false;
    }
    if (upper_fname(ff) < upper) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  for (; lo < x->files; ++lo) {
    uint32_t n = name_entry(x, lo);
    if (!dbf_read_record(ff, n) || upper_fname(ff) != upper) {
      break;
    }
    records->push_back(n);
  }
  return true;
}

void ix_irregular_files(const side_index* x, std::vector<uint32_t>* records) {
  for (uint32_t i = 0; i < x->irregular; ++i) {
    records->push_back(name_entry(x, x->files + i));
  }
}

bool ix_references_to(const side_index* x, uint32_t s, uint32_t* first,
                      uint32_t* end) {
  if (x->rows == nullptr) {
    return false;
  }
  const dbf_postings* p = x->by_item;
  // 64 bits, since s - low can be negative or pass the 32-bit range. With low 5, item 7 is slot 2,
  // bounded by entries 2 and 3 of starts.
  int64_t slot = int64_t{s} - p->low;
  *first = *end = 0;
  if (slot >= 0 && slot < int64_t{p->span}) {
    const uint8_t* at = p->starts + static_cast<size_t>(slot) * 4;
    uint32_t lo = get_u32le(at), hi = get_u32le(at + 4);
    // Positions out of order or past the records leave the range empty; ix_reference_at does not
    // test the position it is given.
    if (lo <= hi && hi <= p->records) {
      *first = lo;
      *end = hi;
    }
  }
  return true;
}

ix_reference ix_reference_at(const side_index* x, uint32_t position) {
  const dbf_postings* p = x->by_item;
  ix_reference r;
  const uint8_t* row = x->rows + size_t{position} * IX_ROW_SIZE;
  r.caller = get_u32le(row);
  r.ff = get_u32le(row + 4);
  r.line = static_cast<int32_t>(get_u32le(row + 8));
  // Without a list the records are in order: position 4 is record 5.
  r.fe = p->list == nullptr ? position + 1
                            : get_u32le(p->list + size_t{position} * 4);
  if (r.fe > p->records) {
    r.fe = 0;
  }
  return r;
}

bool ix_caller_name(const side_index* x, uint32_t s, const char** name,
                    size_t* length) {
  if (x->caller_names == nullptr || s == 0 || s > x->named) {
    return false;
  }
  // Entry s - 1 begins the name and entry s ends it: with 0, 3, 3, 8 record 1 has 3 characters,
  // record 2 none (false) and record 3 five. The name points into the mapping, goes by its length
  // and not by a NUL, and lasts until side_index_close.
  uint32_t from = get_u32le(x->name_starts + size_t{s - 1} * 4);
  uint32_t to = get_u32le(x->name_starts + size_t{s} * 4);
  if (from >= to || to > x->caller_names_size) {
    return false;
  }
  *name = reinterpret_cast<const char*>(x->caller_names + from);
  *length = to - from;
  return true;
}
