// platform/host_path_win.cc: DOS names on Windows, where they are names of
// the host: a drive that the run's drives (MOLKDRIVES or the drive record)
// do not map is the drive itself. A mapped drive becomes its directory,
// backslashes kept. The status comes from the file's attributes; their
// times are Greenwich already.
#include <windows.h>

#include "platform/platform.h"

namespace {

// 100-nanosecond ticks of a FILETIME, and the ticks from 1601-01-01 to
// 1970-01-01.
constexpr uint64_t TICKS_PER_SECOND = 10000000;
constexpr uint64_t TICKS_TO_1970 = 116444736000000000;

bool is_separator(char c) { return c == '\\' || c == '/'; }

int64_t seconds_since_1970(const FILETIME& ft) {
  uint64_t ticks =
      (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  int64_t seconds = static_cast<int64_t>(ticks / TICKS_PER_SECOND);
  return seconds - static_cast<int64_t>(TICKS_TO_1970 / TICKS_PER_SECOND);
}

}  // namespace

bool host_name_of(const char* dos_name, std::string* host) {
  uint32_t scope;
  drive_map scratch;
  const drive_map& drives = host_drives_now(&scratch, &scope);
  host_name_parts parts;
  if (!dos_name_split(drives, dos_name, &parts)) {
    *host = dos_name;  // a drive of this machine
    return true;
  }
  // The split wrote the separators as slashes; a DOS name had backslashes.
  for (char& c : parts.rest) {
    if (c == '/') {
      c = '\\';
    }
  }
  std::string path = parts.dir;
  if (!path.empty() && !parts.rest.empty() && !is_separator(path.back())) {
    path += '\\';
  }
  *host = path + parts.rest;
  return true;
}

bool host_shown_name_of(const char* dos_name, std::string* shown) {
  std::string host;
  host_name_of(dos_name, &host);  // never false here
  *shown = host_shown_name(host);
  return true;
}

bool file_status_of(const char* dos_name, file_status* st) {
  std::string host;
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!host_name_of(dos_name, &host) ||
      GetFileAttributesExA(host.c_str(), GetFileExInfoStandard, &data) == 0) {
    return false;
  }
  st->size =
      (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  st->mtime = seconds_since_1970(data.ftLastWriteTime);
  return true;
}
