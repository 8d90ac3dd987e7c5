// driver/pattern.cc: search pattern normalisation. Only the blank and the
// tab count as white space, and only '*' has a meaning in a pattern.
#include "driver/pattern.h"

#include <cstring>

#include "platform/ascii_case.h"

namespace {

// Removes the character at `p`; the rest, NUL included, moves up by one.
void remove_at(char* p) { memmove(p, p + 1, strlen(p + 1) + 1); }

// Turns tabs into blanks and drops a blank at the start or after another
// blank, from the first blank or tab on. One blank may remain at the end.
void tidy_white_space(char* text) {
  char* p = strpbrk(text, " \t");
  if (p == nullptr) {
    return;
  }
  while (*p != '\0') {
    if (*p == '\t') {
      *p = ' ';
    }
    if (*p == ' ' && (p == text || p[-1] == ' ')) {
      remove_at(p);
    } else {
      ++p;
    }
  }
}

}  // namespace

char* trim_blanks(char* text) {
  if (text == nullptr) {
    return nullptr;
  }
  size_t lead = strspn(text, " ");
  if (lead > 0) {
    memmove(text, text + lead, strlen(text + lead) + 1);
  }
  size_t n = strlen(text);
  while (n > 0 && text[n - 1] == ' ') {
    --n;
  }
  text[n] = '\0';
  char* p = text;
  while (*p != '\0') {
    if (p[0] == ' ' && p[1] == ' ') {
      remove_at(p);
    } else {
      ++p;
    }
  }
  return text;
}

match_mode normalize_pattern(char* text, bool upper) {
  tidy_white_space(text);
  trim_blanks(text);
  if (upper) {
    ascii_upper_in_place(text);
  }
  if (text[0] == '*') {
    remove_at(text);
    return text[0] == '\0' ? MATCH_PREFIX : MATCH_SUBSTRING;
  }
  char* star = strchr(text, '*');
  if (star != nullptr) {
    *star = '\0';
    return MATCH_PREFIX;
  }
  return MATCH_EXACT;
}
