// table/dbf.cc: reads one dBASE III table, record by record.
// Knows nothing of the four tables (db_set.cc) or of searching
// (dbf_search.cc). Prints nothing; callers report failures.
#include "table/dbf.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "output/out_channel.h"
#include "platform/platform.h"
#include "table/dbf_block.h"
#include "table/dbf_index.h"

namespace {

constexpr size_t DESC_OFF_TYPE = 11;         // 1 byte
constexpr size_t DESC_OFF_LENGTH = 16;       // u8
constexpr size_t DESC_OFF_DECIMALS = 17;     // u8
constexpr size_t DESC_OFF_RESERVED_20 = 20;  // 12 bytes, not used
// The header length less the 32-byte file header and the terminator byte
// leaves room for whole descriptors.
constexpr uint16_t HEADER_FIXED_BYTES = 33;

bool read_header(dbf_table* t) {
  return fread(t->header, 1, DBF_HEADER_SIZE, t->stream) == DBF_HEADER_SIZE;
}

void fill_descriptor(field_desc* f, const uint8_t* raw) {
  memcpy(f->name, raw, DBF_NAME_SIZE);
  f->type = static_cast<char>(raw[DESC_OFF_TYPE]);
  memcpy(f->reserved_12, raw + DESC_OFF_TYPE + 1, sizeof f->reserved_12);
  f->length = raw[DESC_OFF_LENGTH];
  f->decimals = raw[DESC_OFF_DECIMALS];
  memcpy(f->reserved_20, raw + DESC_OFF_RESERVED_20, sizeof f->reserved_20);
}

// Reads the descriptors, gives each its offset within the record, and
// returns the greatest field length through `longest`.
bool read_descriptors(dbf_table* t, uint8_t& longest) {
  if (fseek(t->stream, static_cast<long>(DBF_HEADER_SIZE), SEEK_SET) != 0) {
    return false;
  }
  uint16_t offset = 1;  // byte 0 of a record is the deletion flag
  longest = 0;
  for (uint16_t i = 0; i < t->field_count; ++i) {
    uint8_t raw[DBF_DESCRIPTOR_SIZE];
    if (fread(raw, 1, sizeof raw, t->stream) != sizeof raw) {
      return false;
    }
    field_desc* f = &t->fields[i];
    fill_descriptor(f, raw);
    f->offset = offset;
    offset = static_cast<uint16_t>(offset + f->length);
    if (f->length > longest) {
      longest = f->length;
    }
  }
  return true;
}

#ifdef MOLK_PLAIN_READ_HOOK
// Only in the test build molk_plainread, never in molk: with
// MOLK_PLAIN_READ=1 in the environment every table is read through its
// stream, so that the end-to-end tests can run whole on the plain path.
bool plain_read_forced() {
  static const bool forced = [] {
    const char* v = getenv("MOLK_PLAIN_READ");
    return v != nullptr && strcmp(v, "1") == 0;
  }();
  return forced;
}
#endif

// A table (a regular file: open_steps takes no other) is read through its
// mapping or in blocks from here on, else through the stream.
// (table/dbf_block_scan.h: which path runs when.)
void use_blocks(dbf_table* t) {
#ifdef MOLK_PLAIN_READ_HOOK
  if (plain_read_forced()) {
    return;
  }
#endif
  struct stat st;
  if (fstat(fileno(t->stream), &st) != 0 || !S_ISREG(st.st_mode)) {
    return;
  }
  t->cache = dbf_cache_new(dbf_record_length(t), fileno(t->stream),
                           static_cast<uint64_t>(st.st_size));
  t->block_io = t->cache != nullptr;
  t->stream_pos = dbf_header_length(t) - 1u;
}

bool open_steps(dbf_table* t, const char* file_name) {
  t->file_name = xstrdup(file_name);
  // Read-only: the tool never writes a table, and a database on a
  // read-only medium or without write permission must still open. A FIFO
  // or a device in a table's place is refused without waiting for it.
  t->stream = file_open_regular_stream(file_name);
  if (t->stream == nullptr || !read_header(t)) {
    return false;
  }
  t->field_count = static_cast<uint16_t>(
      static_cast<uint16_t>(dbf_header_length(t) - HEADER_FIXED_BYTES) /
      DBF_DESCRIPTOR_SIZE);
  t->fields = static_cast<field_desc*>(
      xcalloc(size_t{t->field_count} * DBF_DESCRIPTOR_SIZE));
  uint8_t longest = 0;
  if (!read_descriptors(t, longest)) {
    return false;
  }
  t->record_buf = static_cast<uint8_t*>(xcalloc(dbf_record_length(t)));
  t->value_size = longest + 1 > DBF_MIN_VALUE_SIZE
                      ? static_cast<uint16_t>(longest + 1)
                      : DBF_MIN_VALUE_SIZE;
  t->value_buf = static_cast<char*>(xcalloc(t->value_size));
  // The last byte of the header; record 1 follows it.
  long last_header_byte = static_cast<long>(dbf_header_length(t)) - 1;
  if (fseek(t->stream, last_header_byte, SEEK_SET) != 0) {
    return false;
  }
  use_blocks(t);
  return true;
}

bool store_number(const char* text, void* dest, size_t width) {
  int32_t v = dbf_parse_number(text);
  if (width == 4) {
    memcpy(dest, &v, sizeof v);
  } else if (width == 2) {
    int16_t low = static_cast<int16_t>(v);
    memcpy(dest, &low, sizeof low);
  } else if (width == 1) {
    int8_t low = static_cast<int8_t>(v);
    memcpy(dest, &low, sizeof low);
  } else {
    return false;
  }
  return true;
}

}  // namespace

dbf_table* dbf_open(const char* file_name) {
  dbf_table* t = static_cast<dbf_table*>(xcalloc(sizeof(dbf_table)));
  bool ok = false;
  try {
    ok = open_steps(t, file_name);
  } catch (...) {  // a fatal stop on the way: nothing may leak
    dbf_close(t);
    throw;
  }
  if (!ok) {
    dbf_close(t);
    return nullptr;
  }
  return t;
}

bool dbf_close(dbf_table* t) {
  if (t == nullptr) {
    return true;
  }
  if (t->stream != nullptr) {
    fclose(t->stream);
  }
  free(t->record_buf);
  free(t->value_buf);
  free(t->fields);
  free(t->file_name);
  dbf_cache_free(t->cache);
  dbf_cache_forget(t);
  dbf_index_free(t->index);
  free(t);
  return true;
}

bool dbf_read_record(dbf_table* t, uint32_t n) {
  if (n == 0 || n > dbf_record_count(t)) {
    return false;
  }
  // A record holds at least its deletion flag. A damaged header with a
  // record length of 0 would otherwise "read" each of up to 4 billion
  // records from no bytes at all, and a search would never end.
  if (dbf_record_length(t) == 0) {
    return false;
  }
  if (t->block_io) {
    return dbf_block_read_record(t, n);
  }
  bool sequential =
      t->record_valid == 1 && t->position_trusted && n == t->current_record + 1;
  if (!sequential) {
    uint32_t pos = dbf_header_length(t) + (n - 1) * dbf_record_length(t);
    if (ftell(t->stream) != static_cast<long>(pos)) {
      ++t->seek_count;
      if (fseek(t->stream, static_cast<long>(pos), SEEK_SET) != 0) {
        t->position_trusted = false;
        return false;
      }
    }
  }
  size_t length = dbf_record_length(t);
  if (fread(t->record_buf, 1, length, t->stream) != length) {
    // The stream stands somewhere inside or after the failed record.
    t->position_trusted = false;
    return false;
  }
  t->current_record = n;
  t->record_valid = 1;
  t->position_trusted = true;
  return true;
}

const field_desc* dbf_find_field(const dbf_table* t, const char* name) {
  size_t k = 0;
  while (k < DBF_NAME_SIGNIFICANT && name[k] != '\0') {
    ++k;
  }
  if (k == 0) {
    return t->field_count > 0 ? &t->fields[0] : nullptr;
  }
  for (uint16_t i = 0; i < t->field_count; ++i) {
    // The first byte rules out most fields without a call.
    if (t->fields[i].name[0] == name[0] &&
        memcmp(t->fields[i].name, name, k) == 0) {
      return &t->fields[i];
    }
  }
  return nullptr;
}

int32_t dbf_parse_number(const char* s) {
  while (*s == ' ' || *s == '\t') {
    ++s;
  }
  bool negative = *s == '-';
  if (*s == '-' || *s == '+') {
    ++s;
  }
  uint32_t value = 0;
  for (; *s >= '0' && *s <= '9'; ++s) {
    value = value * 10u + static_cast<uint32_t>(*s - '0');
  }
  return static_cast<int32_t>(negative ? 0u - value : value);
}

bool dbf_get_field(dbf_table* t, const char* name, void* dest, size_t size) {
  const field_desc* f = dbf_find_field(t, name);
  if (f == nullptr) {
    return false;
  }
  // A damaged layout can place a field past the end of the record; such a
  // field yields nothing rather than bytes from outside the buffer.
  if (size_t{f->offset} + f->length > dbf_record_length(t)) {
    return false;
  }
  const uint8_t* bytes = t->record_buf + f->offset;
  if (f->type == 'C') {
    if (size == 0) {
      return false;
    }
    size_t n = f->length < size - 1 ? f->length : size - 1;
    char* text = static_cast<char*>(dest);
    memcpy(text, bytes, n);
    text[n] = '\0';
    trim_right(text);
    return true;
  }
  if (f->type == 'N') {
    memcpy(t->value_buf, bytes, f->length);  // value_size > length
    t->value_buf[f->length] = '\0';
    trim_right(t->value_buf);
    if (t->value_buf[0] == '\0') {
      strcpy(t->value_buf, "0");
    }
    return store_number(t->value_buf, dest,
                        f->length < size ? f->length : size);
  }
  return false;
}

char* trim_right(char* text) {
  if (text == nullptr) {
    return nullptr;
  }
  size_t n = strlen(text);
  // Long fields end in long runs of blanks: eight at a time first.
  constexpr uint64_t BLANKS = 0x2020202020202020ull;
  while (n >= sizeof BLANKS) {
    uint64_t word;
    memcpy(&word, text + n - sizeof word, sizeof word);
    if (word != BLANKS) {
      break;
    }
    n -= sizeof word;
  }
  while (n > 0 && text[n - 1] == ' ') {
    --n;
  }
  text[n] = '\0';
  return text;
}
