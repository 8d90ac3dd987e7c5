// platform/platform_testutil.cc: temp directories, test files, directory
// listings and environment guards for the tests of the host-facing code.
#include "platform/platform_testutil.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Returns 0 even when remove fails, because a nonzero result would stop nftw at that entry and
// leave the rest of the tree behind.
int remove_entry(const char* path, const struct stat*, int, FTW*) {
  remove(path);
  return 0;
}

}  // namespace

temp_dir::temp_dir() {
  const char* base = getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
      "/molk_test_XXXXXX";
  // mkdtemp writes the unique name over the six X's in place, so the pattern must be a writable
  // string. On failure path stays empty, which tells the destructor to remove nothing.
  if (mkdtemp(pattern.data()) != nullptr) {
    path = pattern;
  } else {
    ADD_FAILURE() << "cannot make a temp directory from " << pattern;
  }
}

temp_dir::~temp_dir() {
  if (!path.empty()) {
    // FTW_DEPTH hands over a directory after its contents, since remove fails on one that is not
    // empty. FTW_PHYS keeps the walk from following symbolic links out of the tree.
    nftw(path.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
  }
}

std::string temp_dir::at(const std::string& name) const {
  return path + "/" + name;
}

bool make_dir(const std::string& path) {
  return mkdir(path.c_str(), 0755) == 0;
}

std::vector<std::string> dir_names(const std::string& path) {
  std::vector<std::string> names;
  DIR* d = opendir(path.c_str());
  if (d == nullptr) {
    return names;
  }
  while (const dirent* e = readdir(d)) {
    if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) {
      names.push_back(e->d_name);
    }
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

bool set_mtime(const std::string& path, time_t when) {
  timespec times[2] = {{when, 0}, {when, 0}};
  return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

time_t utc_time(int year, int month, int day, int hour, int min, int sec) {
  tm broken = {};
  broken.tm_year = year - 1900;
  broken.tm_mon = month - 1;
  broken.tm_mday = day;
  broken.tm_hour = hour;
  broken.tm_min = min;
  broken.tm_sec = sec;
  // timegm reads the fields as Greenwich time whatever TZ says; 1 March 2000 goes in as year 100,
  // month 2, day 1.
  return timegm(&broken);
}

env_guard::env_guard(const char* var, const char* value) : name(var) {
  const char* old = getenv(var);
  had_value = old != nullptr;
  if (had_value) {
    // Copied before the variable is changed, since setenv or unsetenv may invalidate the pointer
    // from getenv.
    old_value = old;
  }
  if (value != nullptr) {
    setenv(var, value, 1);
  } else {
    unsetenv(var);
  }
}

env_guard::~env_guard() {
  if (had_value) {
    setenv(name.c_str(), old_value.c_str(), 1);
  } else {
    unsetenv(name.c_str());
  }
}
