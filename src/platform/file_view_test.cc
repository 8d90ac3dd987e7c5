// platform/file_view_test.cc: a mapped file holds the file's bytes and
// zeros after them, also where the file ends on a page boundary.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/platform.h"
#include "platform/platform_testutil.h"

namespace {

TEST(FileView, BytesThenZeroSlack) {
  temp_dir dir;
  long page = sysconf(_SC_PAGESIZE);
  ASSERT_GT(page, 0);
  const size_t sizes[] = {1, 100, static_cast<size_t>(page),
                          2 * static_cast<size_t>(page) - 3};
  for (size_t size : sizes) {
    SCOPED_TRACE("size " + std::to_string(size));
    std::string bytes;
    for (size_t i = 0; i < size; ++i) {
      bytes.push_back(static_cast<char>('A' + i % 26));
    }
    std::string path = dir.at("F");
    ASSERT_TRUE(write_file(path, bytes));
    int fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    file_view view;
    ASSERT_TRUE(file_view_open(fd, size, 16, &view));
    close(fd);  // the mapping stays
    EXPECT_EQ(view.size, size);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(view.bytes), size),
              bytes);
    for (size_t i = 0; i < 16; ++i) {
      EXPECT_EQ(view.bytes[size + i], 0) << "slack byte " << i;
    }
    file_view_close(&view);
    EXPECT_EQ(view.bytes, nullptr);
  }
}

TEST(FileView, EmptyFileIsNotMapped) {
  temp_dir dir;
  std::string path = dir.at("E");
  ASSERT_TRUE(write_file(path, ""));
  int fd = open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  file_view view;
  EXPECT_FALSE(file_view_open(fd, 0, 16, &view));
  EXPECT_EQ(view.bytes, nullptr);
  close(fd);
  file_view_close(&view);  // an empty view is accepted
}

}  // namespace
