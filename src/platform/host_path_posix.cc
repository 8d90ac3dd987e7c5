// platform/host_path_posix.cc: DOS names on a POSIX host. Each component of
// a name is looked up as DOS would, without regard to letter case, and the
// status of the file found is read with stat. Within the drives of a run
// each folder is read once and each DOS name's host name found once.
#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <optional>
#include <unordered_map>
#include <unordered_set>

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

std::string ascii_upper(const std::string& text) {
  std::string upper = text;
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 32);
    }
  }
  return upper;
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

// A folder's entries as read once: each name, and for each name in ASCII
// capitals the first entry in byte order that has it.
struct folder_entries {
  bool readable = false;
  std::unordered_set<std::string> names;
  std::unordered_map<std::string, std::string> by_upper;
};

// What a scope of the run's drives keeps: the folders read, by the path
// they were read under, and the host names of DOS names (none: unmapped).
struct kept_lookups {
  uint32_t scope = 0;
  std::unordered_map<std::string, folder_entries> folders;
  std::unordered_map<std::string, std::optional<std::string>> names;
};

kept_lookups& kept_for(uint32_t scope) {
  static kept_lookups kept;
  if (kept.scope != scope) {
    kept = kept_lookups{};
    kept.scope = scope;
  }
  return kept;
}

const folder_entries& entries_of(kept_lookups& kept, const std::string& dir) {
  auto [it, fresh] = kept.folders.try_emplace(dir);
  if (!fresh) {
    return it->second;
  }
  folder_entries& f = it->second;
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) {
    return f;
  }
  f.readable = true;
  while (const dirent* e = readdir(d)) {
    std::string name = e->d_name;
    auto [first, added] = f.by_upper.try_emplace(ascii_upper(name), name);
    if (!added && name < first->second) {
      first->second = name;
    }
    f.names.insert(std::move(name));
  }
  closedir(d);
  return f;
}

// One component `comp` of the folder `dir` as the file system spells it,
// in `found`: false when no entry matches.
bool match_component(const std::string& dir, const std::string& comp,
                     std::string* found) {
  uint32_t scope;
  drive_map scratch;
  host_drives_now(&scratch, &scope);
  if (scope == 0) {
    if (entry_exists(dir + comp)) {
      *found = comp;
      return true;
    }
    return find_folded(dir, comp, found);
  }
  const folder_entries& f = entries_of(kept_for(scope), dir);
  if (!f.readable) {  // a folder that may be passed but not listed
    *found = comp;
    return entry_exists(dir + comp);
  }
  if (f.names.count(comp) != 0) {
    *found = comp;
    return true;
  }
  auto it = f.by_upper.find(ascii_upper(comp));
  if (it == f.by_upper.end()) {
    return false;
  }
  *found = it->second;
  return true;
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
    std::string found;
    if (matching) {
      matching = match_component(path, comp, &found);
      if (matching) {
        comp = found;
      }
    }
    path += comp;
    i = end;
  }
  return path;
}

bool host_name_of(const char* dos_name, std::string* host) {
  uint32_t scope;
  drive_map scratch;
  const drive_map& drives = host_drives_now(&scratch, &scope);
  std::optional<std::string>* kept = nullptr;
  if (scope != 0) {
    auto [it, fresh] = kept_for(scope).names.try_emplace(dos_name);
    kept = &it->second;
    if (!fresh) {
      if (*kept) {
        *host = **kept;
      }
      return kept->has_value();
    }
  }
  host_name_parts parts;
  if (!dos_name_split(drives, dos_name, &parts)) {
    return false;
  }
  *host = host_match_components(parts);
  if (kept != nullptr) {
    *kept = *host;
  }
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
