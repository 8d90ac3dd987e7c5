// platform/big_block_win.cc: large zero-filled blocks, from the heap on
// this host.
#include <cstdlib>

#include "platform/platform.h"

void* big_block_new(size_t size) {
  return size == 0 ? nullptr : calloc(size, 1);
}

void big_block_free(void* block, size_t) { free(block); }
