// platform/file_lock_test.cc: the shared lock of a lookup against the
// exclusive ones of molkdb, the name check after locking, the bounded wait,
// and the folder lock. Two opens of one file in one process lock against
// each other as two processes would.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "platform/platform.h"
#include "platform/platform_testutil.h"

namespace {

struct open_file {
  FILE* f;
  explicit open_file(const std::string& path) : f(fopen(path.c_str(), "rb")) {}
  ~open_file() {
    if (f != nullptr) {
      fclose(f);
    }
  }
};

TEST(FileLockShared, HeldUntilUnlockedAndKeepsMolkdbOut) {
  temp_dir dir;
  std::string path = dir.at("QARFS.DBF");
  ASSERT_TRUE(write_file(path, "fs"));
  open_file a(path), b(path);
  ASSERT_NE(a.f, nullptr);
  EXPECT_EQ(file_lock_shared(a.f, path.c_str(), 0), lock_result::HELD);
  EXPECT_EQ(file_lock_shared(b.f, path.c_str(), 0), lock_result::HELD)
      << "lookups do not keep each other out";
  exclusive_lock ex;
  EXPECT_EQ(file_lock_exclusive(path.c_str(), 0, &ex), lock_result::BUSY);
  EXPECT_EQ(ex.fd, -1);
  file_unlock(a.f);
  file_unlock(b.f);
  EXPECT_EQ(file_lock_exclusive(path.c_str(), 0, &ex), lock_result::HELD);
  open_file c(path);
  EXPECT_EQ(file_lock_shared(c.f, path.c_str(), 0), lock_result::BUSY);
  lock_release(&ex);
  EXPECT_EQ(ex.fd, -1);
  EXPECT_EQ(file_lock_shared(c.f, path.c_str(), 0), lock_result::HELD);
}

// A lookup that opened the old FS and locks it after the renames must see
// that the name has moved on, and must not keep the lock.
TEST(FileLockShared, MovedWhenTheNameNamesAnotherFile) {
  temp_dir dir;
  std::string path = dir.at("QARFS.DBF");
  const struct {
    const char* what;
    bool replace;  // else removed
  } cases[] = {{"renamed over", true}, {"removed", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(write_file(path, "old"));
    open_file old_fs(path);
    ASSERT_NE(old_fs.f, nullptr);
    std::string kept = dir.at("kept");  // a second name of the old file
    ASSERT_EQ(link(path.c_str(), kept.c_str()), 0);
    if (c.replace) {
      ASSERT_TRUE(write_file(path + ".tmp1", "new"));
      ASSERT_EQ(rename((path + ".tmp1").c_str(), path.c_str()), 0);
    } else {
      ASSERT_EQ(remove(path.c_str()), 0);
    }
    EXPECT_EQ(file_lock_shared(old_fs.f, path.c_str(), 0), lock_result::MOVED);
    exclusive_lock ex;
    EXPECT_EQ(file_lock_exclusive(kept.c_str(), 0, &ex), lock_result::HELD)
        << "the old file's lock was let go";
    lock_release(&ex);
    ASSERT_EQ(remove(kept.c_str()), 0);
  }
}

TEST(FileLockShared, WaitsForTheRenamesAtMostAsLongAsAsked) {
  temp_dir dir;
  std::string path = dir.at("QARFS.DBF");
  ASSERT_TRUE(write_file(path, "fs"));
  exclusive_lock ex;
  ASSERT_EQ(file_lock_exclusive(path.c_str(), 0, &ex), lock_result::HELD);
  open_file f(path);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(file_lock_shared(f.f, path.c_str(), 200), lock_result::BUSY);
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(200));
  EXPECT_LT(waited, std::chrono::seconds(5));
  lock_release(&ex);
}

TEST(FileLockExclusive, NoFileIsNoLock) {
  temp_dir dir;
  exclusive_lock ex;
  EXPECT_EQ(file_lock_exclusive(dir.at("QARFS.DBF").c_str(), 0, &ex),
            lock_result::UNLOCKED);
  EXPECT_EQ(ex.fd, -1);
}

TEST(FolderLock, OneHolderAtATime) {
  temp_dir dir;
  exclusive_lock first, second;
  EXPECT_EQ(folder_lock_try(dir.path.c_str(), &first), lock_result::HELD);
  EXPECT_EQ(folder_lock_try(dir.path.c_str(), &second), lock_result::BUSY);
  EXPECT_NE(second.fd, -1) << "kept open for the wait";
  lock_release(&first);
  EXPECT_TRUE(folder_lock_wait(&second));
  lock_release(&second);
  exclusive_lock none;
  EXPECT_EQ(folder_lock_try(dir.at("missing").c_str(), &none),
            lock_result::UNLOCKED);
  EXPECT_EQ(none.fd, -1);
}

TEST(PathExists, AnyEntry) {
  temp_dir dir;
  EXPECT_TRUE(path_exists(dir.path.c_str()));
  EXPECT_FALSE(path_exists(dir.at("QARFS.DBF.journal").c_str()));
  ASSERT_TRUE(write_file(dir.at("QARFS.DBF.journal"), ""));
  EXPECT_TRUE(path_exists(dir.at("QARFS.DBF.journal").c_str()));
}

}  // namespace
