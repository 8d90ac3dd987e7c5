// tests/fuzz/fuzz_stand_ins.cc: harmless stand-ins for the console and the
// command processor (platform/keys_posix.cc and platform/command_posix.cc,
// which the fuzz builds leave out). Keys come from a list that the target
// sets; a command line is only measured, never run.
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "platform/platform.h"

uint64_t fuzz_commands_run = 0;

namespace {

std::string pending_keys;
size_t next_key = 0;

// A command line is composed in a 200-byte buffer; a longer one would have
// been written past it.
constexpr size_t COMMAND_TEXT_LIMIT = 199;

}  // namespace

void fuzz_set_keys(const std::string& keys) {
  pending_keys = keys;
  next_key = 0;
}

int key_read_fd(int /*fd*/) {
  if (next_key >= pending_keys.size()) {
    return KEY_END;
  }
  return static_cast<unsigned char>(pending_keys[next_key++]);
}

int key_read() { return key_read_fd(0); }

void command_run(const char* text) {
  // strlen reads the whole text, so the sanitizer sees any overread.
  if (strlen(text) > COMMAND_TEXT_LIMIT) {
    __builtin_trap();
  }
  ++fuzz_commands_run;
}
