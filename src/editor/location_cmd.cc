// editor/location_cmd.cc: fills a location form with our own formatter (a
// form comes from the user and is never handed to printf), prints or runs
// the result, and reads the Y/N/Q answers.
#include "editor/location_cmd.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "output/out_channel.h"
#include "platform/ascii_case.h"
#include "platform/platform.h"

namespace {

// Appends to a text, up to `limit` bytes, and notes when it no longer fits.
struct text_builder {
  std::string* text;
  size_t limit;
  bool fits;
};

void put(text_builder* b, const char* text, size_t n) {
  if (!b->fits || n > b->limit - b->text->size()) {
    b->fits = false;
    return;
  }
  b->text->append(text, n);
}

void put(text_builder* b, std::string_view text) {
  put(b, text.data(), text.size());
}

// The values of one form: the letter after "%" and what it stands for.
struct directive {
  char letter;
  std::string_view value;
  bool used;
};

// True when `form` holds "%" and one of the letters of `d`.
bool holds_directive(const char* form, const directive* d, size_t n) {
  for (const char* p = strchr(form, '%'); p != nullptr;
       p = strchr(p + 1, '%')) {
    for (size_t i = 0; i < n; ++i) {
      if (p[1] == d[i].letter) {
        return true;
      }
    }
  }
  return false;
}

// The form read as a format with only the directives of `d` and "%%";
// neither of them: the form, one blank and `file_name`.
void put_formatted(text_builder* b, const char* form, const char* file_name,
                   directive* d, size_t n) {
  if (!holds_directive(form, d, n)) {
    put(b, form);
    put(b, " ");
    put(b, file_name);
    return;
  }
  const char* p = form;
  while (*p != '\0') {
    if (p[0] == '%' && p[1] == '%') {
      put(b, "%", 1);
      p += 2;
      continue;
    }
    directive* found = nullptr;
    for (size_t i = 0; p[0] == '%' && i < n; ++i) {
      if (p[1] == d[i].letter && !d[i].used) {
        found = &d[i];
      }
    }
    if (found != nullptr) {
      put(b, found->value);
      found->used = true;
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
  char number[12];  // "-2147483648" and the NUL
  snprintf(number, sizeof number, "%d", static_cast<int>(line));
  directive d[] = {{'d', number, false}, {'s', file_name, false}};
  std::string text;
  text_builder b = {&text, LOCATION_TEXT_SIZE - 1, true};
  put_formatted(&b, form, file_name, d, 2);
  if (!b.fits) {
    text.clear();
  }
  memcpy(out, text.c_str(), text.size() + 1);
  return b.fits;
}

std::string fill_location_form_extras(const char* form, const char* file_name,
                                      int32_t line,
                                      const location_extras& extras) {
  char number[12];  // "-2147483648" and the NUL
  snprintf(number, sizeof number, "%d", static_cast<int>(line));
  directive d[] = {{'d', number, false},
                   {'s', file_name, false},
                   {'n', extras.name, false},
                   {'t', extras.text, false}};
  std::string text;
  text_builder b = {&text, std::string::npos, true};
  put_formatted(&b, form, file_name, d, 4);
  return text;
}

void run_location_command(const char* full_name, const char* shown_name,
                          int32_t line, const char* form, bool run_flag,
                          const location_extras* extras) {
  if (form[0] == '\0') {
    return;
  }
  if (extras != nullptr) {
    std::string filled =
        fill_location_form_extras(form, shown_name, line, *extras);
    filled += '\n';
    out_write(filled.data(), filled.size());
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
