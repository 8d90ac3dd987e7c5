// table/dbf_block.cc: block reads of a table file and the stream's rules
// for record reads played over them (see dbf_block.h).
#include "table/dbf_block.h"

#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace {

// Fills `b` with the bytes [start, start + want) of the file, as many as
// it holds.
void fill(int fd, dbf_block* b, uint64_t start, size_t want) {
  b->start = start;
  b->length = 0;
  while (b->length < want) {
    int64_t n = file_read_at(fd, b->bytes + b->length, want - b->length,
                             start + b->length);
    if (n <= 0) {
      break;
    }
    b->length += static_cast<size_t>(n);
  }
}

bool holds(const dbf_block& b, uint64_t pos, size_t need) {
  return pos >= b.start && pos - b.start <= b.length &&
         b.length - (pos - b.start) >= need;
}

}  // namespace

bool dbf_map_tables = true;

namespace {

// Gives `c` its stream block and windows; false when memory is short.
bool add_blocks(dbf_cache* c, size_t record_length) {
  for (int i = -1; i < DBF_WINDOWS; ++i) {
    dbf_block& b = i < 0 ? c->stream : c->windows[i];
    size_t cap = i < 0                        ? DBF_STREAM_BLOCK + record_length
                 : record_length > DBF_WINDOW ? record_length
                                              : DBF_WINDOW;
    // Zeroed, with DBF_SLACK bytes beyond what is ever filled.
    b.bytes = static_cast<uint8_t*>(calloc(cap + DBF_SLACK, 1));
    b.capacity = cap;
    if (b.bytes == nullptr) {
      return false;
    }
  }
  return true;
}

}  // namespace

dbf_cache* dbf_cache_new(size_t record_length, int fd, uint64_t size) {
  dbf_cache* c = static_cast<dbf_cache*>(calloc(1, sizeof(dbf_cache)));
  if (c == nullptr) {
    return nullptr;
  }
  if (dbf_map_tables && file_view_open(fd, size, DBF_SLACK, &c->view)) {
    return c;
  }
  if (!add_blocks(c, record_length)) {
    dbf_cache_free(c);
    return nullptr;
  }
  return c;
}

void dbf_read_in_blocks(dbf_table* t) {
  dbf_cache* c = t->cache;
  if (c == nullptr || c->view.bytes == nullptr) {
    return;
  }
  dbf_cache* blocks = static_cast<dbf_cache*>(calloc(1, sizeof(dbf_cache)));
  if (blocks == nullptr || !add_blocks(blocks, dbf_record_length(t))) {
    dbf_cache_free(blocks);
    return;  // the mapping serves on
  }
  dbf_cache_free(c);
  t->cache = blocks;
}

namespace {

// The one scan block of the process, shared by all tables (a scan of one
// table seldom stands between two steps of another's), and which table's
// bytes it holds. Allocated at the first scan and kept to the end of the
// process: sized for the longest record there can be.
dbf_block scan_block;
const dbf_table* scan_owner = nullptr;

dbf_block* shared_scan_block() {
  if (scan_block.bytes == nullptr) {
    size_t cap = DBF_SCAN_BLOCK + UINT16_MAX;
    scan_block.bytes = static_cast<uint8_t*>(calloc(cap + DBF_SLACK, 1));
    scan_block.capacity = cap;
  }
  return scan_block.bytes != nullptr ? &scan_block : nullptr;
}

// The least recently used window of the table.
dbf_block* oldest_window(dbf_cache* c) {
  dbf_block* b = &c->windows[0];
  for (dbf_block& w : c->windows) {
    if (w.used < b->used) {
      b = &w;
    }
  }
  return b;
}

}  // namespace

void dbf_cache_forget(const dbf_table* t) {
  if (scan_owner == t) {
    scan_owner = nullptr;
  }
}

const uint8_t* dbf_span(dbf_table* t, uint64_t pos, size_t need,
                        dbf_read_kind kind, size_t* avail) {
  *avail = 0;
  dbf_cache* c = t->cache;
  if (c->view.bytes != nullptr) {
    if (pos >= c->view.size) {
      return c->view.bytes;  // nothing of the file at pos
    }
    *avail = static_cast<size_t>(c->view.size - pos);
    return c->view.bytes + pos;
  }
  ++c->clock;
  dbf_block* b = nullptr;
  if (scan_owner == t && holds(scan_block, pos, need)) {
    b = &scan_block;
  }
  if (b == nullptr && holds(c->stream, pos, need)) {
    b = &c->stream;
  }
  for (dbf_block& w : c->windows) {
    if (b == nullptr && holds(w, pos, need)) {
      b = &w;
    }
  }
  if (b == nullptr) {
    int fd = fileno(t->stream);
    dbf_block* scan = kind == DBF_READ_SCAN ? shared_scan_block() : nullptr;
    if (scan != nullptr) {
      b = scan;
      scan_owner = t;
      fill(fd, b, pos, b->capacity);
    } else if (kind == DBF_READ_STREAM) {
      b = &c->stream;
      fill(fd, b, pos, b->capacity);
    } else {
      b = oldest_window(c);
      // From the record on: the records after it are the likelier next.
      fill(fd, b, pos, need > DBF_WINDOW ? need : DBF_WINDOW);
    }
  }
  b->used = c->clock;
  if (pos < b->start || pos - b->start >= b->length) {
    return b->bytes;  // nothing of the file at pos
  }
  *avail = b->length - static_cast<size_t>(pos - b->start);
  return b->bytes + (pos - b->start);
}

void dbf_cache_free(dbf_cache* c) {
  if (c == nullptr) {
    return;
  }
  file_view_close(&c->view);
  free(c->stream.bytes);
  for (dbf_block& b : c->windows) {
    free(b.bytes);
  }
  free(c);
}

uint64_t dbf_position_for(dbf_table* t, uint32_t n) {
  bool reading_on =
      t->record_valid == 1 && t->position_trusted && n == t->current_record + 1;
  if (!reading_on) {
    uint32_t pos = dbf_header_length(t) + (n - 1) * dbf_record_length(t);
    if (t->stream_pos != pos) {
      ++t->seek_count;
      t->stream_pos = pos;
    }
  }
  return t->stream_pos;
}

void dbf_settle(dbf_table* t, uint32_t n, uint64_t pos, const uint8_t* bytes) {
  size_t length = dbf_record_length(t);
  memcpy(t->record_buf, bytes, length);
  t->stream_pos = pos + length;
  t->current_record = n;
  t->record_valid = 1;
  t->position_trusted = true;
}

void dbf_settle_short(dbf_table* t, uint64_t pos, const uint8_t* bytes,
                      size_t got) {
  if (got > 0) {
    memcpy(t->record_buf, bytes, got);
  }
  t->stream_pos = pos + got;
  t->position_trusted = false;
}

bool dbf_block_read_record(dbf_table* t, uint32_t n) {
  uint64_t pos = dbf_position_for(t, n);
  size_t length = dbf_record_length(t);
  bool reading_on = t->record_valid == 1 && n == t->current_record + 1;
  size_t avail = 0;
  const uint8_t* bytes = dbf_span(
      t, pos, length, reading_on ? DBF_READ_STREAM : DBF_READ_RANDOM, &avail);
  if (avail < length) {
    dbf_settle_short(t, pos, bytes, avail);
    return false;
  }
  dbf_settle(t, n, pos, bytes);
  return true;
}
