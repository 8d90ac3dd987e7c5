// lsp/workspace.cc: where the session's database and sources are.
#include "lsp/workspace.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "lsp/uri.h"
#include "platform/platform.h"
#include "serve/child_run.h"
#include "xref/db_find.h"
#include "xref/db_set.h"
#include "xref/drive_record.h"
#include "xref/set_file.h"

namespace {

// Turns the parameters of initialize into the session's root, program paths, database base and
// mapped folders, then answers later questions from that state. workspace_setup settles the root
// first, since a relative database name is joined to it, and fills setup.env and setup.base before
// it calls workspace_refresh, which reads both. The refresh records the database's time, which
// workspace_note_stale compares with a file's, and the mapped folders, which workspace_maps
// searches.
std::string absolute_of(const std::string& path, const std::string& folder) {
  if (path.empty() || path[0] == '/') {
    return path;
  }
  return (folder == "/" ? "" : folder) + "/" + path;
}

std::string current_folder() {
  char buf[PATH_MAX];
  return getcwd(buf, sizeof buf) != nullptr ? buf : "/";
}

// The workspace folder of initialize: rootUri, else the first of
// workspaceFolders, else rootPath, else the server's own folder.
std::string root_of(const nlohmann::json& params) {
  std::string path;
  auto uri = params.find("rootUri");
  // A null rootUri, or one that uri_to_path refuses, leaves path empty, and the search goes on to
  // workspaceFolders.
  if (uri != params.end() && uri->is_string() &&
      uri_to_path(uri->get<std::string>(), &path)) {
    return path;
  }
  auto folders = params.find("workspaceFolders");
  if (folders != params.end() && folders->is_array() && !folders->empty() &&
      (*folders)[0].is_object() && (*folders)[0].contains("uri") &&
      (*folders)[0]["uri"].is_string() &&
      uri_to_path((*folders)[0]["uri"].get<std::string>(), &path)) {
    return path;
  }
  auto root_path = params.find("rootPath");
  if (root_path != params.end() && root_path->is_string() &&
      !root_path->get<std::string>().empty()) {
    return absolute_of(root_path->get<std::string>(), current_folder());
  }
  return current_folder();
}

// Gives "" both for a missing key and for a value that is not a string, so callers treat either as
// not set.
std::string option_string(const nlohmann::json& options, const char* key) {
  auto it = options.find(key);
  return it != options.end() && it->is_string() ? it->get<std::string>() : "";
}

// Whole seconds, or -1 when stat fails; callers read a negative time as no file.
int64_t mtime_of(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_mtime) : -1;
}

// The base of the database, as molk would read it from the root.
std::string find_base(lsp_server* s, const std::string& named) {
  if (!named.empty()) {
    return absolute_of(named, s->root);
  }
  const char* env = getenv("MOLKBASE");
  // Joined to the server's own folder, not to the root as a named database is: db/QAR with the
  // server in /home gives /home/db/QAR.
  if (env != nullptr && env[0] != '\0') {
    return absolute_of(env, current_folder());
  }
  // db_find_unnamed takes no folder, so the process moves to the root first. It stays there
  // afterwards, which changes what current_folder returns from then on.
  if (chdir(s->root.c_str()) != 0) {
    return "";
  }
  found_database found = db_find_unnamed();
  for (const std::string& line : found.passed) {
    show_message(s, 2, "molk: " + line);
  }
  return absolute_of(found.base.empty() ? "QAR" : found.base, s->root);
}

void add_mapped(lsp_server* s, const drive_map& drives) {
  s->drives = drives;
  s->mapped.clear();
  for (const std::string& dir : drives.dir) {
    if (dir.empty()) {
      continue;
    }
    std::string d = dir;
    char real[PATH_MAX];
    if (realpath(dir.c_str(), real) != nullptr) {
      d = real;
    }
    // The closing slash keeps the prefix test in workspace_maps to whole folder names: "/src/"
    // does not match "/src2/a.c", as "/src" would.
    s->mapped.push_back(d.back() == '/' ? d : d + "/");
  }
}

}  // namespace

void workspace_setup(lsp_server* s, const nlohmann::json& params) {
  s->root = root_of(params);
  // "/w//" becomes "/w", while "/" alone is kept by the size test.
  while (s->root.size() > 1 && s->root.back() == '/') {
    s->root.pop_back();
  }
  nlohmann::json options = nlohmann::json::object();
  auto it = params.find("initializationOptions");
  if (it != params.end() && it->is_object()) {
    options = *it;
  }
  s->setup.folder = s->root;
  s->setup.molk = option_string(options, "molk");
  if (s->setup.molk.empty()) {
    s->setup.molk = program_beside("molk");
  }
  s->setup.molkdb = option_string(options, "molkdb");
  if (s->setup.molkdb.empty()) {
    s->setup.molkdb = program_beside("molkdb");
  }
  if (access(s->setup.molk.c_str(), X_OK) != 0) {
    say_once(s, 1, "molk-lsp: cannot run " + s->setup.molk);
  }
  auto build = options.find("build");
  // The type is tested before get<bool>, which throws on a value of another type; the string
  // "true" therefore leaves the switch off.
  s->build =
      build != options.end() && build->is_boolean() && build->get<bool>();
  std::string drives = option_string(options, "drives");
  if (!drives.empty()) {
    s->setup.env.push_back("MOLKDRIVES=" + drives);
  }
  s->setup.base = find_base(s, option_string(options, "database"));
  workspace_refresh(s);
}

void workspace_refresh(lsp_server* s) {
  const std::string& base = s->setup.base;
  int64_t fs = mtime_of(table_file_name(base, FS_DEFAULT_NAME, "FS.DBF"));
  int64_t set = mtime_of(set_file_name(base));
  s->have_db = fs >= 0 || set >= 0;
  // The later of the two files dates the database, and a missing one drops out as -1: 100 and -1
  // give 100.
  s->db_time = fs > set ? fs : set;
  const char* env = getenv("MOLKDRIVES");
  std::string drives;
  for (const std::string& e : s->setup.env) {
    // The prefix is 11 characters long, hence substr(11). With several such entries the last one
    // counts, and an empty value falls through to the process's own MOLKDRIVES.
    if (e.rfind("MOLKDRIVES=", 0) == 0) {
      drives = e.substr(11);
    }
  }
  if (drives.empty() && env != nullptr) {
    drives = env;
  }
  if (!drives.empty()) {
    add_mapped(s, drive_map_parse(drives.c_str()));
    return;
  }
  std::string text;
  drive_map record;
  std::string path = table_file_name(base, DR_DEFAULT_NAME, DR_SUFFIX);
  if (host_read_small_file(path.c_str(), DRIVE_RECORD_LIMIT, &text) ==
          small_file::READ &&
      drive_map_of_record(text, &record)) {
    add_mapped(s, record);
  } else {
    // An empty map clears the folders of an earlier refresh, so a drive record that is gone or
    // unreadable leaves no old drives behind.
    add_mapped(s, drive_map{});
  }
}

bool workspace_maps(const lsp_server* s, const std::string& path) {
  std::string p = path;
  char real[PATH_MAX];
  if (realpath(path.c_str(), real) != nullptr) {
    p = real;
  }
  for (const std::string& dir : s->mapped) {
    // The second test accepts the mapped folder itself, whose path has no closing slash: "/src"
    // matches "/src/".
    if (p.compare(0, dir.size(), dir) == 0 || p + "/" == dir) {
      return true;
    }
  }
  return false;
}

void workspace_note_stale(lsp_server* s, const std::string& path) {
  if (path.empty() || s->stale_said.count(path) != 0) {
    return;
  }
  int64_t t = mtime_of(path);
  // A file with the same second as the database is not reported. It is not noted in stale_said
  // either, so a later change to it can still be told.
  if (t < 0 || t <= s->db_time) {
    return;
  }
  s->stale_said.insert(path);
  show_message(
      s, 2, "file '" + path + "' has changed, database may be not up-to-date");
}

std::string workspace_no_db_text(const lsp_server* s) {
  return "molk: no database for " + s->root +
         " (none named, none in it or a folder above it): build one with "
         "\"molkdb --drive C=" +
         s->root + " " + s->root +
         "\" in that folder, or set initializationOptions \"build\": true";
}
