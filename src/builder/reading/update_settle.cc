// builder/reading/update_settle.cc: the PATHs, options and files that a
// run with -u takes from the record of the last build.
#include "builder/reading/update_settle.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "builder/reading/build_command.h"
#include "builder/writing/db_write.h"
#include "platform/platform.h"
#include "table/dbf.h"
#include "xref/db_find.h"

namespace molkdb {

// Settles a -u run in two stages around the walk of the sources. Before it, settle_update rewrites
// the options from the recorded command, and fills `inside` when the given PATHs cover just part
// of the recorded tree. After it, keep_recorded relies on opt.paths holding the recorded PATHs
// again: it drops found files that walk_takes refuses, adds the recorded files outside `inside`
// and sorts the whole. The verdict text is null for a usable record, so it must be tested before a
// string is made of it.
const char* verdict_text(state_verdict v) {
  return v == STATE_MISSING   ? "there is no record of a last build"
         : v == STATE_DAMAGED ? "the record of the last build is damaged"
         : v == STATE_FOREIGN ? "the record of the last build was written by "
                                "another molkdb"
         : v == STATE_OTHER_OPTIONS
             ? "the last build was made with other options"
         : v == STATE_OTHER_TABLES ? "the record of the last build is not "
                                     "that of the tables beside it"
                                   : nullptr;
}

bool settle_update(const std::string& state, molkdb_options* opt,
                   std::vector<std::string>* inside, std::string* error,
                   std::string* bytes) {
  build_command was;
  state_verdict v = read_state_command(state, &was, bytes);
  if (v != STATE_USABLE) {
    if (opt->paths_given) {
      // `inside` stays empty here, so the run goes on with the PATHs of the command line alone.
      return true;
    }
    *error = std::string(verdict_text(v)) + " (" + state +
             "), whose PATHs and options -u without PATH takes; make one "
             "with a whole build (molkdb [options] [PATH...], without -u)";
    return false;
  }
  take_set_options(&was.options, opt);
  // The language of the .c files as the last build settled it.
  opt->c_files_cxx = was.c_files_cxx;
  // Keeps settle_c_dialect from taking a new vote, which could read kept and changed files as
  // different languages.
  opt->c_files_settled = true;
  if (opt->shaping_given) {
    std::string differ =
        shaping_differences(was.options, shaping_options(*opt));
    if (!differ.empty()) {
      *error = "-u takes the options of the last build (" + state +
               "), and these differ from them: " + differ +
               "; a whole build (without -u) builds anew with them; the "
               "database was left as it was";
      return false;
    }
  } else if (!take_shaping_options(was.options, opt, error)) {
    return false;
  }
  if (!opt->paths_given) {
    opt->paths = was.paths;
    return true;
  }
  std::vector<std::string> given;
  for (const std::string& p : opt->paths) {
    if (!path_inside(absolute_path(p), was.paths)) {
      std::string recorded;
      for (const std::string& w : was.paths) {
        recorded += (recorded.empty() ? "" : " ") + w;
      }
      *error = (p.empty() ? "''" : p) +
               " lies outside the PATHs of the last build (" + recorded +
               "): -u reads again only what lies under them; a whole build "
               "(without -u) builds anew from other PATHs; the database was "
               "left as it was";
      return false;
    }
    given.push_back(absolute_path(p));
  }
  // Each given PATH lies in the recorded tree; now the reverse is tested. Recorded /src and /lib
  // with /src given leaves /lib uncovered, so `inside` becomes /src. With both given, `inside`
  // stays empty.
  for (const std::string& w : was.paths) {
    if (!path_inside(w, given)) {
      // Part of the recorded tree: the rest is kept as recorded.
      *inside = std::move(given);
      // The new build state records these options, so they must name the whole tree, not the part
      // read again.
      opt->paths = was.paths;
      return true;
    }
  }
  return true;  // the whole recorded tree, in the order given
}

bool walk_takes(const std::vector<std::string>& paths, const language_map& map,
                const std::string& path) {
  for (const std::string& root : paths) {
    // A PATH that names the file itself takes it whatever its name or language.
    if (path == root) {
      return true;
    }
    if (path_inside(path, {root})) {
      size_t from = root == "/" ? 1 : root.size() + 1;
      size_t last = path.rfind('/');
      // The search starts at the slash after the root, so hidden folders in the root's own path do
      // not count. For root /src, /src/.git/x.c has "/." at 4, before its last slash at 9, and is
      // refused; /src/a/.b.c has both at 6 and passes. No match gives npos, which passes too.
      return path.find("/.", from - 1) >= last &&
             language_of(map, path) != nullptr;
    }
  }
  return false;
}

void keep_recorded(const molkdb_options& opt, const language_map& map,
                   const std::vector<std::string>& inside,
                   const build_state& last, std::vector<found_source>* found) {
  // Done before the recorded files are added, so those are not filtered.
  std::erase_if(*found, [&](const found_source& f) {
    return !walk_takes(opt.paths, map, f.path);
  });
  for (const file_result& f : last.files) {
    if (path_inside(f.path, inside)) {
      continue;
    }
    found_source& s = found->emplace_back();
    s.path = f.path;
    s.st = {};
    // describe_files refuses what is not a regular file, and take_over needs the recorded size and
    // time to match this entry.
    s.st.st_mode = S_IFREG;
    s.st.st_size = static_cast<off_t>(f.stamp.size);
    s.st.st_mtim.tv_sec = static_cast<time_t>(f.stamp.mtime_sec);
    s.st.st_mtim.tv_nsec = f.stamp.mtime_nsec;
    s.stat_ok = true;
  }
  // With -k, argument by argument: a file under the first recorded PATH
  // that holds it.
  auto argument = [&](const std::string& path) {
    size_t a = 0;
    // Without -k every key is 0 and the path alone decides the order. With it, a file under no
    // PATH gets opt.paths.size() and sorts last.
    while (opt.build.keep_first && a < opt.paths.size() &&
           !path_inside(path, {opt.paths[a]})) {
      ++a;
    }
    return a;
  };
  std::vector<std::pair<size_t, found_source>> keyed;
  keyed.reserve(found->size());
  for (found_source& s : *found) {
    // The key is taken before the move empties the path.
    size_t a = argument(s.path);
    keyed.emplace_back(a, std::move(s));
  }
  std::sort(keyed.begin(), keyed.end(), [](const auto& x, const auto& y) {
    return x.first != y.first ? x.first < y.first
                              : x.second.path < y.second.path;
  });
  found->clear();
  for (auto& [a, s] : keyed) {
    found->push_back(std::move(s));
  }
}

std::string update_base() {
  found_database found = db_find_unnamed();
  for (const std::string& note : found.passed) {
    fprintf(stderr, "molkdb: %s\n", note.c_str());
  }
  return found.base;
}

int64_t files_in_place(const std::string& base) {
  std::string ff = database_file_names(base)[TABLE_FF];
  int fd = file_open_regular(ff.c_str());
  if (fd < 0) {
    return -1;
  }
  uint8_t header[DBF_HEADER_SIZE];
  bool ok =
      read(fd, header, sizeof header) == static_cast<ssize_t>(sizeof header);
  close(fd);
  // A short header also gives -1, for which report makes no comparison of file counts.
  return ok ? get_u32le(header + DBF_OFF_RECORD_COUNT) : -1;
}

}  // namespace molkdb
