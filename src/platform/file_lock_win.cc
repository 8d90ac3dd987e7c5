// platform/file_lock_win.cc: the locks on database files on Windows, as
// LockFileEx locks. Windows keeps the bytes that a lock covers from other
// handles' reads, so the lock covers one byte far past the end of any table
// (LOCK_OFFSET): a table is always read as it stands, and the lock says no
// more than a POSIX lock does. A lock belongs to the handle that took it and
// goes when that is closed or its process ends; a read-only file takes a
// shared or an exclusive lock alike. Whether a name still points at an open
// file is told by the volume serial number and file index of both.
// Folders take no locks on Windows: their one user is molkdb, which runs on
// POSIX only.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>

#include "platform/file_id_win.h"
#include "platform/platform.h"

namespace {

// The locked byte: offset 2^62, past any file that the tables can be.
constexpr DWORD LOCK_OFFSET_HIGH = 0x40000000;
constexpr DWORD LOCK_OFFSET_LOW = 0;
constexpr DWORD LOCK_BYTES = 1;
// A lock found taken is polled for, starting with short naps (a
// replacement takes microseconds) and growing them to this.
constexpr DWORD FIRST_NAP_MS = 1;
constexpr DWORD LONGEST_NAP_MS = 10;
// Opens of a name that keeps pointing elsewhere before giving up.
constexpr int MOVED_ATTEMPTS = 1000;

HANDLE handle_of(int fd) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

OVERLAPPED lock_position() {
  OVERLAPPED at = {};
  at.Offset = LOCK_OFFSET_LOW;
  at.OffsetHigh = LOCK_OFFSET_HIGH;
  return at;
}

bool is_busy(DWORD err) {
  return err == ERROR_LOCK_VIOLATION || err == ERROR_IO_PENDING;
}

// Takes the lock (`flags` 0 for shared, LOCKFILE_EXCLUSIVE_LOCK) on `h`,
// polling for at most `wait_ms` milliseconds while another handle holds a
// lock against it.
lock_result lock_polling(HANDLE h, DWORD flags, int wait_ms) {
  if (h == INVALID_HANDLE_VALUE) {
    return lock_result::UNLOCKED;
  }
  ULONGLONG start = GetTickCount64();
  DWORD nap = FIRST_NAP_MS;
  for (;;) {
    OVERLAPPED at = lock_position();
    if (LockFileEx(h, flags | LOCKFILE_FAIL_IMMEDIATELY, 0, LOCK_BYTES, 0,
                   &at) != 0) {
      return lock_result::HELD;
    }
    if (!is_busy(GetLastError())) {
      return lock_result::UNLOCKED;
    }
    if (GetTickCount64() - start >= static_cast<ULONGLONG>(wait_ms)) {
      return lock_result::BUSY;
    }
    Sleep(nap);
    nap = nap * 2 < LONGEST_NAP_MS ? nap * 2 : LONGEST_NAP_MS;
  }
}

void unlock(HANDLE h) {
  OVERLAPPED at = lock_position();
  UnlockFileEx(h, 0, LOCK_BYTES, 0, &at);
}

// True when `path` names the file open as `h`.
bool names_open_file(HANDLE h, const char* path) {
  file_id open_id, named_id;
  return file_id_of_handle(h, &open_id) && file_id_of_path(path, &named_id) &&
         open_id == named_id;
}

// Opens for writing where allowed, else for reading; not inherited by the
// commands that the process starts. -1 for anything but a file on a disk.
int open_for_lock(const char* path) {
  int fd = _open(path, _O_RDWR | _O_BINARY | _O_NOINHERIT);
  if (fd < 0 && errno != ENOENT) {
    fd = _open(path, _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  }
  if (fd >= 0 && !file_is_regular(fd)) {
    _close(fd);
    fd = -1;
  }
  return fd;
}

}  // namespace

lock_result file_lock_shared(FILE* f, const char* path, int wait_ms) {
  HANDLE h = handle_of(_fileno(f));
  lock_result r = lock_polling(h, 0, wait_ms);
  if (r == lock_result::HELD && !names_open_file(h, path)) {
    unlock(h);
    r = lock_result::MOVED;
  }
  return r;
}

void file_unlock(FILE* f) { unlock(handle_of(_fileno(f))); }

bool path_exists(const char* path) {
  return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

lock_result file_lock_exclusive(const char* path, int wait_ms,
                                exclusive_lock* lock) {
  for (int attempt = 0; attempt < MOVED_ATTEMPTS; ++attempt) {
    int fd = open_for_lock(path);
    if (fd < 0) {
      return lock_result::UNLOCKED;
    }
    HANDLE h = handle_of(fd);
    lock_result r = lock_polling(h, LOCKFILE_EXCLUSIVE_LOCK, wait_ms);
    if (r == lock_result::HELD && names_open_file(h, path)) {
      lock->fd = fd;
      return r;
    }
    if (r == lock_result::HELD) {
      unlock(h);
    }
    _close(fd);
    if (r != lock_result::HELD) {
      return r;
    }
  }
  return lock_result::BUSY;
}

bool file_open_to_lock(const char* path, exclusive_lock* lock) {
  lock->fd = open_for_lock(path);
  return lock->fd >= 0;
}

lock_result file_lock_opened(exclusive_lock* lock, int wait_ms) {
  return lock->fd < 0 ? lock_result::UNLOCKED
                      : lock_polling(handle_of(lock->fd),
                                     LOCKFILE_EXCLUSIVE_LOCK, wait_ms);
}

lock_result folder_lock_try(const char*, exclusive_lock*) {
  return lock_result::UNLOCKED;
}

bool folder_lock_wait(exclusive_lock*) { return false; }

void lock_release(exclusive_lock* lock) {
  if (lock->fd >= 0) {
    unlock(handle_of(lock->fd));
    _close(lock->fd);
    lock->fd = -1;
  }
}
