// platform/host_path_posix.cc: DOS names on a POSIX host. Each component of
// a name is looked up as DOS would, without regard to letter case, and the
// status of the file found is read with stat.
#include <dirent.h>
#include <sys/stat.h>

#include <cstring>

#include "platform/platform.h"

namespace {

bool same_ignoring_ascii_case(const char* a, const char* b, size_t b_len) {
  for (size_t i = 0; i < b_len; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') {
      x = static_cast<unsigned char>(x - 32);
    }
    if (y >= 'a' && y <= 'z') {
      y = static_cast<unsigned char>(y - 32);
    }
    if (x != y || x == '\0') {
      return false;
    }
  }
  return a[b_len] == '\0';
}

bool entry_exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The first entry of directory `dir` in byte order that equals `comp`
// ignoring ASCII case; false when there is none.
bool find_folded(const std::string& dir, const std::string& comp,
                 std::string* found) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) {
    return false;
  }
  bool any = false;
  while (const dirent* e = readdir(d)) {
    if (same_ignoring_ascii_case(e->d_name, comp.data(), comp.size()) &&
        (!any || strcmp(e->d_name, found->c_str()) < 0)) {
      *found = e->d_name;
      any = true;
    }
  }
  closedir(d);
  return any;
}

}  // namespace

std::string host_match_components(const host_name_parts& parts) {
  std::string path = parts.dir;
  const std::string& rest = parts.rest;
  if (!path.empty() && !rest.empty() && path.back() != '/') {
    path += '/';
  }
  bool matching = true;
  size_t i = 0;
  while (i < rest.size()) {
    if (rest[i] == '/') {
      path += rest[i++];
      continue;
    }
    size_t end = rest.find('/', i);
    if (end == std::string::npos) {
      end = rest.size();
    }
    std::string comp = rest.substr(i, end - i);
    std::string folded;
    if (matching && !entry_exists(path + comp)) {
      matching = find_folded(path, comp, &folded);
      if (matching) {
        comp = folded;
      }
    }
    path += comp;
    i = end;
  }
  return path;
}

bool host_name_of(const char* dos_name, std::string* host) {
  drive_map drives = drive_map_of_environment();
  host_name_parts parts;
  if (!dos_name_split(drives, dos_name, &parts)) {
    return false;
  }
  *host = host_match_components(parts);
  return true;
}

bool file_status_of(const char* dos_name, file_status* st) {
  std::string host;
  struct stat s;
  if (!host_name_of(dos_name, &host) || stat(host.c_str(), &s) != 0) {
    return false;
  }
  st->size = static_cast<uint64_t>(s.st_size);
  st->mtime = static_cast<int64_t>(s.st_mtim.tv_sec);
  return true;
}
