// platform/host_folder_posix.cc: host paths on a POSIX host: absolute and
// lexical forms, the current folder under the names the user may know it
// by and the folders above it, a host name shown from where the user
// stands, and a path spelled as the file system spells it.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/platform.h"

namespace {

// The components of `path` between slashes, "." and ".." resolved.
void push_components(const std::string& path, std::vector<std::string>* out) {
  // The bound is <= so that the last component, which ends at path.size(), is handled like the
  // others; i then becomes path.size() + 1 and the loop ends. An empty path makes one pass with an
  // empty component, which is dropped, as are the ones that doubled or trailing slashes give.
  size_t i = 0;
  while (i <= path.size()) {
    size_t end = path.find('/', i);
    if (end == std::string::npos) {
      end = path.size();
    }
    std::string comp = path.substr(i, end - i);
    if (comp == "..") {
      // A ".." with nothing left to remove is dropped, so "/../a" becomes "/a". `out` may already
      // hold the folder's components, which is how "../x" in "/p/q" removes "q".
      if (!out->empty()) {
        out->pop_back();
      }
    } else if (!comp.empty() && comp != ".") {
      out->push_back(std::move(comp));
    }
    i = end + 1;
  }
}

// stat follows symbolic links, so a link and its target are the same entry. A path that can't be
// read equals nothing, not even itself.
bool same_entry(const char* a, const char* b) {
  struct stat x, y;
  return stat(a, &x) == 0 && stat(b, &y) == 0 && x.st_dev == y.st_dev &&
         x.st_ino == y.st_ino;
}

std::string physical_folder() {
  std::vector<char> buf(256);
  for (;;) {
    if (getcwd(buf.data(), buf.size()) != nullptr) {
      return buf.data();
    }
    // ERANGE alone means that the buffer is too small; any other error would repeat forever, so it
    // ends in an empty name.
    if (errno != ERANGE) {
      return "";
    }
    buf.resize(buf.size() * 2);
  }
}

}  // namespace

std::string host_path_absolute(const std::string& path,
                               const std::string& folder) {
  std::vector<std::string> comps;
  if (path.empty() || path[0] != '/') {
    push_components(folder, &comps);
  }
  push_components(path, &comps);
  std::string out;
  for (const std::string& c : comps) {
    out += '/';
    out += c;
  }
  return out.empty() ? "/" : out;
}

bool host_path_is_absolute(const std::string& path) {
  return !path.empty() && path[0] == '/';
}

bool host_path_below(const std::string& path, const std::string& folder,
                     std::string* relative) {
  if (path == folder) {
    relative->assign(1, '.');  // not = ".": GCC 12 warns wrongly there
    return true;
  }
  // The slash keeps "/pq/a.c" from counting as below "/p". The root already ends in one. Both
  // paths are compared as text, so they have to be in lexical form; `relative` is left alone when
  // the answer is false.
  std::string prefix = folder == "/" ? folder : folder + "/";
  if (path.compare(0, prefix.size(), prefix) != 0) {
    return false;
  }
  *relative = path.substr(prefix.size());
  return true;
}

std::vector<std::string> host_current_folders() {
  // Within the drives of a run the names are found once: no run changes
  // its folder, and -H asks for them for every file it names. One of the
  // caches that run/caches.h lists.
  static uint32_t kept_scope = 0;
  static std::vector<std::string> kept;
  uint32_t scope;
  drive_map scratch;
  host_drives_now(&scratch, &scope);
  if (scope != 0 && scope == kept_scope) {
    return kept;
  }
  std::vector<std::string> names;
  const char* pwd = getenv("PWD");
  if (pwd != nullptr && pwd[0] == '/' && same_entry(pwd, ".")) {
    names.push_back(host_path_absolute(pwd, "/"));
  }
  std::string physical = physical_folder();
  if (!physical.empty()) {
    physical = host_path_absolute(physical, "/");
    if (names.empty() || names[0] != physical) {
      names.push_back(physical);
    }
  }
  kept_scope = scope;
  kept = names;
  return names;
}

std::string host_shown_name(const std::string& host) {
  std::vector<std::string> folders = host_current_folders();
  if (folders.empty()) {
    return host;  // no current folder to make it relative to
  }
  std::string shown;
  bool below = false;
  for (const std::string& folder : folders) {
    // A relative `host` is made absolute against the same folder it is then compared with, so it
    // is found below whichever name is tried.
    if (host_path_below(host_path_absolute(host, folder), folder, &shown)) {
      below = true;
      break;
    }
  }
  if (!below) {
    shown = host_path_absolute(host, folders[0]);
  }
  // The lexical form has lost a trailing slash, so it is put back: "src/" stays "src/". The root
  // already ends in one and gets no second.
  if (host.size() > 1 && host.back() == '/' && shown.back() != '/') {
    shown += '/';
  }
  return shown;
}

std::string host_path_on_disk(const std::string& path,
                              const std::string& folder) {
  std::string absolute = host_path_absolute(path, folder);
  return host_match_components({"/", absolute.substr(1)});
}

std::vector<parent_folder> parent_folders() {
  std::vector<parent_folder> parents;
  struct stat here;
  if (stat(".", &here) != 0) {
    return parents;
  }
  std::string name = physical_folder();
  if (name.empty()) {
    return parents;
  }
  name = host_path_absolute(name, "/");
  std::string relative;
  struct stat below = here;
  for (;;) {
    relative += "../";
    struct stat st;
    if (stat(relative.c_str(), &st) != 0 || st.st_dev != here.st_dev ||
        (st.st_ino == below.st_ino && st.st_dev == below.st_dev)) {
      return parents;  // unreadable, another file system, or past the root
    }
    // Removing the last component by text matches what "../" reaches, because getcwd gives a name
    // without symbolic links.
    name = host_path_absolute("..", name);
    folder_trust trust = FOLDER_TRUSTED;
    // Write permission for others is tested first, so it decides even when the folder also has
    // another owner.
    if (st.st_mode & S_IWOTH) {
      trust = FOLDER_OTHERS_WRITE;
    } else if (st.st_uid != geteuid()) {
      trust = FOLDER_OTHER_OWNER;
    }
    parents.push_back({relative, name, trust});
    // The next round compares with this folder: ".." of the root is the root itself, which is how
    // the loop notices the top.
    below = st;
  }
}

bool host_file_exists(const char* path) {
  struct stat st;
  return stat(path, &st) == 0;
}

bool host_same_file(const std::string& a, const std::string& b) {
  return same_entry(a.c_str(), b.c_str());
}
