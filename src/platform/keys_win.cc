// platform/keys_win.cc: one key on Windows. A console gives a key press
// without echo and without Enter (_getch); a pipe or a file gives one
// byte, read in binary mode so that CR and Ctrl+Z come through as bytes.
#include <conio.h>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "platform/platform.h"

namespace {

// What _getch gives first for a key without a character of its own (an
// arrow, a function key); its second code follows.
constexpr int EXTENDED_KEY_FIRST[] = {0x00, 0xe0};

bool is_console(int fd) {
  HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  DWORD mode;
  return h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) != 0;
}

int console_key() {
  for (;;) {
    int key = _getch();
    if (key != EXTENDED_KEY_FIRST[0] && key != EXTENDED_KEY_FIRST[1]) {
      return key;
    }
    _getch();  // the extended key's second code, dropped with the first
  }
}

}  // namespace

int key_read_fd(int fd) {
  if (is_console(fd)) {
    return console_key();
  }
  _setmode(fd, _O_BINARY);
  unsigned char c;
  return _read(fd, &c, 1) == 1 ? c : KEY_END;
}

int key_read() { return key_read_fd(_fileno(stdin)); }
