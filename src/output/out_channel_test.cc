// output/out_channel_test.cc: the two fatal stops: a failed write reported
// once, and an exhausted heap, each returning to the recovery point.
#include "output/out_channel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "output/out_channel_testutil.h"

// The heap test asks for more than any heap has; the sanitizers must then
// hand back an empty result as the C library does.
extern "C" const char* __asan_default_options() {
  return "allocator_may_return_null=1";
}

TEST(OutPrintf, FailedWriteStopsOnceWithMessage) {
  out_reset();
  FILE* full = fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  setvbuf(full, nullptr, _IONBF, 0);
  out_stream = full;
  stderr_capture err;
  bool stopped = false;
  try {
    out_printf("line %d\n", 1);
  } catch (const recovery_point& p) {
    stopped = true;
    EXPECT_EQ(p.value, -1);
  }
  EXPECT_EQ(err.text(),
            "\ndisk full or disk writing error - execution stopped\n");
  EXPECT_TRUE(stopped);
  EXPECT_TRUE(disk_full_guard);  // left set: nothing after a stop prints

  // Once stopped, a further write stops again without a second message.
  stderr_capture again;
  EXPECT_THROW(out_printf("more\n"), recovery_point);
  EXPECT_EQ(again.text(), "");
  fclose(full);
  out_reset();
  EXPECT_FALSE(disk_full_guard);
}

TEST(Xcalloc, ZeroFilledAndNeverEmpty) {
  auto* p = static_cast<unsigned char*>(xcalloc(64));
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(p[i], 0);
  }
  free(p);
  free(xcalloc(0));  // a zero-byte block is a block, not an empty result
  char* s = xstrdup("abc");
  EXPECT_STREQ(s, "abc");
  free(s);
}

TEST(Xcalloc, ExhaustedHeapStopsWithMessage) {
  out_reset();
  channel_capture out;
  stderr_capture err;
  EXPECT_THROW(xcalloc(SIZE_MAX / 2), recovery_point);
  // The sanitizer build may warn about the request on stderr first.
  EXPECT_TRUE(err.text().ends_with("\n\nfatal error: out of memory\n"));
  EXPECT_EQ(out.text(), "\n\nfatal error: out of memory\n");
}
