// tests/windows/hold_lock.cc: holds the exclusive lock that molkdb takes on
// the FS table while it renames, for the Windows tests: `hold_lock PATH MS`
// locks PATH, writes "held" to standard output, keeps the lock for MS
// milliseconds and lets it go.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: hold_lock PATH MS\n");
    return 2;
  }
  exclusive_lock lock;
  if (file_lock_exclusive(argv[1], 0, &lock) != lock_result::HELD) {
    fprintf(stderr, "hold_lock: cannot lock %s\n", argv[1]);
    return 1;
  }
  printf("held\n");
  fflush(stdout);
  Sleep(static_cast<DWORD>(atoi(argv[2])));
  lock_release(&lock);
  return 0;
}
