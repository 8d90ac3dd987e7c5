// platform/file_id_win.cc: the volume serial number and file index of a
// handle or a name.
#include "platform/file_id_win.h"

bool file_id_of_handle(HANDLE h, file_id* id) {
  BY_HANDLE_FILE_INFORMATION info;
  if (h == INVALID_HANDLE_VALUE || GetFileInformationByHandle(h, &info) == 0) {
    return false;
  }
  id->volume = info.dwVolumeSerialNumber;
  id->index =
      (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}

bool file_id_of_path(const char* path, file_id* id) {
  // Backup semantics: a folder opens too.
  HANDLE h = CreateFileA(
      path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  bool ok = file_id_of_handle(h, id);
  if (h != INVALID_HANDLE_VALUE) {
    CloseHandle(h);
  }
  return ok;
}
