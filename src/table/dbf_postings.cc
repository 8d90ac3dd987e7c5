// table/dbf_postings.cc: a search of a numeric field answered from the
// records grouped by its value (dbf_postings.h).
#include "table/dbf_postings.h"

namespace {

uint32_t at(const uint8_t* words, uint32_t i) {
  return get_u32le(words + size_t{i} * 4);
}

}  // namespace

uint32_t dbf_postings_find(const dbf_postings* p, int32_t key, uint32_t first) {
  int64_t slot = int64_t{key} - p->low;
  if (slot < 0 || slot >= int64_t{p->span}) {
    return 0;
  }
  uint32_t i = static_cast<uint32_t>(slot);
  uint32_t lo = at(p->starts, i), hi = at(p->starts, i + 1);
  if (lo > hi || hi > p->records) {
    return 0;
  }
  if (p->list == nullptr) {  // positions are records less one
    uint32_t n = first > lo + 1 ? first : lo + 1;
    return n <= hi ? n : 0;
  }
  while (lo < hi) {  // the first of the value's records not below `first`
    uint32_t mid = lo + (hi - lo) / 2;
    if (at(p->list, mid) < first) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  if (lo >= at(p->starts, i + 1)) {
    return 0;
  }
  uint32_t n = at(p->list, lo);
  return n >= first && n <= p->records ? n : 0;
}
