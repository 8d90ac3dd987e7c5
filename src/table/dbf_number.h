// table/dbf_number.h: the value of an "N" field read where it lies in a
// record, without the copy into value_buf that dbf_get_field makes: byte
// by byte, or for a field of up to 8 bytes as one 8-byte word. The block
// search and the numeric index read every number through these; the plain
// walk reads it through dbf_get_field, and both give the same value.
#ifndef MOLK_TABLE_DBF_NUMBER_H_
#define MOLK_TABLE_DBF_NUMBER_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The value of an "N" field of `length` bytes as dbf_get_field stores it
// into a 4-byte integer zeroed before, whose width is `width` (1, 2 or 4):
// blanks and tabs, a sign, digits up to the first other byte (a NUL too),
// wrapping in 32 bits, the low 8 or 16 bits for the narrow widths.
inline int32_t dbf_number_in_place(const uint8_t* b, size_t length,
                                   size_t width) {
  const uint8_t* end = b + length;
  while (b < end && (*b == ' ' || *b == '\t')) {
    ++b;
  }
  bool negative = b < end && *b == '-';
  if (b < end && (*b == '-' || *b == '+')) {
    ++b;
  }
  uint32_t v = 0;
  for (; b < end && static_cast<uint8_t>(*b - '0') < 10; ++b) {
    v = v * 10u + static_cast<uint32_t>(*b - '0');
  }
  if (negative) {
    v = 0u - v;
  }
  if (width == 1) {
    v &= 0xFFu;
  } else if (width == 2) {
    v &= 0xFFFFu;
  }
  return static_cast<int32_t>(v);
}

// A field of 1 to 8 bytes that may be loaded as one 8-byte word (the
// bytes after it, up to 8 in all, are read and ignored): when it holds
// blanks followed by digits, as the analyser writes every number, true
// with its digits right-aligned in 8 and filled with '0' in front, the
// first in the lowest byte. False for any other text.
inline bool dbf_digit_word(const uint8_t* b, size_t length, uint64_t* digits) {
#if defined(__SSE2__)
  constexpr uint64_t BLANKS = 0x2020202020202020ull;
  uint64_t w;
  memcpy(&w, b, sizeof w);
  size_t pad = 8 - length;
  if (pad > 0) {  // shift the text up, blanks in front
    w = (w << (8 * pad)) | (BLANKS & ((uint64_t{1} << (8 * pad)) - 1));
  }
  __m128i v = _mm_cvtsi64_si128(static_cast<long long>(w));
  uint64_t blank = static_cast<uint64_t>(
      _mm_cvtsi128_si64(_mm_cmpeq_epi8(v, _mm_set1_epi8(' '))));
  uint64_t digit = static_cast<uint64_t>(_mm_cvtsi128_si64(
      _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('0' - 1)),
                    _mm_cmplt_epi8(v, _mm_set1_epi8('9' + 1)))));
  // Every byte a blank or a digit, and the blanks all in front.
  if ((blank | digit) == ~uint64_t{0} && ((blank + 1) & blank) == 0) {
    *digits = w | (blank & 0x1010101010101010ull);  // ' ' becomes '0'
    return true;
  }
  return false;
#else
  (void)b;
  (void)length;
  (void)digits;
  return false;
#endif
}

// dbf_number_in_place for a field that dbf_digit_word may load.
inline int32_t dbf_number_word(const uint8_t* b, size_t length, size_t width) {
  uint64_t d;
  if (!dbf_digit_word(b, length, &d)) {
    return dbf_number_in_place(b, length, width);
  }
  d -= 0x3030303030303030ull;
  d = d * 10 + (d >> 8);  // pairs of digits
  d = ((d & 0x000000FF000000FFull) * (100 + (1000000ull << 32)) +
       ((d >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32))) >>
      32;
  // At most 99999999; a field of 1 or 2 bytes holds at most 99, which its
  // narrow width keeps whole.
  return static_cast<int32_t>(d);
}

// The digit word of `key` as dbf_digit_word gives it for a field holding
// that number; false when no such field can hold it (below 0 or above 8
// digits).
inline bool dbf_key_digit_word(int32_t key, uint64_t* digits) {
  if (key < 0 || key > 99999999) {
    return false;
  }
  uint64_t w = 0;
  uint32_t v = static_cast<uint32_t>(key);
  for (int i = 7; i >= 0; --i, v /= 10) {
    w |= uint64_t{'0' + v % 10} << (8 * i);
  }
  *digits = w;
  return true;
}

#endif  // MOLK_TABLE_DBF_NUMBER_H_
