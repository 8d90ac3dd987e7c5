// platform/command_word_posix.cc: a file name as one argument of /bin/sh,
// which can take any name quoted.
#include "platform/platform.h"

bool command_word(const char* name, std::string* word) {
  *word = shell_word(name);
  return true;
}
