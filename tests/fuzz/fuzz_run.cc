// tests/fuzz/fuzz_run.cc: whole runs of the tool, in-process through
// driver_run, on an arbitrary database. The input picks a command line and
// the answers to the editor's questions, then gives the tables:
//   byte 0   the command line (an index into COMMAND_LINES)
//   byte 1   the keys: four 2-bit choices of Y, N, Q and a key to drop
//   byte 2   bit 0 clear: split mode, the rest is up to four table images
//            (FS, FD, FE, FF) between FUZZ_TABLE_SEPARATOR; a table that
//            is not given is missing. Bit 0 set: the rest is the image of
//            the one table that bits 1-2 name, in the good database;
//            with bit 3 set too it is grown past the reader's scan block
//            (fuzz_grow_table) by byte 1 * 64 bytes more.
// The output channel is /dev/null through -o; the editor's command goes to
// the stand-in command processor, which runs nothing.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "fuzz_db.h"
#include "fuzz_support.h"

namespace {

const std::vector<std::vector<const char*>> COMMAND_LINES = {
    {"FOO"},
    {"*O"},
    {"-a", "*"},
    {"-B", "F*"},
    {"-b", "-r1", "*"},
    {"-F"},
    {"-RFOO"},
    {"-DC:\\SRC\\MAIN.C"},
    {"-e", "*"},
    {"-e", "FOO"},
    {"-b%s(%d) %d %s %%", "FOO"},
    {"-R\"bar\""},
    {"-Dc:/lib/lib.c"},
    {"-B", "-a", "*"},
    {"-H", "*"},
    {"-H", "-b%s:%d: ", "*"},
    {"-H", "-F"},
    {"-H", "-RFOO"},
    {"-H", "-e", "FOO"},
    {"-Dc/src/main.c"},
};

constexpr const char KEY_CHOICES[] = {'Y', 'N', 'Q', 'x'};
constexpr int KEY_COUNT = 4;
constexpr size_t INPUT_HEAD = 3;
constexpr uint8_t GROW_FLAG = 0x8;
constexpr size_t GROW_STEP = 64;

std::string table_file(size_t i) {
  return fuzz_path("db/QAR") + fuzz_suffix(i);
}

std::string keys_of(uint8_t bits) {
  std::string keys;
  for (int k = 0; k < KEY_COUNT; ++k) {
    keys += KEY_CHOICES[(bits >> (2 * k)) & 3];
  }
  return keys;
}

const std::string& valid_table(size_t i) {
  static const std::string images[FUZZ_TABLES] = {
      fuzz_valid_table(FUZZ_FS), fuzz_valid_table(FUZZ_FD),
      fuzz_valid_table(FUZZ_FE), fuzz_valid_table(FUZZ_FF)};
  return images[i];
}

void write_tables(const uint8_t* data, size_t size, uint8_t mode,
                  uint8_t extra) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  if (mode & 1) {
    size_t damaged = (mode >> 1) & 3;
    const std::string image =
        mode & GROW_FLAG ? fuzz_grow_table(body, extra * GROW_STEP) : body;
    for (size_t i = 0; i < FUZZ_TABLES; ++i) {
      fuzz_write(table_file(i), i == damaged ? image : valid_table(i));
    }
    return;
  }
  const std::string sep = FUZZ_TABLE_SEPARATOR;
  size_t from = 0;
  for (size_t i = 0; i < FUZZ_TABLES; ++i) {
    if (from > body.size()) {
      unlink(table_file(i).c_str());
      continue;
    }
    size_t end = body.find(sep, from);
    if (end == std::string::npos) {
      end = body.size();
    }
    fuzz_write(table_file(i), body.substr(from, end - from));
    from = end + sep.size();
  }
}

int run_command(const std::vector<const char*>& args) {
  static std::string output = "-o/dev/null";
  std::vector<std::string> texts = {"molk", output};
  texts.insert(texts.end(), args.begin(), args.end());
  // driver_run edits its arguments in place (the pattern, -R's item).
  std::vector<std::vector<char>> storage;
  for (const std::string& t : texts) {
    storage.emplace_back(t.begin(), t.end());
    storage.back().push_back('\0');
  }
  std::vector<char*> argv;
  for (auto& s : storage) {
    argv.push_back(s.data());
  }
  argv.push_back(nullptr);
  return driver_run(static_cast<int>(argv.size() - 1), argv.data());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet_stdout();
  fuzz_make_dir(fuzz_path("db"));
  // Drive C is a directory of our own, with the first source file in it.
  fuzz_make_dir(fuzz_path("c/SRC"));
  fuzz_write(fuzz_path("c/") + FUZZ_SOURCE_FILE, std::string("int;"));
  setenv("MOLKDRIVES", ("C=" + fuzz_path("c")).c_str(), 1);
  setenv("MOLKBASE", fuzz_path("db/").c_str(), 1);
  setenv("MOLKEDIT", "edit %s %d", 1);
  // Relative names (a source on no drive, -o) stay in our directory.
  if (chdir(fuzz_dir().c_str()) != 0) {
    abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < INPUT_HEAD) {
    return 0;
  }
  write_tables(data + INPUT_HEAD, size - INPUT_HEAD, data[2], data[1]);
  fuzz_set_keys(keys_of(data[1]));
  int status = run_command(COMMAND_LINES[data[0] % COMMAND_LINES.size()]);
  if (status != 100 && status != 101 && status != 102) {
    __builtin_trap();  // a run on a database always ends with one of these
  }
  return 0;
}
