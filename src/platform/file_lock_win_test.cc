// platform/file_lock_win_test.cc: the locks on Windows, run under wine: the
// shared lock of a lookup against the exclusive ones of molkdb, reads that
// no lock keeps out, the name check after locking, the bounded wait, and no
// folder locks. Two opens of one file in one process lock against each
// other as two processes would.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>
#include <windows.h>

#include <chrono>
#include <cstdio>

#include "platform/platform.h"
#include "platform/platform_testutil.h"

namespace {

struct open_file {
  FILE* f;
  explicit open_file(const std::string& path) : f(fopen(path.c_str(), "rb")) {}
  // A stream on a handle opened with delete sharing, which no fopen asks
  // for: only so can the name be moved on while the file is open.
  open_file(const std::string& path, bool) : f(nullptr) {
    HANDLE h =
        CreateFileA(path.c_str(), GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    int fd = h == INVALID_HANDLE_VALUE
                 ? -1
                 : _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY);
    f = fd < 0 ? nullptr : _fdopen(fd, "rb");
  }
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

// Windows keeps the bytes under another handle's lock from being read: the
// lock must lie past the table, or a lookup could not read its header
// while molkdb renames. (Wine lets such reads through, so only a Windows
// machine tells.)
TEST(FileLockExclusive, TheTableIsStillRead) {
  temp_dir dir;
  std::string path = dir.at("QARFS.DBF");
  ASSERT_TRUE(write_file(path, "0123456789"));
  exclusive_lock ex;
  ASSERT_EQ(file_lock_exclusive(path.c_str(), 0, &ex), lock_result::HELD);
  open_file f(path);
  ASSERT_NE(f.f, nullptr);
  char buf[11] = {};
  EXPECT_EQ(fread(buf, 1, 10, f.f), 10u);
  EXPECT_STREQ(buf, "0123456789");
  EXPECT_EQ(file_read_at(_fileno(f.f), buf, 4, 6), 4);
  lock_release(&ex);
}

// A lookup that opened the old FS and locks it after the renames must see
// that the name has moved on, and must not keep the lock. (A file removed
// while it is open keeps its name on Windows until it is closed.)
TEST(FileLockShared, MovedWhenTheNameNamesAnotherFile) {
  temp_dir dir;
  std::string path = dir.at("QARFS.DBF");
  ASSERT_TRUE(write_file(path, "old"));
  std::string kept = dir.at("kept");  // a second name of the old file
  ASSERT_NE(CreateHardLinkA(kept.c_str(), path.c_str(), nullptr), 0);
  open_file old_fs(path, true);
  ASSERT_NE(old_fs.f, nullptr);
  // Windows renames no file over one that is open: the old one is moved
  // aside first.
  ASSERT_NE(MoveFileA(path.c_str(), (path + ".old").c_str()), 0);
  ASSERT_TRUE(write_file(path + ".tmp1", "new"));
  ASSERT_NE(MoveFileA((path + ".tmp1").c_str(), path.c_str()), 0);
  EXPECT_EQ(file_lock_shared(old_fs.f, path.c_str(), 0), lock_result::MOVED);
  exclusive_lock ex;
  EXPECT_EQ(file_lock_exclusive(kept.c_str(), 0, &ex), lock_result::HELD)
      << "the old file's lock was let go";
  lock_release(&ex);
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
  EXPECT_GE(waited, std::chrono::milliseconds(190));  // the tick's grain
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

TEST(FolderLock, NoneOnWindows) {
  temp_dir dir;
  exclusive_lock lock;
  EXPECT_EQ(folder_lock_try(dir.path.c_str(), &lock), lock_result::UNLOCKED);
  EXPECT_EQ(lock.fd, -1);
  lock_release(&lock);
}

TEST(PathExists, AnyEntry) {
  temp_dir dir;
  EXPECT_TRUE(path_exists(dir.path.c_str()));
  EXPECT_FALSE(path_exists(dir.at("QARFS.DBF.journal").c_str()));
  ASSERT_TRUE(write_file(dir.at("QARFS.DBF.journal"), ""));
  EXPECT_TRUE(path_exists(dir.at("QARFS.DBF.journal").c_str()));
}

}  // namespace
