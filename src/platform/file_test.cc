// platform/file_test.cc: database files open only as regular files, at
// once whatever is in their place, and reads at an offset of an open file
// leave the position of the file, and of a stream on it, where they were.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

// A FIFO without a writer would keep a plain open waiting: here it, a
// device and a folder are refused at once (EINVAL), for reading and for a
// lock alike, and a missing file keeps its ENOENT. An open that waits
// ends the test binary (SIGALRM) rather than keeping it waiting.
TEST(FileOpenRegular, OnlyARegularFileOpens) {
  alarm(10);
  temp_dir dir;
  ASSERT_TRUE(write_file(dir.at("table"), "0123"));
  ASSERT_EQ(mkfifo(dir.at("fifo").c_str(), 0644), 0);
  ASSERT_EQ(mkdir(dir.at("folder").c_str(), 0755), 0);
  const struct {
    std::string path;
    int want_errno;  // 0: it opens
  } cases[] = {{dir.at("table"), 0},
               {dir.at("fifo"), EINVAL},
               {"/dev/zero", EINVAL},
               {dir.at("folder"), EINVAL},
               {dir.at("none"), ENOENT}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    errno = 0;
    int fd = file_open_regular(c.path.c_str());
    EXPECT_EQ(fd >= 0, c.want_errno == 0);
    if (fd >= 0) {
      EXPECT_TRUE(file_is_regular(fd));
      EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
      char buf[8] = {};
      EXPECT_EQ(read(fd, buf, sizeof buf), 4);
      close(fd);
    } else {
      EXPECT_EQ(errno, c.want_errno);
    }
    FILE* f = file_open_regular_stream(c.path.c_str());
    EXPECT_EQ(f != nullptr, c.want_errno == 0);
    if (f != nullptr) {
      fclose(f);
    }
    exclusive_lock lock;
    EXPECT_EQ(file_lock_exclusive(c.path.c_str(), 0, &lock),
              c.want_errno == 0 ? lock_result::HELD : lock_result::UNLOCKED);
    lock_release(&lock);
    EXPECT_EQ(file_open_to_lock(c.path.c_str(), &lock), c.want_errno == 0);
    lock_release(&lock);
  }
  alarm(0);
}

}  // namespace
