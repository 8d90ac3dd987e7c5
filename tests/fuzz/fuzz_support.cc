// tests/fuzz/fuzz_support.cc: the per-process temp directory and the file
// helpers of the fuzz targets.
#include "fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

// Null until fuzz_dir succeeds. The string is never deleted, so references handed out by fuzz_dir
// stay valid even while exit handlers run.
std::string* made_dir = nullptr;

void remove_dir() {
  if (made_dir != nullptr) {
    // With an error_code, a failed removal is ignored instead of throwing out of an exit handler,
    // which would terminate the process.
    std::error_code ignored;
    std::filesystem::remove_all(*made_dir, ignored);
  }
}

// abort skips atexit handlers, so the temp directory stays on disk after a failure.
[[noreturn]] void give_up(const char* what, const std::string& path) {
  fprintf(stderr, "fuzz support: cannot %s %s\n", what, path.c_str());
  abort();
}

}  // namespace

const std::string& fuzz_dir() {
  if (made_dir == nullptr) {
    const char* base = getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
        "/molk-fuzz-XXXXXX";
    // mkdtemp overwrites the six X's in place, so pattern then holds the real name.
    if (mkdtemp(pattern.data()) == nullptr) {
      give_up("create", pattern);
    }
    made_dir = new std::string(pattern);
    atexit(remove_dir);
  }
  return *made_dir;
}

std::string fuzz_path(const std::string& name) {
  return fuzz_dir() + "/" + name;
}

void fuzz_write(const std::string& path, const void* data, size_t size) {
  FILE* f = fopen(path.c_str(), "wb");
  // For size 0 fwrite is skipped, leaving an empty file. fclose is checked because buffered bytes
  // may fail only when flushed.
  if (f == nullptr || (size > 0 && fwrite(data, 1, size, f) != size) ||
      fclose(f) != 0) {
    give_up("write", path);
  }
}

void fuzz_write(const std::string& path, const std::string& bytes) {
  fuzz_write(path, bytes.data(), bytes.size());
}

void fuzz_make_dir(const std::string& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  // A directory that already exists sets no error.
  if (error) {
    give_up("create", path);
  }
}

void fuzz_quiet_stdout() {
  // Text already buffered must leave before descriptor 1 changes, or it would go to /dev/null.
  fflush(stdout);
  int null_fd = open("/dev/null", O_WRONLY);
  if (null_fd < 0 || dup2(null_fd, STDOUT_FILENO) < 0) {
    give_up("open", "/dev/null");
  }
  close(null_fd);
}
