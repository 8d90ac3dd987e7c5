// platform/file_test.cc: reads at an offset of an open file leave the
// position of the file, and of a stream on it, where they were.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/platform.h"
#include "platform/platform_testutil.h"

namespace {

TEST(FileReadAt, ReadsAtTheOffsetAndKeepsThePosition) {
  temp_dir dir;
  const std::string path = dir.at("t.bin");
  ASSERT_TRUE(write_file(path, "0123456789"));
  FILE* f = fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  char first[3] = {};
  ASSERT_EQ(fread(first, 1, 2, f), 2u);
  const int fd = fileno(f);
  const off_t position = lseek(fd, 0, SEEK_CUR);
  const struct {
    uint64_t offset;
    size_t n;
    int64_t want_count;
    std::string want;
  } cases[] = {
      {4, 3, 3, "456"}, {0, 1, 1, "0"},
      {8, 5, 2, "89"},   // fewer at the end of the file
      {10, 4, 0, ""},    // at the end
      {1000, 4, 0, ""},  // past it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    char buf[8] = {};
    EXPECT_EQ(file_read_at(fd, buf, c.n, c.offset), c.want_count);
    EXPECT_EQ(std::string(buf), c.want);
  }
  EXPECT_EQ(lseek(fd, 0, SEEK_CUR), position);
  // The stream reads on after what it had read.
  char next[3] = {};
  ASSERT_EQ(fread(next, 1, 2, f), 2u);
  EXPECT_EQ(std::string(first) + next, "0123");
  fclose(f);
  char buf[4];
  EXPECT_EQ(file_read_at(-1, buf, sizeof buf, 0), -1);
}

}  // namespace
