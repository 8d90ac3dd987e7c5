// table/dbf_block_scan.cc: the field search over blocks (see
// dbf_block_scan.h). A "C" value is what dbf_get_field makes of the field:
// its bytes up to the first NUL, trailing blanks removed; the comparisons
// below work on the bytes in place with that in mind.
#include "table/dbf_block_scan.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "table/dbf_block.h"
#include "table/dbf_index.h"
#include "table/dbf_number.h"
#include "table/dbf_postings.h"

namespace {

size_t numeric_width(const field_desc* f) {
  return f->length < 4 ? f->length : 4;
}

// What the plain walk compares, with the key's trailing blanks gone (so
// its last byte, if any, is no blank) and no NUL in it.
struct probe {
  const field_desc* f;
  field_key key;
  size_t key_length;
  match_mode mode;
  size_t width;  // "N" only
};

// The bytes of the field from the key's end on are blanks up to the end
// of the field or a NUL.
bool blank_rest(const uint8_t* b, size_t from, size_t length) {
  for (size_t j = from; j < length && b[j] != 0; ++j) {
    if (b[j] != ' ') {
      return false;
    }
  }
  return true;
}

// The first of the `k` records at `base` whose field matches a "C" key
// exactly or by prefix; k when none does.
size_t first_text_match(const probe& q, const uint8_t* base, size_t k,
                        size_t record_length) {
  size_t length = q.f->length;
  if (q.key_length > length) {
    return k;
  }
  const uint8_t* key = reinterpret_cast<const uint8_t*>(q.key.text);
  const uint8_t* b = base + q.f->offset;
  for (size_t i = 0; i < k; ++i, b += record_length) {
    if (q.key_length > 0 &&
        (b[0] != key[0] || memcmp(b, key, q.key_length) != 0)) {
      continue;
    }
    if (q.mode == MATCH_PREFIX || blank_rest(b, q.key_length, length)) {
      return i;
    }
  }
  return k;
}

// The first place of `key` (k >= 1 bytes) in the n bytes at `hay`, or
// null. Sixteen places at a time are tried for the key's first and last
// byte together; only where both fit are the bytes between compared.
const uint8_t* find_text(const uint8_t* hay, size_t n, const char* key,
                         size_t k) {
  if (k > n) {
    return nullptr;
  }
  size_t i = 0;
#if defined(__SSE2__)
  if (k >= 2) {
    const __m128i first = _mm_set1_epi8(key[0]);
    const __m128i last = _mm_set1_epi8(key[k - 1]);
    for (; i + k - 1 + 16 <= n; i += 16) {
      __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + i));
      __m128i b =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + i + k - 1));
      unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(
          _mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
      while (mask != 0) {
        unsigned bit = static_cast<unsigned>(__builtin_ctz(mask));
        if (memcmp(hay + i + bit + 1, key + 1, k - 2) == 0) {
          return hay + i + bit;
        }
        mask &= mask - 1;
      }
    }
  }
#endif
  // The places left (all of them for a one-byte key): the first byte
  // found with memchr, the rest compared.
  const uint8_t* last = hay + (n - k);
  for (const uint8_t* p = hay + i; p <= last; ++p) {
    p = static_cast<const uint8_t*>(
        memchr(p, key[0], static_cast<size_t>(last - p) + 1));
    if (p == nullptr) {
      return nullptr;
    }
    if (memcmp(p + 1, key + 1, k - 1) == 0) {
      return p;
    }
  }
  return nullptr;
}

// The same for a key that may stand anywhere in the value: one search for
// it over the records' bytes, each hit checked to lie in the field before
// any NUL.
size_t first_substring_match(const probe& q, const uint8_t* base, size_t k,
                             size_t record_length) {
  size_t offset = q.f->offset;
  size_t length = q.f->length;
  if (q.key_length == 0) {
    return 0;
  }
  if (q.key_length > length) {
    return k;
  }
  const uint8_t* end = base + k * record_length;
  const uint8_t* from = base + offset;
  while (from < end) {
    const uint8_t* found = find_text(from, static_cast<size_t>(end - from),
                                     q.key.text, q.key_length);
    if (found == nullptr) {
      return k;
    }
    size_t at = static_cast<size_t>(found - base);
    size_t r = at / record_length;
    size_t in = at % record_length;
    const uint8_t* field = base + r * record_length + offset;
    if (in < offset) {
      from = field;  // a hit before this record's field: look in the field
      continue;
    }
    if (in + q.key_length <= offset + length &&
        memchr(field, 0, in - offset) == nullptr) {
      return r;
    }
    from = field + record_length;  // none in this record: the next one
  }
  return k;
}

// Whether the field at `b` (at most 8 bytes) holds the key: a field of
// blanks and digits holds it exactly when its digits, filled with '0' in
// front, are the key's; any other has its value worked out.
bool number_word_matches(const probe& q, const uint8_t* b, bool key_fits,
                         uint64_t key_digits) {
  uint64_t digits;
  if (dbf_digit_word(b, q.f->length, &digits)) {
    return key_fits && digits == key_digits;
  }
  return dbf_number_in_place(b, q.f->length, q.width) == q.key.number;
}

size_t first_number_match(const probe& q, const uint8_t* base, size_t k,
                          size_t record_length) {
  const uint8_t* b = base + q.f->offset;
  size_t length = q.f->length;
  if (length <= 8) {  // the blocks have the slack for a word load
    uint64_t key_digits = 0;
    bool key_fits = dbf_key_digit_word(q.key.number, &key_digits);
    size_t i = 0;
#if defined(__SSE2__)
    // Two records at a time: a pair of fields of digits neither of which
    // is the key's is ruled out; any other pair is looked at record by
    // record.
    dbf_digit_pair pair(length);
    for (; i + 2 <= k; i += 2, b += 2 * record_length) {
      uint64_t da;
      uint64_t db;
      if (pair.digits(b, b + record_length, &da, &db) &&
          (!key_fits || (da != key_digits && db != key_digits))) {
        continue;
      }
      if (number_word_matches(q, b, key_fits, key_digits)) {
        return i;
      }
      if (number_word_matches(q, b + record_length, key_fits, key_digits)) {
        return i + 1;
      }
    }
#endif
    for (; i < k; ++i, b += record_length) {
      if (number_word_matches(q, b, key_fits, key_digits)) {
        return i;
      }
    }
    return k;
  }
  for (size_t i = 0; i < k; ++i, b += record_length) {
    if (dbf_number_in_place(b, length, q.width) == q.key.number) {
      return i;
    }
  }
  return k;
}

// The same while recording: every value compared is stored in `out`, up
// to and including that of the match.
size_t first_number_match_recording(const probe& q, const uint8_t* base,
                                    size_t k, size_t record_length,
                                    int32_t* out) {
  const uint8_t* b = base + q.f->offset;
  size_t length = q.f->length;
  size_t i = 0;
#if defined(__SSE2__)
  if (length <= 8) {  // two records at a time where both hold digits
    dbf_digit_pair pair(length);
    for (; i + 2 <= k; i += 2, b += 2 * record_length) {
      uint64_t da;
      uint64_t db;
      if (pair.digits(b, b + record_length, &da, &db)) {
        out[i] = dbf_digits_value(da);
        out[i + 1] = dbf_digits_value(db);
      } else {
        out[i] = dbf_number_word(b, length, q.width);
        out[i + 1] = dbf_number_word(b + record_length, length, q.width);
      }
      if (out[i] == q.key.number) {
        return i;
      }
      if (out[i + 1] == q.key.number) {
        return i + 1;
      }
    }
  }
#endif
  for (; i < k; ++i, b += record_length) {
    out[i] = length <= 8 ? dbf_number_word(b, length, q.width)
                         : dbf_number_in_place(b, length, q.width);
    if (out[i] == q.key.number) {
      return i;
    }
  }
  return k;
}

size_t first_match(const probe& q, const uint8_t* base, size_t k,
                   size_t record_length) {
  if (q.f->type == 'N') {
    return first_number_match(q, base, k, record_length);
  }
  switch (q.mode) {
    case MATCH_EXACT:
    case MATCH_PREFIX:
      return first_text_match(q, base, k, record_length);
    case MATCH_SUBSTRING:
      return first_substring_match(q, base, k, record_length);
  }
  return k;  // any other mode matches nothing
}

// value_buf as the plain walk's last dbf_get_field left it: the field of
// the record now in record_buf.
void refresh_value_buf(dbf_table* t, const char* name, const field_desc* f) {
  if (f->type == 'C') {
    dbf_get_field(t, name, t->value_buf, t->value_size);
  } else {
    int32_t value = 0;
    dbf_get_field(t, name, &value, sizeof value);
  }
}

// Record n, read whole at `pos`, ends the search: it becomes current.
// (Should the file have lost it meanwhile, its read fails as a stream's
// would.)
void end_on(dbf_table* t, const char* name, const field_desc* f, uint32_t n,
            uint64_t pos) {
  size_t length = dbf_record_length(t);
  size_t avail = 0;
  const uint8_t* b = dbf_span(t, pos, length, DBF_READ_RANDOM, &avail);
  if (avail < length) {
    dbf_settle_short(t, pos, b, avail);
    return;
  }
  dbf_settle(t, n, pos, b);
  refresh_value_buf(t, name, f);
}

// The read at `pos` was short; `last` (0: none in this search), at
// `pos` less one record, was the last record compared.
bool end_short(dbf_table* t, const char* name, const field_desc* f,
               uint32_t last, uint64_t pos) {
  size_t length = dbf_record_length(t);
  if (last != 0) {
    end_on(t, name, f, last, pos - length);
  }
  size_t avail = 0;
  const uint8_t* b = dbf_span(t, pos, length, DBF_READ_RANDOM, &avail);
  dbf_settle_short(t, pos, b, avail < length ? avail : length);
  return false;
}

// The walk over the blocks from record `first`, read from `pos`. With
// `rec`, an index whose values run up to record first - 1, the values
// compared are stored in it, and it is complete once the walk has come to
// the end of what can be read.
bool walk(dbf_table* t, const char* name, const probe& q, uint32_t first,
          uint64_t pos, dbf_index* rec) {
  uint64_t count = dbf_record_count(t);
  size_t length = dbf_record_length(t);
  uint64_t n = first;
  while (true) {
    size_t avail = 0;
    const uint8_t* base = dbf_span(t, pos, length, DBF_READ_SCAN, &avail);
    if (avail < length) {
      if (rec != nullptr) {
        rec->complete = true;
      }
      return end_short(t, name, q.f,
                       static_cast<uint32_t>(n - 1 >= first ? n - 1 : 0), pos);
    }
    uint64_t k = avail / length;
    if (k > count - n + 1) {
      k = count - n + 1;
    }
    if (rec != nullptr && n + k - 1 > rec->capacity) {  // the file grew
      dbf_index_free(rec);
      t->index = rec = nullptr;
    }
    size_t hit =
        rec != nullptr
            ? first_number_match_recording(q, base, static_cast<size_t>(k),
                                           length, rec->values + n)
            : first_match(q, base, static_cast<size_t>(k), length);
    if (rec != nullptr) {
      rec->records = static_cast<uint32_t>(n + (hit < k ? hit : k - 1));
    }
    if (hit < k) {
      end_on(t, name, q.f, static_cast<uint32_t>(n + hit), pos + hit * length);
      return true;
    }
    n += k;
    pos += k * length;
    if (n > count) {
      if (rec != nullptr) {
        rec->complete = true;
      }
      end_on(t, name, q.f, static_cast<uint32_t>(count), pos - length);
      return false;
    }
  }
}

uint64_t place_of(const dbf_table* t, uint64_t n) {
  return dbf_header_length(t) + (n - 1) * dbf_record_length(t);
}

// The search from `first` answered by the index: the same records become
// current as in the walk, read from their places.
bool indexed(dbf_table* t, const char* name, const probe& q, uint32_t first) {
  const dbf_index* x = t->index;
  uint32_t count = dbf_record_count(t);
  if (first > x->records) {
    return end_short(t, name, q.f, 0, place_of(t, first));
  }
  uint32_t m = dbf_index_find(x, q.key.number, first);
  if (m != 0) {
    end_on(t, name, q.f, m, place_of(t, m));
    return true;
  }
  if (x->records == count) {
    end_on(t, name, q.f, count, place_of(t, count));
    return false;
  }
  return end_short(t, name, q.f, x->records, place_of(t, x->records + 1));
}

// The grouping of field `f` that the owner handed the table, if it holds
// every record of it.
const dbf_postings* postings_of(const dbf_table* t, const field_desc* f) {
  for (uint32_t i = 0; i < t->postings_count; ++i) {
    if (t->postings[i].field == f &&
        t->postings[i].records == dbf_record_count(t)) {
      return &t->postings[i];
    }
  }
  return nullptr;
}

// The search from `first` answered by the grouping: the match, or the
// last record when there is none, becomes current as in the walk.
bool grouped(dbf_table* t, const char* name, const probe& q,
             const dbf_postings* p, uint32_t first) {
  uint32_t m = dbf_postings_find(p, q.key.number, first);
  if (m != 0) {
    end_on(t, name, q.f, m, place_of(t, m));
    return true;
  }
  uint32_t count = dbf_record_count(t);
  end_on(t, name, q.f, count, place_of(t, count));
  return false;
}

// Counts the searches of a numeric field from record 1 and gets the
// field's index ready. In a table of up to DBF_INDEX_EARLY records the
// first such search records the values its walk compares, and so do the
// searches for the next match that go on after it; once they have come to
// the end of the table the next search from record 1 links them. The
// queries search on to the end anyway, so a field searched once (as the
// cross-reference list does with FE.ID_S) pays only for the recording,
// and the contents list's many searches of FS.ID_D for one pass. A search
// from record 1 that finds a recording unfinished (the searches before it
// stopped at a match, as the callers list's do when it names the item of
// a definition) reads the rest of the values in one pass, and a larger
// table gets its index in one pass at its second search from record 1.
constexpr uint32_t DBF_INDEX_EARLY = 1024 * 1024;

void consider_index(dbf_table* t, const field_desc* f, uint32_t first) {
  if (first != 1) {
    return;
  }
  if (t->index_field != f) {
    t->index_field = f;
    t->index_restarts = 0;
    t->index_given_up = false;
  }
  ++t->index_restarts;
  dbf_index* x = t->index;
  if (x != nullptr && x->field == f) {
    if (x->linked) {
      return;
    }
    if (!x->complete) {
      if (!dbf_index_finish(t, x, numeric_width(f))) {
        dbf_index_free(x);
        t->index = nullptr;
        t->index_given_up = true;
      }
      return;
    }
    if (!dbf_index_link(x)) {
      dbf_index_free(x);
      t->index = nullptr;
      t->index_given_up = true;
    }
    return;
  }
  if (t->index_given_up) {
    return;
  }
  if (dbf_record_count(t) <= DBF_INDEX_EARLY) {
    dbf_index_free(t->index);
    t->index = dbf_index_new(t, f);
  } else if (t->index_restarts >= 2) {
    dbf_index_free(t->index);
    t->index = dbf_index_build(t, f, numeric_width(f));
  } else {
    return;
  }
  t->index_given_up = t->index == nullptr;
}

}  // namespace

bool dbf_block_scan_applies(const dbf_table* t, const field_desc* f,
                            uint32_t first) {
  size_t length = dbf_record_length(t);
  if (!t->block_io || first == 0 || first > dbf_record_count(t) ||
      length == 0 || size_t{f->offset} + f->length > length) {
    return false;
  }
  if (f->type == 'C') {
    return true;
  }
  size_t width = numeric_width(f);
  return f->type == 'N' && (width == 1 || width == 2 || width == 4);
}

bool dbf_block_scan(dbf_table* t, const char* name, const field_desc* f,
                    field_key key, size_t key_length, match_mode mode,
                    uint32_t first) {
  probe q{f, key, key_length, mode, numeric_width(f)};
  uint64_t pos = dbf_position_for(t, first);
  dbf_index* rec = nullptr;
  if (f->type == 'N') {
    const dbf_postings* p = postings_of(t, f);
    if (p != nullptr && pos == place_of(t, first)) {
      return grouped(t, name, q, p, first);
    }
    consider_index(t, f, first);
    dbf_index* x = t->index;
    // The index holds the records at their places; a walk that starts
    // elsewhere (after a read wrapped around in 32 bits) reads others.
    bool in_place = pos == place_of(t, first);
    if (x != nullptr && x->field == f && in_place) {
      if (x->linked) {
        return indexed(t, name, q, first);
      }
      if (!x->complete && first == uint64_t{x->records} + 1) {
        rec = x;
      }
    }
  }
  return walk(t, name, q, first, pos, rec);
}
