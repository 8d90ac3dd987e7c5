// platform/big_block_posix.cc: large zero-filled blocks on pages that the
// host may back with huge pages.
#include <sys/mman.h>

#include <cstdint>

#include "platform/platform.h"

namespace {

constexpr size_t HUGE_PAGE = size_t{2} << 20;  // the usual huge page size

size_t rounded(size_t size) {
  return (size + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
}

}  // namespace

void* big_block_new(size_t size) {
  if (size == 0 || size > SIZE_MAX - 2 * HUGE_PAGE) {
    return nullptr;
  }
  size_t span = rounded(size);
  // One huge page more than needed, so that a stretch aligned to huge
  // pages lies inside; the rest is given back at once.
  void* area = mmap(nullptr, span + HUGE_PAGE, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (area == MAP_FAILED) {
    return nullptr;
  }
  uintptr_t first = reinterpret_cast<uintptr_t>(area);
  uintptr_t start = (first + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
  if (start > first) {
    munmap(area, start - first);
  }
  uintptr_t end = start + span;
  uintptr_t area_end = first + span + HUGE_PAGE;
  if (area_end > end) {
    munmap(reinterpret_cast<void*>(end), area_end - end);
  }
  void* block = reinterpret_cast<void*>(start);
  madvise(block, span, MADV_HUGEPAGE);  // a hint; small pages do as well
  return block;
}

void big_block_free(void* block, size_t size) {
  if (block != nullptr) {
    munmap(block, rounded(size));
  }
}
