// builder/sources/scan.cc: walks folders for sources with readdir, which tells
// most entries' kind without a stat of their own, reading several folders
// at a time.
#include "builder/sources/scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <unordered_set>

#include "builder/jobs.h"
#include "builder/sources/dos_names.h"

namespace molkdb {

namespace fs = std::filesystem;

namespace {

bool is_dot_or_dotdot(const char* n) {
  return n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'));
}

// The kind of entry `e` of `dir`: what readdir says, or for a link or an
// unknown type what it points at (a link to a folder is not followed, as
// `linked` tells). `st` is filled when the entry had to be looked at.
unsigned char entry_type(int dir, const dirent* e, bool* linked,
                         struct stat* st, bool* stat_ok) {
  *linked = e->d_type == DT_LNK;
  *stat_ok = false;
  if (e->d_type != DT_LNK && e->d_type != DT_UNKNOWN) {
    return e->d_type;
  }
  if (e->d_type == DT_UNKNOWN &&
      fstatat(dir, e->d_name, st, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISLNK(st->st_mode)) {
    *linked = true;
  }
  if (fstatat(dir, e->d_name, st, 0) != 0) {
    return DT_UNKNOWN;
  }
  *stat_ok = true;
  return S_ISDIR(st->st_mode)   ? DT_DIR
         : S_ISREG(st->st_mode) ? DT_REG
                                : DT_UNKNOWN;
}

// Adds the sources in the folder `path` (normal, absolute) that `wanted`
// takes to `files`, with their status (taken beside the folder, which is
// cheaper than by the whole path), and the folders to search in it to
// `folders`. 0, or the errno of a folder that could not be read.
int read_folder(const std::string& path, const source_filter& wanted,
                std::vector<found_source>* files,
                std::vector<std::string>* folders) {
  DIR* d = opendir(path.c_str());
  if (d == nullptr) {
    return errno;
  }
  std::string prefix = path == "/" ? path : path + "/";
  errno = 0;
  for (const dirent* e; (e = readdir(d)) != nullptr; errno = 0) {
    if (is_dot_or_dotdot(e->d_name)) {
      continue;
    }
    bool linked = false;
    found_source f;
    unsigned char type = entry_type(dirfd(d), e, &linked, &f.st, &f.stat_ok);
    if (type == DT_DIR) {
      if (e->d_name[0] != '.' && !linked) {
        folders->push_back(prefix + e->d_name);
      }
    } else if (type == DT_REG && wanted(e->d_name)) {
      if (!f.stat_ok) {
        f.stat_ok = fstatat(dirfd(d), e->d_name, &f.st, 0) == 0;
        f.stat_error = f.stat_ok ? 0 : errno;
        if (f.stat_error == ENOENT) {
          continue;  // removed since readdir: the walk did not find it
        }
      }
      if (f.stat_ok && !S_ISREG(f.st.st_mode)) {
        continue;  // replaced since readdir by what the walk passes over
      }
      f.path = prefix + e->d_name;
      files->push_back(std::move(f));
    }
  }
  int err = errno;
  closedir(d);
  return err;
}

// The folder `folder` (absolute, in the tree of the argument `root`,
// which is `top` made absolute) as the argument spells it.
std::string under_argument(const std::string& root, const std::string& top,
                           const std::string& folder) {
  std::string rest = folder.substr(std::min(top.size(), folder.size()));
  if (rest.empty()) {
    return root;
  }
  if (top.back() == '/') {
    rest.insert(0, 1, '/');  // the root folder: its entries follow the '/'
  }
  if (rest[0] == '/' && !root.empty() && root.back() == '/') {
    rest.erase(0, 1);
  }
  return root + rest;
}

// The folders are read on up to `jobs` threads.
bool walk_folder(const std::string& root, unsigned jobs,
                 const source_filter& wanted, std::vector<found_source>* out,
                 std::string* error) {
  std::vector<std::vector<found_source>> found(jobs < 1 ? 1 : jobs);
  std::mutex m;
  int first_error = 0;  // under m, and the folder that gave it
  std::string failed;
  auto work = [&](const std::string& folder, unsigned t,
                  std::vector<std::string>* more) {
    int err = read_folder(folder, wanted, &found[t], more);
    if (err != 0) {
      std::lock_guard<std::mutex> lock(m);
      if (first_error == 0) {
        first_error = err;
        failed = folder;
      }
    }
    return err == 0;
  };
  std::string top = host_absolute(root);
  if (!run_tree(static_cast<unsigned>(found.size()), {top}, work)) {
    *error = "cannot read folder " + under_argument(root, top, failed) + ": " +
             strerror(first_error);
    return false;
  }
  for (std::vector<found_source>& f : found) {
    out->insert(out->end(), std::make_move_iterator(f.begin()),
                std::make_move_iterator(f.end()));
  }
  return true;
}

// Adds the sources of the argument `a` to `out`, in the walk's order.
bool find_argument(const std::string& a, unsigned jobs,
                   const source_filter& wanted, std::vector<found_source>* out,
                   std::string* error) {
  std::error_code ec;
  fs::file_status st = fs::status(a, ec);
  if (ec || !fs::exists(st)) {
    *error = "cannot find " + (a.empty() ? std::string("''") : a);
    return false;
  }
  if (fs::is_directory(st)) {
    return walk_folder(a, jobs, wanted, out, error);
  }
  found_source f;
  f.path = host_absolute(a);
  f.stat_ok = stat(f.path.c_str(), &f.st) == 0;
  f.stat_error = f.stat_ok ? 0 : errno;
  out->push_back(std::move(f));
  return true;
}

// Sorts `files` by path, each path once.
void sort_by_path(std::vector<found_source>* files) {
  std::sort(files->begin(), files->end(),
            [](const found_source& x, const found_source& y) {
              return x.path < y.path;
            });
  files->erase(std::unique(files->begin(), files->end(),
                           [](const found_source& x, const found_source& y) {
                             return x.path == y.path;
                           }),
               files->end());
}

}  // namespace

bool find_sources(const std::vector<std::string>& args, unsigned jobs,
                  const source_filter& wanted, source_order order,
                  std::vector<found_source>* out, std::string* error) {
  if (order == SOURCES_BY_PATH) {
    for (const std::string& a : args) {
      if (!find_argument(a, jobs, wanted, out, error)) {
        return false;
      }
    }
    sort_by_path(out);
    return true;
  }
  std::unordered_set<std::string> taken;
  for (const std::string& a : args) {
    std::vector<found_source> mine;
    if (!find_argument(a, jobs, wanted, &mine, error)) {
      return false;
    }
    sort_by_path(&mine);
    for (found_source& f : mine) {
      if (taken.insert(f.path).second) {
        out->push_back(std::move(f));
      }
    }
  }
  return true;
}

bool collect_sources(const std::vector<std::string>& args, unsigned jobs,
                     const source_filter& wanted, source_order order,
                     std::vector<std::string>* out, std::string* error) {
  std::vector<found_source> found;
  if (!find_sources(args, jobs, wanted, order, &found, error)) {
    return false;
  }
  for (found_source& f : found) {
    out->push_back(std::move(f.path));
  }
  return true;
}

}  // namespace molkdb
