// table/dbf_key.h: what a field search looks for: the value and how a "C"
// value is compared with it. The search (dbf_search.h) and its block path
// (dbf_block_scan.h) share it.
#ifndef MOLK_TABLE_DBF_KEY_H_
#define MOLK_TABLE_DBF_KEY_H_

#include <cstdint>

// How a "C" value is compared with the key.
enum match_mode : uint8_t {
  MATCH_EXACT = 0,      // the whole value equals the key
  MATCH_PREFIX = 1,     // the value begins with the key
  MATCH_SUBSTRING = 2,  // the key occurs in the value
};

// The value searched for. The type of the field decides which member
// counts: `text` for a "C" field (its trailing blanks are removed in place
// by the search), `number` for an "N" field (compared in all 32 bits,
// whatever the match mode).
struct field_key {
  char* text;
  int32_t number;
};

inline field_key key_text(char* text) { return field_key{text, 0}; }
inline field_key key_number(int32_t number) {
  return field_key{nullptr, number};
}

#endif  // MOLK_TABLE_DBF_KEY_H_
