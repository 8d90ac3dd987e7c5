// table/dbf_search.cc: the linear scan behind dbf_find_first and
// dbf_find_next. A search allocates nothing: text values go to the table's
// own value_buf, numbers to a local integer.
#include "table/dbf_search.h"

#include <cstring>

#include "table/dbf_block_scan.h"

namespace {

bool text_matches(const char* value, const char* key, size_t key_length,
                  match_mode mode) {
  switch (mode) {
    case MATCH_EXACT:
      return strcmp(value, key) == 0;
    case MATCH_PREFIX:
      return strncmp(value, key, key_length) == 0;
    case MATCH_SUBSTRING:
      return strstr(value, key) != nullptr;
  }
  return false;  // any other mode matches nothing
}

// The search as the plain walk over records: dbf_read_record, then
// dbf_get_field and a comparison per record. The reference for the block
// walk below, and what runs wherever that one's conditions do not hold.
bool plain_scan(dbf_table* t, const char* name, const field_desc* f,
                field_key key, size_t key_length, match_mode mode,
                uint32_t first) {
  uint32_t count = dbf_record_count(t);
  for (uint32_t n = first; n <= count; ++n) {
    if (!dbf_read_record(t, n)) {
      return false;  // record 0 too, after a wrap-around of `first`
    }
    if (f->type == 'C') {
      if (!dbf_get_field(t, name, t->value_buf, t->value_size)) {
        return false;
      }
      if (text_matches(t->value_buf, key.text, key_length, mode)) {
        return true;
      }
    } else if (f->type == 'N') {
      int32_t value = 0;
      if (!dbf_get_field(t, name, &value, sizeof value)) {
        return false;
      }
      if (value == key.number) {
        return true;
      }
    } else {
      return false;
    }
  }
  return false;
}

// The search of a field whose values rise in byte order (sorted_field):
// the first record from `first` on whose value is not below the key, by
// halving, and then whether it matches. With no match the last record is
// current, as the walk leaves it.
bool sorted_search(dbf_table* t, const char* name, field_key key,
                   size_t key_length, match_mode mode, uint32_t first) {
  uint32_t count = dbf_record_count(t);
  uint32_t lo = first, hi = count + 1;
  // A search on from a match finds the next one right after it, or none:
  // the first record of the range is looked at before any halving.
  if (!dbf_read_record(t, first) ||
      !dbf_get_field(t, name, t->value_buf, t->value_size)) {
    return false;
  }
  if (text_matches(t->value_buf, key.text, key_length, mode)) {
    return true;
  }
  if (strcmp(t->value_buf, key.text) >= 0) {
    lo = hi = first;  // every record from here on lies above the key
  } else {
    lo = first + 1;
  }
  while (lo < hi) {
    uint32_t mid = lo + (hi - lo) / 2;
    if (!dbf_read_record(t, mid) ||
        !dbf_get_field(t, name, t->value_buf, t->value_size)) {
      return false;
    }
    if (strcmp(t->value_buf, key.text) < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  if (lo <= count) {
    if (!dbf_read_record(t, lo) ||
        !dbf_get_field(t, name, t->value_buf, t->value_size)) {
      return false;
    }
    if (text_matches(t->value_buf, key.text, key_length, mode)) {
      return true;
    }
  }
  if (count >= first && t->current_record != count) {
    dbf_read_record(t, count);
  }
  return false;
}

// `name` has no trailing blanks any more. The block walk where it applies,
// else the plain walk (table/dbf_block_scan.h: which path runs when).
bool scan(dbf_table* t, const char* name, field_key key, match_mode mode,
          uint32_t first) {
  const field_desc* f = dbf_find_field(t, name);
  if (f == nullptr) {
    return false;
  }
  size_t key_length = 0;
  if (f->type == 'C') {
    if (key.text == nullptr) {
      return false;
    }
    key_length = strlen(trim_right(key.text));
    if (t->sorted_field != nullptr && strcmp(t->sorted_field, name) == 0 &&
        (mode == MATCH_EXACT || mode == MATCH_PREFIX) && first >= 1 &&
        first <= dbf_record_count(t)) {
      return sorted_search(t, name, key, key_length, mode, first);
    }
  }
  if (dbf_block_scan_applies(t, f, first)) {
    return dbf_block_scan(t, name, f, key, key_length, mode, first);
  }
  return plain_scan(t, name, f, key, key_length, mode, first);
}

// The lookup uses at most the first 10 bytes of the trimmed name, so a
// trimmed copy of those stands for a constant name.
struct trimmed_name {
  char text[DBF_NAME_SIGNIFICANT + 1];
};

trimmed_name trim_constant(const char* name) {
  size_t n = strlen(name);
  while (n > 0 && name[n - 1] == ' ') {
    --n;
  }
  trimmed_name copy{};
  memcpy(copy.text, name, n < DBF_NAME_SIGNIFICANT ? n : DBF_NAME_SIGNIFICANT);
  return copy;
}

}  // namespace

bool dbf_find_first(dbf_table* t, char* field_name, field_key key,
                    match_mode mode) {
  return scan(t, trim_right(field_name), key, mode, 1);
}

bool dbf_find_next(dbf_table* t, char* field_name, field_key key,
                   match_mode mode) {
  trim_right(field_name);
  return scan(t, field_name, key, mode, t->current_record + 1);
}

bool dbf_find_first(dbf_table* t, const char* field_name, field_key key,
                    match_mode mode) {
  return scan(t, trim_constant(field_name).text, key, mode, 1);
}

bool dbf_find_next(dbf_table* t, const char* field_name, field_key key,
                   match_mode mode) {
  return scan(t, trim_constant(field_name).text, key, mode,
              t->current_record + 1);
}
