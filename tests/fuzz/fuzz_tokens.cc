// tests/fuzz/fuzz_tokens.cc: molkdb's reference scan (builder/reading/tokens.h)
// on an arbitrary source text; byte 0 picks the language. Every name handed on
// must lie inside the text, on a line that the text has.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "builder/reading/tokens.h"

constexpr uint8_t SYNTAXES = 14;  // molkdb::syntax has as many

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) {
    return 0;
  }
  auto lang = static_cast<molkdb::syntax>(data[0] % SYNTAXES);
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::vector<molkdb::ident_use> uses;
  uint32_t lines = 0;
  molkdb::scan_identifiers(text, &uses, &lines, lang);
  for (const molkdb::ident_use& u : uses) {
    if (u.name.empty() || u.name.data() < text.data() ||
        u.name.data() + u.name.size() > text.data() + text.size() ||
        u.line == 0 || u.line > lines) {
      __builtin_trap();
    }
  }
  return 0;
}
