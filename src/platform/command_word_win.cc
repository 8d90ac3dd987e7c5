// platform/command_word_win.cc: a file name as one argument of cmd.exe,
// which cannot take every name (cmd_word.cc).
#include "platform/platform.h"

bool command_word(const char* name, std::string* word) {
  return cmd_word(name, word);
}
