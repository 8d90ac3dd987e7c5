// platform/platform_testutil_win.cc: the test support of
// platform_testutil.h on Windows, for the tests of the *_win.cc files run
// under wine: temp directories, test files, directory listings and
// environment guards.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/platform_testutil.h"

namespace {

// Tries names molk_test_<pid>_<n> until one can be made.
constexpr unsigned TEMP_NAME_TRIES = 1000;

}  // namespace

temp_dir::temp_dir() {
  char base[MAX_PATH + 1];
  DWORD n = GetTempPathA(sizeof base, base);
  // Zero means failure, and a length above MAX_PATH means the path did not fit; in both cases path
  // stays empty and the destructor removes nothing.
  if (n == 0 || n > MAX_PATH) {
    ADD_FAILURE() << "no temp folder";
    return;
  }
  // Shared by all guards of the process, so a number is not tried twice: process 42 tries
  // molk_test_42_0, then molk_test_42_1. The process id keeps parallel test runs apart.
  static unsigned counter = 0;
  for (unsigned i = 0; i < TEMP_NAME_TRIES; ++i) {
    std::string name = std::string(base) + "molk_test_" +
                       std::to_string(GetCurrentProcessId()) + "_" +
                       std::to_string(counter++);
    // Creation fails when the name exists, so a directory left by an earlier run is passed over,
    // not adopted and later deleted.
    if (CreateDirectoryA(name.c_str(), nullptr) != 0) {
      path = name;
      return;
    }
  }
  ADD_FAILURE() << "cannot make a temp directory in " << base;
}

temp_dir::~temp_dir() {
  if (!path.empty()) {
    std::error_code ec;
    // With ec a failed removal is reported there instead of thrown out of the destructor.
    std::filesystem::remove_all(path, ec);
  }
}

std::string temp_dir::at(const std::string& name) const {
  return path + "\\" + name;
}

bool make_dir(const std::string& path) {
  return CreateDirectoryA(path.c_str(), nullptr) != 0;
}

std::vector<std::string> dir_names(const std::string& path) {
  std::vector<std::string> names;
  std::error_code ec;
  std::filesystem::directory_iterator it(path, ec);
  // The iterator leaves out "." and ".." itself. A directory that cannot be opened sets ec, so the
  // loop does not run and the list is empty; an error midway ends the list there.
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool set_mtime(const std::string& path, time_t when) {
  // 100-nanosecond ticks since 1601-01-01.
  constexpr long long TICKS_PER_SECOND = 10000000;
  constexpr long long SECONDS_1601_TO_1970 = 11644473600;
  // Moves the 1970 epoch to 1601 before scaling: a time of 1 gives 11644473601 seconds, or
  // 116444736010000000 ticks, which FILETIME takes as two 32-bit halves.
  unsigned long long ticks = static_cast<unsigned long long>(
      (static_cast<long long>(when) + SECONDS_1601_TO_1970) * TICKS_PER_SECOND);
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(ticks);
  ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileA open a directory, so the time of a
  // directory can be set too.
  HANDLE h = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    return false;
  }
  // The null pointer leaves the creation time as it is.
  bool ok = SetFileTime(h, nullptr, &ft, &ft) != 0;
  CloseHandle(h);
  return ok;
}

time_t utc_time(int year, int month, int day, int hour, int min, int sec) {
  tm broken = {};
  broken.tm_year = year - 1900;
  broken.tm_mon = month - 1;
  broken.tm_mday = day;
  broken.tm_hour = hour;
  broken.tm_min = min;
  broken.tm_sec = sec;
  return _mkgmtime(&broken);
}

env_guard::env_guard(const char* var, const char* value) : name(var) {
  const char* old = getenv(var);
  had_value = old != nullptr;
  if (had_value) {
    old_value = old;
  }
  // An empty value removes the variable.
  _putenv_s(var, value != nullptr ? value : "");
}

env_guard::~env_guard() {
  // A variable that was not set before gets the empty value, which removes it again.
  _putenv_s(name.c_str(), had_value ? old_value.c_str() : "");
}
