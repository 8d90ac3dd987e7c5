// platform/shell_word.cc: a file name as one word of the POSIX shell, so a
// name from the database never becomes command syntax. Pure text work.
#include <cstring>

#include "platform/platform.h"

namespace {

// Bytes that the shell never reads as syntax, besides letters and digits.
constexpr const char* PLAIN_PUNCTUATION = "_-.,/:@%+=";

bool is_plain(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         (c >= '0' && c <= '9') ||
         (c != '\0' && strchr(PLAIN_PUNCTUATION, c) != nullptr);
}

}  // namespace

std::string shell_word(const char* name) {
  bool plain = *name != '\0';
  for (const char* p = name; *p != '\0' && plain; ++p) {
    plain = is_plain(*p);
  }
  if (plain) {
    return name;
  }
  std::string word = "'";
  for (const char* p = name; *p != '\0'; ++p) {
    if (*p == '\'') {
      word += "'\\''";
    } else {
      word += *p;
    }
  }
  word += '\'';
  return word;
}
