// platform/host_path_posix.cc: DOS names on a POSIX host. Each component of
// a name is looked up as DOS would, without regard to letter case, and the
// status of the file found is read with stat. Within the drives of a run
// each folder is read once and each DOS name's host name found once.
#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/ascii_case.h"
#include "platform/platform.h"

namespace {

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
    if (ascii_same_ignoring_case(e->d_name, comp) &&
        (!any || strcmp(e->d_name, found->c_str()) < 0)) {
      *found = e->d_name;
      any = true;
    }
  }
  closedir(d);
  return any;
}

// The entries of a folder that share one form in ASCII capitals.
struct folded_names {
  std::string first;     // the first of them in byte order
  bool several = false;  // more than one
};

// A folder's entries as read once, by their form in ASCII capitals.
struct folder_entries {
  bool readable = false;
  std::unordered_map<std::string, folded_names> by_upper;
};

// How a folder's absolute host path lies to one current folder.
enum folder_relation { SAME, BELOW, ABOVE, APART };

// What the names in one DOS folder ("C:\SRC\") share on the way to their
// host name and to how -H shows it: the folder's host path as the walk of
// its components left it, and its place against each current folder.
struct dos_folder {
  bool mapped = false;
  std::string host;                         // ends in a separator
  const folder_entries* entries = nullptr;  // when every component matched
  bool matching = false;
  std::vector<std::string> folders;        // the current folders; none: unknown
  std::vector<folder_relation> relations;  // to each of them
  std::vector<std::string> absolute;       // `host` absolute against each
};

// What a scope of the run's drives keeps: the folders read, by the path
// they were read under, the host names of DOS names (none: unmapped) and
// the DOS folders of the names shown. One of the caches that run/caches.h
// lists.
struct kept_lookups {
  uint32_t scope = 0;
  std::unordered_map<std::string, folder_entries> folders;
  std::unordered_map<std::string, std::optional<std::string>> names;
  std::unordered_map<std::string, dos_folder> dos_folders;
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
    auto [named, added] = f.by_upper.try_emplace(ascii_upper(e->d_name));
    if (added) {
      named->second.first = e->d_name;
    } else {
      named->second.several = true;
      if (strcmp(e->d_name, named->second.first.c_str()) < 0) {
        named->second.first = e->d_name;
      }
    }
  }
  closedir(d);
  return f;
}

// `comp` as an entry of the readable folder `f` (read under the name
// `dir`) spells it: itself when that entry exists, else the first in byte
// order that equals it without regard to ASCII case. False when none does.
bool find_entry(const folder_entries& f, const std::string& dir,
                const std::string& comp, std::string* found) {
  auto it = f.by_upper.find(ascii_upper(comp));
  if (it == f.by_upper.end()) {
    return false;
  }
  const folded_names& names = it->second;
  bool exact =
      names.first == comp || (names.several && entry_exists(dir + comp));
  *found = exact ? comp : names.first;
  return true;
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
  return find_entry(f, dir, comp, found);
}

// The walk of host_match_components over `rest` from `path`, each
// component matched while `matching` holds.
void walk_components(const std::string& rest, std::string* path,
                     bool* matching) {
  size_t i = 0;
  while (i < rest.size()) {
    if (rest[i] == '/') {
      *path += rest[i++];
      continue;
    }
    size_t end = rest.find('/', i);
    if (end == std::string::npos) {
      end = rest.size();
    }
    std::string comp = rest.substr(i, end - i);
    std::string found;
    if (*matching) {
      *matching = match_component(*path, comp, &found);
      if (*matching) {
        comp = found;
      }
    }
    *path += comp;
    i = end;
  }
}

// `leaf` (a file name without separators, not "." or "..") in the folder
// `f`, as the walk of its components would spell it.
std::string leaf_on_disk(const dos_folder& f, const char* leaf) {
  std::string comp = leaf;
  std::string found;
  if (f.matching && f.entries->readable &&
      find_entry(*f.entries, f.host, comp, &found)) {
    comp = found;
  }
  return comp;
}

// `path`, absolute and lexical, with one more component `leaf`.
std::string joined(const std::string& path, const std::string& leaf) {
  return path == "/" ? path + leaf : path + "/" + leaf;
}

// Fills `f` for the DOS name `dos_name`, whose file name `leaf` ends it.
void find_dos_folder(kept_lookups& kept, const drive_map& drives,
                     const char* dos_name, const char* leaf, dos_folder* f) {
  host_name_parts parts;
  if (!dos_name_split(drives, dos_name, &parts)) {
    return;
  }
  f->mapped = true;
  // The name's rest is the folder's and then the leaf, which holds no
  // separator; the walk of the whole name goes through the folder first.
  f->host = parts.dir;
  if (!f->host.empty() && f->host.back() != '/') {
    f->host += '/';
  }
  f->matching = true;
  walk_components(parts.rest.substr(0, parts.rest.size() - strlen(leaf)),
                  &f->host, &f->matching);
  if (f->matching) {
    f->entries = &entries_of(kept, f->host);
  }
  f->folders = host_current_folders();
  for (const std::string& folder : f->folders) {
    std::string absolute = host_path_absolute(f->host, folder);
    std::string below = folder == "/" ? folder : folder + "/";
    std::string above = absolute == "/" ? absolute : absolute + "/";
    f->relations.push_back(absolute == folder              ? SAME
                           : absolute.rfind(below, 0) == 0 ? BELOW
                           : folder.rfind(above, 0) == 0   ? ABOVE
                                                           : APART);
    f->absolute.push_back(std::move(absolute));
  }
}

// host_shown_name of the name `leaf` in the DOS folder `f`: the first
// current folder that holds it, or that it is, makes it relative.
std::string shown_in(const dos_folder& f, const std::string& leaf) {
  if (f.folders.empty()) {
    return f.host + leaf;  // no current folder to make it relative to
  }
  for (size_t i = 0; i < f.folders.size(); ++i) {
    const std::string& absolute = f.absolute[i];
    switch (f.relations[i]) {
      case SAME:
        return leaf;
      case BELOW:
        return joined(absolute, leaf)
            .substr(f.folders[i] == "/" ? 1 : f.folders[i].size() + 1);
      case ABOVE:
        if (joined(absolute, leaf) == f.folders[i]) {
          return ".";  // the name is that of the current folder
        }
        break;
      case APART:
        break;
    }
  }
  return joined(f.absolute[0], leaf);
}

}  // namespace

std::string host_match_components(const host_name_parts& parts) {
  std::string path = parts.dir;
  const std::string& rest = parts.rest;
  if (!path.empty() && !rest.empty() && path.back() != '/') {
    path += '/';
  }
  bool matching = true;
  walk_components(rest, &path, &matching);
  return path;
}

bool host_shown_name_of(const char* dos_name, std::string* shown) {
  uint32_t scope;
  drive_map scratch;
  const drive_map& drives = host_drives_now(&scratch, &scope);
  const char* back = strrchr(dos_name, '\\');
  const char* slash = strrchr(dos_name, '/');
  const char* sep =
      back == nullptr || (slash != nullptr && slash > back) ? slash : back;
  const char* leaf = sep != nullptr ? sep + 1 : nullptr;
  if (scope == 0 || leaf == nullptr || *leaf == '\0' ||
      strcmp(leaf, ".") == 0 || strcmp(leaf, "..") == 0) {
    std::string host;
    if (!host_name_of(dos_name, &host)) {
      return false;
    }
    *shown = host_shown_name(host);
    return true;
  }
  kept_lookups& kept = kept_for(scope);
  auto [it, fresh] = kept.dos_folders.try_emplace(
      std::string(dos_name, static_cast<size_t>(leaf - dos_name)));
  if (fresh) {
    find_dos_folder(kept, drives, dos_name, leaf, &it->second);
  }
  if (!it->second.mapped) {
    return false;
  }
  *shown = shown_in(it->second, leaf_on_disk(it->second, leaf));
  return true;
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
