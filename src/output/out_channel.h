// output/out_channel.h: the one output channel, heap blocks that never come
// back empty, the fatal stop, and the warnings about the run's settings.
// Nothing else in the tool writes to stderr or ends the process: a stop
// throws recovery_point, which only the driver catches before it takes its
// exit path. A warning goes to stderr alone and never changes the channel.
//
// So out_printf, fatal_printf, out_flush, xcalloc and xstrdup may leave the
// caller by that throw instead of returning. Destructors run on the way, but
// a raw resource held across one of these calls (an open FILE*, a malloc'd
// block, a half-built table) is lost unless the caller catches, releases
// and rethrows, as dbf_open does with the table it is building:
//
//   try { ok = open_steps(t, name); } catch (...) { dbf_close(t); throw; }
#ifndef MOLK_OUTPUT_OUT_CHANNEL_H_
#define MOLK_OUTPUT_OUT_CHANNEL_H_

#include <cstddef>
#include <cstdio>

// The channel: standard output, or the file of the first -o that opened.
extern FILE* out_stream;
// True only while the disk-full message is being written.
extern bool disk_full_guard;

// What a fatal stop throws; the driver catches it and takes its exit path.
// `value` is always -1.
struct recovery_point {
  int value;
};

// Formatted write to out_stream; a set error indicator afterwards stops the
// run with the disk-full message.
void out_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// `n` bytes as they stand (a NUL byte too) to out_stream, tested as
// out_printf.
void out_write(const char* bytes, size_t n);
// The text to stderr, then to out_stream, with the same test as out_printf.
void fatal_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// "molk: " and the text to stderr only: a setting that the run cannot use
// as given. A failed write is not reported; the run goes on.
void warn_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Flushes out_stream (before a key is awaited or a command run) and tests it.
void out_flush();
// Reports a failed write once and stops the run.
[[noreturn]] void stop_disk_full();
// Returns control to the driver's recovery point.
[[noreturn]] void fatal_stop();

// A zero-filled block of `size` bytes; stops the run when the heap has none.
void* xcalloc(size_t size);
// A heap copy of `text`; stops the run as xcalloc does.
char* xstrdup(const char* text);

// Opens the file of an -o option (empty name: "MOLK.OUT") as the channel.
// On failure prints "error - cannot open file" to the channel, which stays
// as it was, and returns false. The driver skips it once a file is open.
bool out_select_file(const char* name);
// Closes an output file opened by -o and makes stdout the channel again.
void out_close_file();
// Back to the state of a fresh process: stdout, no output file, guard off.
void out_reset();

#endif  // MOLK_OUTPUT_OUT_CHANNEL_H_
