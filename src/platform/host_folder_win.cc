// platform/host_folder_win.cc: host paths on Windows: absolute and lexical
// forms with backslashes, below a drive root ("C:\") or a share
// ("\\server\share\"), with letter case ignored wherever two paths are
// compared, as the file systems ignore it; the current folder and the
// folders above it; a host name shown from where the user stands; and a
// path spelled as the file system spells it.
//
// The folders above the current one are all trusted: owners and the
// POSIX write bits have no counterpart worth checking here. A folder's
// owner on Windows is often the system or the administrators (a user's
// own profile folder among them), and who may put a file into a folder is
// said by its access control list, which on a standard installation keeps
// users from writing files into the drive's root or into another user's
// profile. The search stops where another volume begins, as on POSIX.
#include <windows.h>

#include <string>
#include <vector>

#include "platform/ascii_case.h"
#include "platform/file_id_win.h"
#include "platform/platform.h"

namespace {

constexpr char SEPARATOR = '\\';

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool is_ascii_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// True when `a` begins with `b`, without regard to ASCII case.
bool begins_ignoring_ascii_case(const std::string& a, const std::string& b) {
  return ascii_same_ignoring_case(std::string_view(a).substr(0, b.size()), b);
}

// How a path begins.
enum root_kind {
  ROOT_NONE,          // "src\main.c": relative to the current folder
  ROOT_DRIVE_ONLY,    // "C:src": relative to a drive's current folder
  ROOT_OF_THE_DRIVE,  // "\src": from the root of the current drive
  ROOT_FULL,          // "C:\src", "\\server\share\src"
};

// The end of the UNC part "\\server\share" of `path` (its first two
// characters separators), at the separator after it or the end.
size_t share_end(const std::string& path) {
  size_t i = 2;
  for (int part = 0; part < 2 && i < path.size(); ++part) {
    while (i < path.size() && !is_separator(path[i])) {
      ++i;
    }
    if (part == 0 && i < path.size()) {
      ++i;
    }
  }
  return i;
}

// Splits `path` into its root, written with backslashes and ending in one
// ("C:\", "\\server\share\", "C:" for ROOT_DRIVE_ONLY, "" otherwise), and
// the rest after it.
root_kind split_root(const std::string& path, std::string* root,
                     std::string* rest) {
  if (path.size() >= 2 && is_ascii_letter(path[0]) && path[1] == ':') {
    bool full = path.size() >= 3 && is_separator(path[2]);
    *root = path.substr(0, 2) + (full ? "\\" : "");
    *rest = path.substr(full ? 3 : 2);
    return full ? ROOT_FULL : ROOT_DRIVE_ONLY;
  }
  if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
    size_t end = share_end(path);
    *root = path.substr(0, end);
    for (char& c : *root) {
      c = is_separator(c) ? SEPARATOR : c;
    }
    *root += SEPARATOR;
    *rest = end < path.size() ? path.substr(end + 1) : "";
    return ROOT_FULL;
  }
  root->clear();
  if (!path.empty() && is_separator(path[0])) {
    *rest = path.substr(1);
    return ROOT_OF_THE_DRIVE;
  }
  *rest = path;
  return ROOT_NONE;
}

// The components of `path` between separators, "." and ".." resolved.
void push_components(const std::string& path, std::vector<std::string>* out) {
  size_t i = 0;
  while (i <= path.size()) {
    size_t end = i;
    while (end < path.size() && !is_separator(path[end])) {
      ++end;
    }
    std::string comp = path.substr(i, end - i);
    if (comp == "..") {
      if (!out->empty()) {
        out->pop_back();
      }
    } else if (!comp.empty() && comp != ".") {
      out->push_back(std::move(comp));
    }
    i = end + 1;
  }
}

std::string joined(const std::string& root,
                   const std::vector<std::string>& comps) {
  std::string out = root;
  for (size_t i = 0; i < comps.size(); ++i) {
    if (i > 0) {
      out += SEPARATOR;
    }
    out += comps[i];
  }
  return out;
}

std::string current_folder() {
  std::vector<char> buf(MAX_PATH);
  for (;;) {
    DWORD n = GetCurrentDirectoryA(static_cast<DWORD>(buf.size()), buf.data());
    if (n == 0) {
      return "";
    }
    if (n < buf.size()) {
      return std::string(buf.data(), n);
    }
    buf.resize(n);
  }
}

// The entry `name` in the folder `dir` as the folder spells it: its long
// name, in its own letter case. False when there is no such entry.
bool entry_on_disk(const std::string& dir, const std::string& name,
                   std::string* spelled) {
  if (name.find_first_of("*?") != std::string::npos) {
    return false;  // no file name holds these: not a pattern for the search
  }
  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA((dir + name).c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) {
    return false;
  }
  FindClose(h);
  *spelled = found.cFileName;
  return true;
}

}  // namespace

std::string host_path_absolute(const std::string& path,
                               const std::string& folder) {
  std::string root, rest, folder_root, folder_rest;
  root_kind kind = split_root(path, &root, &rest);
  split_root(folder, &folder_root, &folder_rest);
  std::vector<std::string> comps;
  bool on_folders_drive =
      kind == ROOT_DRIVE_ONLY && begins_ignoring_ascii_case(folder_root, root);
  if (kind == ROOT_NONE || on_folders_drive) {
    push_components(folder_rest, &comps);
  }
  if (kind == ROOT_NONE || kind == ROOT_OF_THE_DRIVE || on_folders_drive) {
    root = folder_root;
  } else if (kind == ROOT_DRIVE_ONLY) {
    root += SEPARATOR;  // another drive's current folder is not known here
  }
  push_components(rest, &comps);
  return joined(root, comps);
}

bool host_path_is_absolute(const std::string& path) {
  std::string root, rest;
  return split_root(path, &root, &rest) == ROOT_FULL;
}

bool host_path_below(const std::string& path, const std::string& folder,
                     std::string* relative) {
  if (path.size() == folder.size() &&
      begins_ignoring_ascii_case(path, folder)) {
    relative->assign(1, '.');
    return true;
  }
  std::string prefix = folder;
  if (prefix.empty() || prefix.back() != SEPARATOR) {
    prefix += SEPARATOR;
  }
  if (!begins_ignoring_ascii_case(path, prefix)) {
    return false;
  }
  *relative = path.substr(prefix.size());
  return true;
}

std::vector<std::string> host_current_folders() {
  std::vector<std::string> names;
  std::string folder = current_folder();
  if (!folder.empty()) {
    names.push_back(host_path_absolute(folder, folder));
  }
  return names;
}

std::string host_shown_name(const std::string& host) {
  std::vector<std::string> folders = host_current_folders();
  if (folders.empty()) {
    return host;  // no current folder to make it relative to
  }
  std::string shown;
  if (!host_path_below(host_path_absolute(host, folders[0]), folders[0],
                       &shown)) {
    shown = host_path_absolute(host, folders[0]);
  }
  if (host.size() > 1 && is_separator(host.back()) &&
      shown.back() != SEPARATOR) {
    shown += SEPARATOR;
  }
  return shown;
}

std::string host_path_on_disk(const std::string& path,
                              const std::string& folder) {
  std::string root, rest;
  split_root(host_path_absolute(path, folder), &root, &rest);
  std::vector<std::string> comps;
  push_components(rest, &comps);
  std::string dir = root;
  size_t i = 0;
  for (; i < comps.size(); ++i) {
    std::string spelled;
    if (!entry_on_disk(dir, comps[i], &spelled)) {
      break;
    }
    comps[i] = spelled;
    dir += spelled + SEPARATOR;
  }
  return joined(root, comps);
}

std::vector<parent_folder> parent_folders() {
  std::vector<parent_folder> parents;
  std::vector<std::string> folders = host_current_folders();
  file_id here;
  if (folders.empty() || !file_id_of_path(".", &here)) {
    return parents;
  }
  std::string name = folders[0];
  std::string relative;
  for (;;) {
    std::string above = host_path_absolute("..", name);
    relative += "..\\";
    file_id id;
    if (above == name || !file_id_of_path(relative.c_str(), &id) ||
        id.volume != here.volume) {
      return parents;  // the root, unreadable, or another volume
    }
    parents.push_back({relative, above, FOLDER_TRUSTED});
    name = above;
  }
}

bool host_file_exists(const char* path) {
  return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

bool host_same_file(const std::string& a, const std::string& b) {
  file_id x, y;
  return file_id_of_path(a.c_str(), &x) && file_id_of_path(b.c_str(), &y) &&
         x == y;
}
