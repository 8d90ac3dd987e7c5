// platform/file_id_win.h: which file a Windows handle or name stands for,
// told by the volume's serial number and the file's index on it, as a
// device and inode number tell it on POSIX. For the other *_win.cc files.
#ifndef MOLK_PLATFORM_FILE_ID_WIN_H_
#define MOLK_PLATFORM_FILE_ID_WIN_H_

#include <windows.h>

#include <cstdint>

// One file of one volume.
struct file_id {
  DWORD volume;    // the volume's serial number
  uint64_t index;  // the file's index on the volume
  bool operator==(const file_id&) const = default;
};

// The identity of the file open as `h`. False when it cannot be read.
bool file_id_of_handle(HANDLE h, file_id* id);

// The identity of the file or folder `path` names, opened for no access at
// all (so open files of any share mode can be named). False when there is
// no such entry or it cannot be read.
bool file_id_of_path(const char* path, file_id* id);

#endif  // MOLK_PLATFORM_FILE_ID_WIN_H_
