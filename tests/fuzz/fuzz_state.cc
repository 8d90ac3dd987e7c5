// tests/fuzz/fuzz_state.cc: molkdb's build state
// (builder/reading/build_state.h) read from an arbitrary body. The header that
// the body gets here has the right length and check, and the program and
// options it names are taken as those of the run, so that every input reaches
// the records. A state read as usable must hold only what its readers may
// index: names and places of uses, languages, paths in order; its command line
// is read without fault.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "builder/reading/build_state.h"
#include "builder/reading/tokens.h"

namespace {

constexpr size_t HEADER_SIZE = 92;  // magic to the table checks

void put_u64(std::string* out, size_t at, uint64_t v) {
  for (int i = 0; i < 8; ++i) {
    (*out)[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
  }
}

// The first str of `body` from `at` (u32 length, bytes), or "".
std::string_view str_at(std::string_view body, size_t* at) {
  if (body.size() - *at < 4) {
    return {};
  }
  uint32_t n = 0;
  for (int i = 3; i >= 0; --i) {
    n = n << 8 | static_cast<unsigned char>(body[*at + static_cast<size_t>(i)]);
  }
  *at += 4;
  if (n > body.size() - *at) {
    return {};
  }
  std::string_view s = body.substr(*at, n);
  *at += n;
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  std::string image = "MOLKDBST";
  image += static_cast<char>(molkdb::BUILD_STATE_VERSION);
  image.append(HEADER_SIZE - image.size(), '\0');
  put_u64(&image, 12, body.size());
  put_u64(&image, 20, molkdb::state_check(body));
  image += body;
  size_t at = 0;
  std::string program(str_at(body, &at));
  std::string options(str_at(body, &at));
  // The command line is read from any state that passes the check.
  molkdb::build_command command;
  molkdb::parse_state_command(image, &command);
  molkdb::build_state state;
  std::string detail;
  if (molkdb::parse_state(image, program, options, &state, &detail) !=
      molkdb::STATE_USABLE) {
    return 0;
  }
  if (state.groups.size() != state.names.size()) {
    __builtin_trap();
  }
  for (size_t f = 0; f < state.files.size(); ++f) {
    const molkdb::file_result& r = state.files[f];
    if (r.lang == nullptr || (f > 0 && !(state.files[f - 1].path < r.path))) {
      __builtin_trap();
    }
    for (const molkdb::file_use& u : r.uses) {
      if (u.name >= state.names.size() || u.place > molkdb::PLACE_MACRO) {
        __builtin_trap();
      }
    }
  }
  return 0;
}
