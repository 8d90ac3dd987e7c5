// platform/big_block_test.cc: big blocks come zero-filled and hold what is
// written to them, whatever their size.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace {

TEST(BigBlock, ZeroFilledAndWritable) {
  EXPECT_EQ(big_block_new(0), nullptr);
  const size_t sizes[] = {1, 4096, (size_t{2} << 20) - 1, size_t{2} << 20,
                          (size_t{5} << 20) + 3};
  for (size_t size : sizes) {
    SCOPED_TRACE("size " + std::to_string(size));
    auto* b = static_cast<uint8_t*>(big_block_new(size));
    ASSERT_NE(b, nullptr);
    size_t nonzero = 0;
    for (size_t i = 0; i < size; ++i) {
      nonzero += b[i] != 0;
      b[i] = static_cast<uint8_t>(i);
    }
    EXPECT_EQ(nonzero, 0u);
    EXPECT_EQ(b[size - 1], static_cast<uint8_t>(size - 1));
    big_block_free(b, size);
  }
  big_block_free(nullptr, 10);  // accepted
}

}  // namespace
