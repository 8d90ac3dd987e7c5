// tests/fuzz/fuzz_support.h: what the fuzz targets share: a temp directory
// of their own per process, files written into it, standard output sent to
// /dev/null, and the keys and commands of the stand-in console and command
// processor (fuzz_stand_ins.cc), which replace the real ones in every fuzz
// build so that no fuzzed input ever reaches a shell or the terminal.
#ifndef MOLK_TESTS_FUZZ_FUZZ_SUPPORT_H_
#define MOLK_TESTS_FUZZ_FUZZ_SUPPORT_H_

#include <cstddef>
#include <cstdint>
#include <string>

// A directory under $TMPDIR (or /tmp) made at the first call, with
// everything in it removed when the process ends normally.
const std::string& fuzz_dir();
// fuzz_dir() + "/" + name.
std::string fuzz_path(const std::string& name);

// Writes `size` bytes to `path`, created or emptied; aborts on failure,
// since a fuzz run without its files would test nothing.
void fuzz_write(const std::string& path, const void* data, size_t size);
void fuzz_write(const std::string& path, const std::string& bytes);
// Creates directory `path` (and its parents); aborts on failure.
void fuzz_make_dir(const std::string& path);

// Points file descriptor 1 at /dev/null: the tool's channel is standard
// output, and a fuzzer's own reports go to standard error.
void fuzz_quiet_stdout();

// The keys that key_read hands out from now on, in order; then KEY_END.
void fuzz_set_keys(const std::string& keys);
// The number of command lines handed to the stand-in command processor.
extern uint64_t fuzz_commands_run;

#endif  // MOLK_TESTS_FUZZ_FUZZ_SUPPORT_H_
