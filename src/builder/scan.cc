// builder/scan.cc: walks folders for sources.
#include "builder/scan.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "builder/dos_names.h"

namespace molkdb {

namespace fs = std::filesystem;

namespace {

bool walk_folder(const fs::path& root,
                 const std::function<bool(const std::string&)>& wanted,
                 std::vector<std::string>* out, std::string* error) {
  std::error_code ec;
  fs::recursive_directory_iterator it(root, fs::directory_options::none, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const fs::directory_entry& e = *it;
    std::string name = e.path().filename().string();
    // Kept apart from ec, which ends the whole walk: an entry whose type cannot be told, such as a
    // dangling link, is passed over and the walk goes on.
    std::error_code type_ec;
    if (e.is_directory(type_ec)) {
      // is_directory looks through links, so a linked folder gets here too. Neither kind is
      // entered, while a hidden plain file such as sub/.dot.c still reaches the test below.
      if (name[0] == '.' || e.is_symlink(type_ec)) {
        it.disable_recursion_pending();
      }
      continue;
    }
    if (e.is_regular_file(type_ec) && wanted(name)) {
      out->push_back(host_absolute(e.path().string()));
    }
  }
  if (ec) {
    *error = "cannot read folder " + root.string() + ": " + ec.message();
    return false;
  }
  return true;
}

}  // namespace

bool collect_sources(const std::vector<std::string>& args,
                     const std::function<bool(const std::string&)>& wanted,
                     std::vector<std::string>* out, std::string* error) {
  for (const std::string& a : args) {
    std::error_code ec;
    fs::file_status st = fs::status(a, ec);
    if (ec || !fs::exists(st)) {
      *error = "cannot find " + a;
      return false;
    }
    if (fs::is_directory(st)) {
      if (!walk_folder(a, wanted, out, error)) {
        return false;
      }
    } else {
      out->push_back(host_absolute(a));
    }
  }
  // unique drops equal neighbours only, so the sort must come first. With the arguments sub and
  // sub/B.H, B.H is pushed twice, by the walk and by name, and is kept once.
  std::sort(out->begin(), out->end());
  out->erase(std::unique(out->begin(), out->end()), out->end());
  return true;
}

}  // namespace molkdb
