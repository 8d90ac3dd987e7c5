// output/out_channel.cc: the output channel, the two fatal messages, the
// warnings and the zero-filling allocator. A failed write is found by the
// stream's sticky error indicator, tested after every formatted write.
#include "output/out_channel.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

FILE* out_stream = stdout;
bool disk_full_guard = false;

namespace {

constexpr const char* DEFAULT_OUTPUT_NAME = "MOLK.OUT";
FILE* output_file = nullptr;  // the -o file, owned here

#ifdef MOLK_ALLOC_FAIL_HOOK
// Only in the test build molk_allocfail, never in molk: with
// MOLK_ALLOC_FAIL_AFTER=N in the environment, the heap supplies N blocks
// and then none, so the tests can exhaust it at any chosen allocation.
bool heap_exhausted() {
  static long remaining = [] {
    const char* n = getenv("MOLK_ALLOC_FAIL_AFTER");
    return n != nullptr ? strtol(n, nullptr, 10) : -1L;
  }();
  if (remaining < 0) {
    return false;
  }
  if (remaining == 0) {
    return true;
  }
  --remaining;
  return false;
}
#endif

void test_channel() {
  if (ferror(out_stream)) {
    stop_disk_full();
  }
}

}  // namespace

void out_write(const char* bytes, size_t n) {
  fwrite(bytes, 1, n, out_stream);
  test_channel();
}

void out_printf(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vfprintf(out_stream, fmt, ap);
  va_end(ap);
  test_channel();
}

void fatal_printf(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  va_list again;
  va_copy(again, ap);
  vfprintf(stderr, fmt, ap);  // whether this reached the device is not asked
  fflush(stderr);
  vfprintf(out_stream, fmt, again);
  va_end(again);
  va_end(ap);
  test_channel();
}

void warn_printf(const char* fmt, ...) {
  fputs("molk: ", stderr);
  va_list ap;
  va_start(ap, fmt);
  vfprintf(stderr, fmt, ap);
  va_end(ap);
  fflush(stderr);
}

void out_flush() {
  fflush(out_stream);
  test_channel();
}

void stop_disk_full() {
  if (!disk_full_guard) {
    disk_full_guard = true;
    // The write to out_stream below fails again and comes back here with
    // the guard set, which stops at once: the message is printed once.
    fatal_printf("\ndisk full or disk writing error - execution stopped\n");
    disk_full_guard = false;
  }
  fatal_stop();
}

void fatal_stop() { throw recovery_point{-1}; }

void* xcalloc(size_t size) {
  // A zero-byte request still gets a block, so that an empty result only
  // ever means an exhausted heap.
  void* block = calloc(size == 0 ? 1 : size, 1);
#ifdef MOLK_ALLOC_FAIL_HOOK
  if (block != nullptr && heap_exhausted()) {
    free(block);
    block = nullptr;
  }
#endif
  if (block == nullptr) {
    fatal_printf("\n\nfatal error: out of memory\n");
    fatal_stop();
  }
  return block;
}

char* xstrdup(const char* text) {
  size_t n = strlen(text);
  char* copy = static_cast<char*>(xcalloc(n + 1));
  memcpy(copy, text, n + 1);
  return copy;
}

bool out_select_file(const char* name) {
  if (name[0] == '\0') {
    name = DEFAULT_OUTPUT_NAME;
  }
  FILE* f = fopen(name, "w");
  if (f == nullptr) {
    out_printf("error - cannot open file '%s'\n", name);
    return false;
  }
  output_file = f;
  out_stream = f;
  return true;
}

void out_close_file() {
  if (output_file != nullptr) {
    fclose(output_file);  // a failure here is not reported
    output_file = nullptr;
  }
  out_stream = stdout;
}

void out_reset() {
  out_close_file();
  disk_full_guard = false;
}
