// platform/platform_testutil.h: test support for code that touches the host:
// a temp directory removed with everything in it, files with a chosen size
// and time, the names in a directory, and environment variables set for one
// test only.
#ifndef MOLK_PLATFORM_PLATFORM_TESTUTIL_H_
#define MOLK_PLATFORM_PLATFORM_TESTUTIL_H_

#include <ctime>
#include <string>
#include <vector>

// A fresh directory under the system's temp directory, removed (with its
// contents) when the guard goes, even after a failed ASSERT.
struct temp_dir {
  std::string path;
  temp_dir();
  ~temp_dir();
  temp_dir(const temp_dir&) = delete;
  temp_dir& operator=(const temp_dir&) = delete;
  // `path` + "/" + `name`.
  std::string at(const std::string& name) const;
};

// Writes `bytes` to `path` (created or emptied); false on failure.
bool write_file(const std::string& path, const std::string& bytes);
// The whole content of `path`, empty when it cannot be read.
std::string read_file(const std::string& path);
// Creates directory `path`; false on failure.
bool make_dir(const std::string& path);
// The names of the entries of directory `path` (no "." or ".."), sorted;
// empty when it cannot be read.
std::vector<std::string> dir_names(const std::string& path);
// Sets the modification (and access) time of `path`; false on failure.
bool set_mtime(const std::string& path, time_t when);
// Seconds since 1970 of a Greenwich date and time (month 1..12).
time_t utc_time(int year, int month, int day, int hour, int min, int sec);

// Sets (or, with a null value, removes) an environment variable until the
// guard goes, then puts back what was there.
struct env_guard {
  std::string name;
  bool had_value;
  std::string old_value;
  env_guard(const char* var, const char* value);
  ~env_guard();
  env_guard(const env_guard&) = delete;
  env_guard& operator=(const env_guard&) = delete;
};

#endif  // MOLK_PLATFORM_PLATFORM_TESTUTIL_H_
