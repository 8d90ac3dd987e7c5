// tests/fuzz/fuzz_table.cc: the table layer on one arbitrary file. The
// bytes become a table file; it is opened, records and fields are read with
// every size, every field is searched in every mode, it is compared with the
// four layouts and closed. Besides the sanitizers, the documented results
// are checked: texts end inside their buffers, a found record is current.
// Byte 0 of a table (its version) is read by nobody: with its top bit set,
// the file is grown past the reader's scan block (fuzz_grow_table); byte 1
// (the year, also unread) moves the file's end.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_db.h"
#include "fuzz_support.h"
#include "table/dbf.h"
#include "table/dbf_search.h"
#include "xref/db_set.h"

namespace {

// A damaged header can promise 2047 fields; searching each of them in each
// mode would make one input take seconds. The first ones and the last one
// are searched.
constexpr size_t SEARCHED_FIELDS = 24;
// dbf_find_next calls after each dbf_find_first.
constexpr int NEXT_ROUNDS = 4;
// A mode that is none of MATCH_EXACT, MATCH_PREFIX, MATCH_SUBSTRING.
constexpr match_mode INVALID_MODE = static_cast<match_mode>(7);
constexpr match_mode MODES[] = {MATCH_EXACT, MATCH_PREFIX, MATCH_SUBSTRING,
                                INVALID_MODE};

constexpr uint8_t GROW_FLAG = 0x80;
constexpr size_t GROW_STEP = 64;  // bytes past the scan block per unit
// In a grown file a failed search reads thousands of records: fewer fields
// and keys are searched there.
constexpr size_t GROWN_SEARCHED_FIELDS = 2;

bool grown = false;

std::string file_bytes(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  grown = size >= DBF_HEADER_SIZE && (data[0] & GROW_FLAG) != 0;
  return grown ? fuzz_grow_table(bytes, data[1] * GROW_STEP) : bytes;
}

void check(bool ok) {
  if (!ok) {
    __builtin_trap();
  }
}

// The field's name as a text: the descriptor holds 11 bytes that need not
// end in a NUL.
std::string field_name(const field_desc& f) {
  return std::string(f.name, strnlen(f.name, DBF_NAME_SIZE));
}

// dbf_get_field into a heap block of exactly `size` bytes, so that a write
// or read past it is caught.
void get_with_size(dbf_table* t, const field_desc& f, size_t size) {
  std::string name = field_name(f);
  char* dest = static_cast<char*>(malloc(size));
  memset(dest, 'Z', size);
  bool ok = dbf_get_field(t, name.c_str(), dest, size);
  if (ok && f.type == 'C' && dbf_find_field(t, name.c_str()) == &f) {
    size_t len = strnlen(dest, size);
    check(len < size && len <= f.length);
  }
  free(dest);
}

void get_every_field(dbf_table* t) {
  for (uint16_t i = 0; i < t->field_count; ++i) {
    for (size_t size :
         {size_t{1}, size_t{2}, size_t{3}, size_t{4}, size_t{t->value_size}}) {
      get_with_size(t, t->fields[i], size);
    }
  }
  int32_t number = 0;
  dbf_get_field(t, "", &number, sizeof number);  // the first field
  dbf_get_field(t, "NO_SUCH_FIELD_NAME", &number, sizeof number);
}

void check_found(const dbf_table* t, bool found) {
  if (found) {
    check(t->current_record >= 1 && t->current_record <= dbf_record_count(t));
  }
}

// dbf_find_first and a few dbf_find_next, with the constant-name and the
// in-place forms of the search.
void search(dbf_table* t, const std::string& name, field_key key,
            match_mode mode, bool in_place) {
  std::string text = key.text != nullptr ? key.text : "";
  std::vector<char> key_buf(text.begin(), text.end());
  key_buf.push_back('\0');
  if (key.text != nullptr) {
    key.text = key_buf.data();
  }
  std::vector<char> name_buf(name.begin(), name.end());
  name_buf.insert(name_buf.end(), {' ', ' ', '\0'});  // blanks are trimmed
  bool found = in_place ? dbf_find_first(t, name_buf.data(), key, mode)
                        : dbf_find_first(t, name.c_str(), key, mode);
  check_found(t, found);
  for (int round = 0; round < NEXT_ROUNDS && found; ++round) {
    uint32_t before = t->current_record;
    found = in_place ? dbf_find_next(t, name_buf.data(), key, mode)
                     : dbf_find_next(t, name.c_str(), key, mode);
    check_found(t, found);
    check(!found || t->current_record > before);
  }
}

void search_field(dbf_table* t, const field_desc& f, size_t index) {
  std::string name = field_name(f);
  // Keys: the value of the current record (so that something matches), the
  // empty key, and the first characters of the value followed by blanks.
  std::string value;
  int32_t number = 0;
  if (f.type == 'C') {
    std::vector<char> buf(t->value_size);
    if (dbf_get_field(t, name.c_str(), buf.data(), buf.size())) {
      value = buf.data();
    }
  } else {
    dbf_get_field(t, name.c_str(), &number, sizeof number);
  }
  const std::string texts[] = {value, "", value.substr(0, 2) + "  "};
  for (match_mode mode : MODES) {
    for (const std::string& text : texts) {
      search(t, name, key_text(const_cast<char*>(text.c_str())), mode,
             index % 2 == 0);
      if (grown) {
        break;
      }
    }
    search(t, name, key_number(number), mode, false);
    if (!grown) {
      search(t, name, key_number(0), mode, true);
    }
  }
  search(t, name, field_key{nullptr, 0}, MATCH_EXACT, false);
}

void search_every_field(dbf_table* t) {
  for (size_t i = 0; i < t->field_count; ++i) {
    size_t searched = grown ? GROWN_SEARCHED_FIELDS : SEARCHED_FIELDS;
    if (i >= searched && i + 1 != t->field_count) {
      continue;
    }
    search_field(t, t->fields[i], i);
  }
  search(t, "NO_SUCH_FIELD", key_number(0), MATCH_EXACT, false);
}

void read_records(dbf_table* t) {
  uint32_t count = dbf_record_count(t);
  for (uint32_t n : {0u, 1u, 2u, count, count + 1u}) {
    uint32_t before = t->current_record;
    bool ok = dbf_read_record(t, n);
    check(ok ? t->current_record == n : t->current_record == before);
    get_every_field(t);
  }
  dbf_read_record(t, 1);
  dbf_read_record(t, 2);  // in sequence, without positioning
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet_stdout();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = fuzz_path("TABLE.DBF");
  fuzz_write(path, file_bytes(data, size));
  dbf_table* t = dbf_open(path.c_str());
  if (t == nullptr) {
    return 0;
  }
  check(t->value_size >= DBF_MIN_VALUE_SIZE);
  get_every_field(t);  // before any read: the zero bytes of record_buf
  read_records(t);
  search_every_field(t);
  for (size_t i = 0; i < FUZZ_TABLES; ++i) {
    dbf_check_schema(t, fuzz_layout(i));
  }
  dbf_close(t);
  return 0;
}
