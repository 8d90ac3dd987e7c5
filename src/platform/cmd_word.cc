// platform/cmd_word.cc: a file name as one argument of cmd.exe, so a name
// from the database never becomes command syntax there. Pure text work.
// Inside double quotes cmd.exe takes blanks and its operators literally,
// but it still expands %VARIABLE% and has no way to write a '"' itself:
// such names are refused rather than handed over.
#include <cstring>

#include "platform/platform.h"

namespace {

// What makes cmd.exe end an argument or read syntax, besides the blank.
constexpr const char* CMD_SYNTAX = "&|<>^(),;=!";
// What no quoting keeps from cmd.exe.
constexpr const char* CMD_UNQUOTABLE = "\"%";
constexpr unsigned char ASCII_DELETE = 0x7f;

bool is_control(unsigned char c) { return c < 0x20 || c == ASCII_DELETE; }

}  // namespace

bool cmd_word(const char* name, std::string* word) {
  bool quote = *name == '\0';
  for (const char* p = name; *p != '\0'; ++p) {
    if (is_control(static_cast<unsigned char>(*p)) ||
        strchr(CMD_UNQUOTABLE, *p) != nullptr) {
      return false;
    }
    if (*p == ' ' || strchr(CMD_SYNTAX, *p) != nullptr) {
      quote = true;
    }
  }
  if (!quote) {
    *word = name;
    return true;
  }
  // The started program reads backslashes before a '"' as escapes: those
  // at the end are doubled, so the closing quote ends the argument.
  size_t len = strlen(name);
  size_t trailing = 0;
  while (trailing < len && name[len - 1 - trailing] == '\\') {
    ++trailing;
  }
  *word = "\"";
  word->append(name, len);
  word->append(trailing, '\\');
  *word += '"';
  return true;
}
