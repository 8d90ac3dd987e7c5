// editor/location_cmd.cc: fills a location form with our own formatter (a
// form comes from the user and is never handed to printf), prints or runs
// the result, and reads the Y/N/Q answers.
#include "editor/location_cmd.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "output/out_channel.h"
#include "platform/ascii_case.h"
#include "platform/platform.h"

namespace {

// Appends to a fixed buffer and notes when the text no longer fits.
struct text_builder {
  char* buf;
  size_t len;
  bool fits;
};

void put(text_builder* b, const char* text, size_t n) {
  if (!b->fits || n > LOCATION_TEXT_SIZE - 1 - b->len) {
    b->fits = false;
    return;
  }
  memcpy(b->buf + b->len, text, n);
  b->len += n;
}

void put(text_builder* b, const char* text) { put(b, text, strlen(text)); }

// The form read as a format with only "%d", "%s" and "%%".
void put_formatted(text_builder* b, const char* form, const char* file_name,
                   int32_t line) {
  char number[12];  // "-2147483648" and the NUL
  snprintf(number, sizeof number, "%d", static_cast<int>(line));
  bool line_used = false;
  bool name_used = false;
  const char* p = form;
  while (*p != '\0') {
    if (p[0] == '%' && p[1] == '%') {
      put(b, "%", 1);
      p += 2;
    } else if (p[0] == '%' && p[1] == 'd' && !line_used) {
      put(b, number);
      line_used = true;
      p += 2;
    } else if (p[0] == '%' && p[1] == 's' && !name_used) {
      put(b, file_name);
      name_used = true;
      p += 2;
    } else {
      put(b, p, 1);
      ++p;
    }
  }
}

}  // namespace

bool fill_location_form(char (&out)[LOCATION_TEXT_SIZE], const char* form,
                        const char* file_name, int32_t line) {
  text_builder b = {out, 0, true};
  if (strstr(form, "%d") == nullptr && strstr(form, "%s") == nullptr) {
    put(&b, form);
    put(&b, " ", 1);
    put(&b, file_name);
  } else {
    put_formatted(&b, form, file_name, line);
  }
  out[b.fits ? b.len : 0] = '\0';
  return b.fits;
}

void run_location_command(const char* full_name, const char* shown_name,
                          int32_t line, const char* form, bool run_flag) {
  if (form[0] == '\0') {
    return;
  }
  char text[LOCATION_TEXT_SIZE];
  if (!run_flag) {
    if (!fill_location_form(text, form, shown_name, line)) {
      out_printf(
          "error - batch line for '%s' is longer than 199 characters, "
          "not printed\n",
          shown_name);
      return;
    }
    out_printf("%s\n", text);
    return;
  }
  std::string host;
  if (!host_name_of(full_name, &host)) {
    host = full_name;  // an unmapped drive: the name as it stands
  }
  std::string word;
  if (!command_word(host.c_str(), &word)) {
    out_printf(
        "error - command for '%s' cannot pass the file name literally, "
        "not run\n",
        shown_name);
    return;
  }
  if (!fill_location_form(text, form, word.c_str(), line)) {
    out_printf(
        "error - command for '%s' is longer than 199 characters, not run\n",
        shown_name);
    return;
  }
  out_flush();
  command_run(text);
}

int ask_yes_no_quit() {
  for (;;) {
    out_flush();
    int key = key_read();
    if (key == KEY_END) {
      key = 'Q';
    }
    key = ascii_upper(key);
    if (key == 'Y' || key == 'N' || key == 'Q') {
      out_printf("%c\n", key);
      return key;
    }
  }
}
