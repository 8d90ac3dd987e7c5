// builder/run.cc: the steps of a run: options, the claim on the database,
// the languages' file mapping, the list of sources, their names, languages
// and status, what the last build recorded (-u), ctags, the identifier
// scan, the tables, the files.
#include "builder/run.h"

#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <optional>
#include <unordered_map>

#include "builder/jobs.h"
#include "builder/model/model.h"
#include "builder/options.h"
#include "builder/progress.h"
#include "builder/reading/reading.h"
#include "builder/sources/sources.h"
#include "builder/writing/writing.h"
#include "platform/platform.h"
#include "platform/version.h"
#include "table/dbf.h"
#include "xref/db_find.h"
#include "xref/db_parts.h"
#include "xref/ftime.h"
#include "xref/index_image.h"
#include "xref/records.h"

namespace molkdb {

namespace {

constexpr int EXIT_BUILT = 0;
constexpr int EXIT_STOPPED = 1;
constexpr int EXIT_USAGE = 2;
// Blocks from this size on are mapped apart and given back when freed.
constexpr int MMAP_BLOCKS_FROM = 4 << 20;

// What the last build recorded (-u), read beside the walk of the tree.
struct last_build {
  state_verdict verdict = STATE_MISSING;
  build_state state;
  std::string detail;  // the options that differ
};

// Everything one run works on.
struct build_run {
  molkdb_options opt;
  unsigned jobs = 1;
  language_map map;                    // which file is in which language
  std::vector<std::string> ctags_opt;  // the languages and kinds, for ctags
  progress prog;
  std::vector<source_file> files;    // the sources, in path order (with
                                     // -k, argument by argument)
  std::vector<file_result> results;  // one per file, in the same order
  build_state last;                  // the names the taken uses index
  size_t taken = 0;                  // results taken from the last build
  known_names known;
  tree_scan scan;          // what the tables are made from; from read_uses
                           // on it holds the files and the known names
  size_t file_count = 0;   // files.size() before they went to the scan
  size_t definitions = 0;  // tags with a body, for progress reports
  std::vector<char> read;  // per file: read by ctags or the token scan
  std::string state;       // the image of the new build state
  xref_tables tables;      // with --split, those of the whole tree
  std::vector<part_range> parts;  // with --split: more than one for a set
  // With -u and PATHs inside those of the last build: those PATHs,
  // absolute; only they are read again, the other files kept as recorded.
  std::vector<std::string> inside;
  int64_t files_before = -1;  // FF records of the database replaced, or -1
  // With -u, what the last build recorded, read from the moment the
  // options are settled (`reading` until it is done).
  last_build last_record;
  std::string state_bytes;  // the record as -u's settling read it
  std::optional<side_job> reading;
  // With -u: what the record held beside the results taken; while the
  // files read again define what they defined, the tables of the last
  // build are patched (builder/writing/db_patch.h) in place of made anew.
  left_over was;
  // The last build's names not known from the tags: the names that macros
  // make of the tags of the files read again among them. Their uses in the
  // files kept wait for the macros (builder/reading/update.h).
  pending_names pending;
  size_t names_before = 0;  // of the last build
  bool patch = false;
  std::vector<std::string> patched;      // FS, FD, FE, FF, FN, FC so made
  std::vector<std::string> last_tables;  // those of the last build
  std::string last_index;                // and its index, or empty
  std::vector<uint64_t> last_checks;     // the state's checks of them
  // With a patch, the scan and the results, freed beside the writing
  // (the job goes first, waiting for them).
  tree_scan scan_done;
  std::vector<file_result> results_done;
  std::optional<side_job> freeing;
  patched_counts counts;      // of the tables written
  bool set_for_sure = false;  // --split of a tree that needs parts: no
                              // build state, no words, no results kept
  // For a set for sure: the tag of each FS record of `tables`, which are
  // made without the records' text; the scan keeps the names and tags.
  std::vector<uint32_t> fs_tags;
  // With -u where the base holds a set: where its build state lies.
  bool base_is_set = false;
  set_state_place set_state;
  std::vector<std::string> first_part;  // with --split -u, the images of
                                        // the new set's first part
  std::atomic<size_t> parts_kept = 0;   // of the set in place (-u)
};

// With a set for sure, hands back to the system the pages that freed
// memory left whole: the threads' results are freed in their own arenas,
// which later work on the main thread does not reuse.
void give_back(const build_run& r) {
  if (r.set_for_sure) {
    malloc_trim(0);
  }
}

int stop(const std::string& message) {
  fprintf(stderr, "molkdb: %s\n", message.c_str());
  return EXIT_STOPPED;
}

file_stamp stamp_of(const struct stat& st) {
  file_stamp s;
  s.size = static_cast<uint64_t>(st.st_size);
  s.mtime_sec = st.st_mtim.tv_sec;
  s.mtime_nsec = static_cast<uint32_t>(st.st_mtim.tv_nsec);
  return s;
}

// The DOS name and language of one source, found on any thread.
struct file_facts {
  dos_name dos;
  std::string full_name;  // of `dos`
  std::string why;        // why the name cannot be stored, or empty
  const language* lang = nullptr;
};

constexpr size_t FACTS_BLOCK = 256;  // files per piece of work

std::vector<file_facts> find_facts(const build_run& r,
                                   const std::vector<found_source>& found) {
  std::vector<file_facts> facts(found.size());
  size_t blocks = (found.size() + FACTS_BLOCK - 1) / FACTS_BLOCK;
  auto work = [&](size_t b, unsigned) {
    for (size_t i = b * FACTS_BLOCK;
         i < found.size() && i < (b + 1) * FACTS_BLOCK; ++i) {
      file_facts& f = facts[i];
      if (found[i].stat_ok && host_to_dos(found[i].path, r.opt.drives,
                                          !r.opt.keep_case, &f.dos, &f.why)) {
        f.full_name = dos_full_name(f.dos);
        f.lang = language_of(r.map, found[i].path);
      }
    }
  };
  run_shared(r.jobs, blocks, work, [] {});
  return facts;
}

// Names, sizes, times and languages of the sources; files that cannot be
// stored stop the run, or with -k are left out and counted by reason. A
// file named on the command line that no language takes is read as the
// first of --languages.
bool describe_files(build_run& r, const std::vector<found_source>& found,
                    std::string* error) {
  std::vector<file_facts> facts = find_facts(r, found);
  std::map<std::string, std::pair<size_t, std::string>>
      cut;                                             // reason: count, first
  std::unordered_map<std::string_view, size_t> taken;  // DOS name: host file
  taken.reserve(found.size());
  r.files.reserve(found.size());
  r.results.reserve(found.size());
  for (size_t i = 0; i < found.size(); ++i) {
    const std::string& p = found[i].path;
    const struct stat& st = found[i].st;
    file_facts& ff = facts[i];
    std::string why = std::move(ff.why);
    if (!found[i].stat_ok) {
      why = std::string("it cannot be read: ") + strerror(found[i].stat_error);
    } else if (!S_ISREG(st.st_mode)) {
      why = "it is not a regular file";
    } else if (why.empty()) {
      auto [other, fresh] = taken.try_emplace(ff.full_name, i);
      if (static_cast<uintmax_t>(st.st_size) > SIZE_MAX_STORED) {
        why = "it is larger than 9,999,999 bytes, the most FF.SIZE holds";
      } else if (!fresh) {
        why = "its DOS name " + std::string(other->first) + " is that of " +
              found[other->second].path +
              " already (--keep-case keeps them apart)";
      }
    }
    if (why.empty()) {
      source_file& f = r.files.emplace_back();
      f.host_path = p;
      f.dos = std::move(ff.dos);
      f.size = static_cast<uint32_t>(st.st_size);
      // A stamp without a date (beyond any year) leaves FTIME 0; the
      // freshness check counts such a file as changed whatever FTIME says.
      f.ftime = 0;
      stamp_to_seconds(st.st_mtime, &f.ftime);
      f.lang = ff.lang != nullptr ? ff.lang : map_to_fallback(&r.map, p);
      file_result& res = r.results.emplace_back();
      res.path = p;
      res.stamp = stamp_of(st);
      res.inode = static_cast<uint64_t>(st.st_ino);
      res.lang = f.lang;
      continue;
    }
    if (!r.opt.build.keep_first) {
      *error = "cannot store " + p + ": " + why +
               " (use -k to leave such files out)";
      return false;
    }
    auto& c = cut[why];
    if (c.first++ == 0) {
      c.second = p;
    }
  }
  for (const auto& [why, c] : cut) {
    r.tables.left_out.push_back(std::to_string(c.first) +
                                (c.first == 1 ? " file" : " files") +
                                " left out (first " + c.second + "): " + why);
  }
  return true;
}

bool has_sources(const build_run& r, std::string* error) {
  if (!r.files.empty()) {
    return true;
  }
  *error = "no";
  for (const language* l : r.opt.languages) {
    *error += std::string(l == r.opt.languages[0] ? " " : ", ") + l->name;
  }
  *error += " sources (molkdb --list-languages shows their files) found under";
  for (const std::string& p : r.opt.paths) {
    *error += " " + p;
  }
  *error += "; the database was left as it was";
  return false;
}

// The files of the tables that the build state records (STATE_TABLES), by
// their places in database_file_names: the four, FN and FC.
constexpr size_t STATE_FILES[STATE_TABLES] = {
    TABLE_FS, TABLE_FD, TABLE_FE, TABLE_FF, TABLE_COUNT + 2, TABLE_COUNT + 3};

// The index beside the tables, in database_file_names.
constexpr size_t INDEX_FILE = TABLE_COUNT + 4;

std::string state_path(const build_run& r) {
  if (r.base_is_set) {
    return r.set_state.state;
  }
  return database_file_names(r.opt.base)[TABLE_COUNT];  // after the tables
}

void read_last_build(build_run& r, last_build* out) {
  std::vector<std::string> names = database_file_names(r.opt.base);
  std::vector<std::string> tables;
  for (size_t t : STATE_FILES) {
    tables.push_back(names[t]);
  }
  if (r.base_is_set) {
    tables = r.set_state.first_part;
  }
  out->verdict =
      read_state(state_path(r), tables, state_program(), state_options(r.opt),
                 &out->state, &out->detail, &r.state_bytes);
}

// With -u: the results of the last build for the files that have not
// changed. A record that cannot be used is said so; then every file is read.
void take_last_build(build_run& r, last_build& last) {
  const char* why = verdict_text(last.verdict);
  if (why != nullptr) {
    fprintf(stderr, "molkdb: %s (%s%s%s); reading every file\n", why,
            state_path(r).c_str(), last.detail.empty() ? "" : ": ",
            last.detail.c_str());
    return;
  }
  r.taken = take_over(&last.state, &r.results, &r.was);
  r.last_checks = std::move(last.state.checks);
  r.last = std::move(last.state);
}

// The tags with a body, for progress reports.
void count_definitions(build_run& r) {
  r.definitions = 0;
  for (const file_result& res : r.results) {
    for (const file_tag& t : res.tags) {
      r.definitions += t.body ? 1 : 0;
    }
  }
}

bool read_tags(build_run& r, std::string* error) {
  reach_step("sources-found");  // a test build stops here, or at tags-read
  size_t todo = 0;
  r.read.assign(r.results.size(), 0);
  for (size_t i = 0; i < r.results.size(); ++i) {
    r.read[i] = !r.results[i].tagged;
    todo += r.read[i];
  }
  const std::string& program = r.opt.ctags;
  auto run = [&](const std::vector<std::string>& paths,
                 const std::function<void(const ctags_tag&)>& on_tag,
                 std::string* err) {
    return run_ctags(program, r.ctags_opt, paths, on_tag, err);
  };
  auto on_progress = [&](size_t done, size_t bodies) {
    progress_update(&r.prog, "definitions", done, todo, bodies, 0);
  };
  if (todo > 0 &&
      !tag_files(run, r.opt.kinds, r.jobs, &r.results, on_progress, error)) {
    return false;
  }
  r.known = collect_names(r.results, r.jobs);
  count_definitions(r);
  if (r.taken > 0) {
    // A patch needs the names of the last build; their order may differ
    // (the state lists the names that macros make after the rest, an
    // update meets those of the kept files among their file's), as the
    // tables do not follow it.
    bool same_names = false;
    r.patch = refit_uses(r.last, r.known, &r.results, &same_names, &r.pending,
                         r.jobs) == 0 &&
              r.was.same_files && (same_names || !r.pending.names.empty());
    r.patch = r.patch && !r.opt.split;  // a set's tables are made anew
    // Names that are missing may be made by macros: read_uses settles it.
    r.names_before = r.last.names.size();
  }
  r.last = {};
  // A kept file to be scanned again lacks the scope tags by which the
  // scan drops uses (builder/reading/scopes.h), which are not recorded:
  // ctags reads it again (its tags come back the same; the scan finds it
  // lost if it has changed meanwhile).
  size_t again = 0;
  for (size_t i = 0; i < r.results.size(); ++i) {
    file_result& res = r.results[i];
    if (!r.read[i] && !res.scanned && !scope_kinds(res.lang->lex).empty()) {
      res.tagged = false;
      res.tags.clear();
      ++again;
    }
  }
  return again == 0 || tag_files(
                           run, r.opt.kinds, r.jobs, &r.results,
                           [](size_t, size_t) {}, error);
}

bool scan_some(build_run& r, const std::vector<size_t>& which,
               std::string* error) {
  auto on_progress = [&](size_t done, size_t uses) {
    progress_update(&r.prog, "references", done, which.size(), r.definitions,
                    uses);
  };
  for (size_t i : which) {
    r.read[i] = 1;
  }
  // The words tell which files may spell the names that invocations
  // define (add_made_uses), which are not known yet; a set keeps no more,
  // and frees them then.
  return which.empty() ||
         scan_files(r.known, r.jobs, which, &r.results, on_progress, error,
                    r.set_for_sure ? WORDS_UNKNOWN : WORDS_ALL);
}

std::vector<size_t> unscanned(const build_run& r, size_t end) {
  std::vector<size_t> which;
  for (size_t i = 0; i < end; ++i) {
    if (!r.results[i].scanned) {
      which.push_back(i);
    }
  }
  return which;
}

// What a part of a set may hold (-k's limit included in tests).
part_limits limits_of(const build_run& r) {
  part_limits limits;
  limits.records = r.opt.build.records_max;
  limits.definitions = r.opt.part_size != 0 ? r.opt.part_size : limits.records;
  return limits;
}

// The uses of every file. With -k the files past a cut change nothing in
// the tables, but the note of the cut counts what they would add. A file
// that was removed or changed since the walk is left out, and the names
// and uses are those of the rest.
bool read_uses(build_run& r, std::string* error) {
  reach_step("tags-read");
  // A file read again whose macros make names of its tags defines what it
  // defined when they make them again: told once they are made.
  std::vector<uint32_t> made_later;
  for (size_t i = 0; i < r.results.size() && r.patch; ++i) {
    if (r.read[i] &&
        !defines_the_same(r.was.replaced[i], r.results[i], r.known)) {
      made_later.push_back(static_cast<uint32_t>(i));
    }
  }
  for (;;) {
    start_scan(r.results, &r.files, &r.known, &r.scan, r.jobs);
    // ctags reads "PREFIX(match) (...) {" as a function named PREFIX: the
    // macro names it, before the scan looks for the uses of its names.
    name_macro_made(r.opt.kinds, r.jobs, &r.known, &r.scan);
    bool all_found = settle_pending(r.pending, r.known, &r.results);
    if (!r.pending.names.empty()) {
      // The names of the last build and no others, now that they are made.
      r.patch = r.patch && all_found && r.scan.names.size() == r.names_before;
    }
    r.pending = {};
    for (uint32_t i : made_later) {
      r.patch =
          r.patch && defines_the_same(r.was.replaced[i], r.scan, i, r.known);
    }
    made_later.clear();
    // An update keeps every file's results for the set's build state.
    r.set_for_sure =
        r.opt.split && !r.opt.update && surely_parts(r.scan, limits_of(r));
    for (file_result& res : r.results) {
      // The scan has them now, and the build state takes them. (Assigning
      // {} would keep the vector's memory.)
      res.tags = std::vector<file_tag>();
    }
    give_back(r);
    if (!scan_some(r, unscanned(r, r.results.size()), error)) {
      return false;
    }
    if (std::none_of(
            r.results.begin(), r.results.end(),
            [](const file_result& f) { return f.lost != FILE_KEPT; })) {
      break;
    }
    r.patch = false;
    leave_out_lost(&r.scan, &r.files, &r.known, &r.results, &r.read,
                   &r.tables.left_out);
    count_definitions(r);
  }
  r.file_count = r.scan.files.size();
  for (size_t i = 0; i < r.results.size() && r.patch; ++i) {
    r.patch = !r.read[i] || r.was.replaced[i].includes == r.results[i].includes;
  }
  r.was = {};
  if (r.set_for_sure) {
    move_uses(&r.results, &r.scan);
    give_back(r);
  } else {
    // A patch resolves the uses of the files read again alone; the others
    // are added if it cannot be made.
    add_uses(r.results, 0, r.results.size(), &r.scan,
             r.patch ? &r.read : nullptr);
  }
  // ctags reads "COVERAGE_DEFINE(flows);" as nothing: its macros define.
  // The names they add are looked for then, as -u, which knows them from
  // the start, looks for them.
  uint32_t first_made = static_cast<uint32_t>(r.scan.names.size());
  add_invocation_defs(r.opt.kinds, r.jobs, &r.known, &r.scan);
  if (r.scan.names.size() > first_made && r.patch) {
    r.patch = false;  // the files kept may use them: all uses are added
    r.scan.uses.clear();
    add_uses(r.results, 0, r.results.size(), &r.scan);
  }
  if (!add_made_uses(r.known, first_made, r.jobs, !r.set_for_sure, &r.results,
                     &r.scan, error)) {
    return false;
  }
  if (r.set_for_sure) {
    for (file_result& res : r.results) {
      res.words = std::vector<uint32_t>();
    }
  }
  // What its threads read of the macros is given back, not kept by their
  // heaps for the rest of the run.
  malloc_trim(0);
  return true;
}

// With --split, the files dealt to parts within the limits.
bool plan_split(build_run& r, std::string* error) {
  if (!plan_parts(r.tables, limits_of(r), &r.parts, error)) {
    return false;
  }
  if (r.parts.size() > SET_PARTS_MAX) {
    *error = "the tree needs " + std::to_string(r.parts.size()) +
             " parts, more than a set holds (" + std::to_string(SET_PARTS_MAX) +
             "); give a larger --part-size";
    return false;
  }
  return true;
}

// The whole bytes of the file `path` into `bytes`; false when it cannot
// be read so.
bool read_image(const std::string& path, std::string* bytes) {
  int fd = file_open_regular(path.c_str());
  struct stat st;
  bool ok = fd >= 0 && fstat(fd, &st) == 0 && st.st_size >= 0;
  if (ok) {
    bytes->resize(static_cast<size_t>(st.st_size));
    for (size_t done = 0; ok && done < bytes->size();) {
      int64_t got =
          file_read_at(fd, bytes->data() + done, bytes->size() - done, done);
      ok = got > 0;
      done += ok ? static_cast<size_t>(got) : 0;
    }
  }
  if (fd >= 0) {
    close(fd);
  }
  return ok;
}

// With -u, when the files read again define what they defined: the tables
// of the last build patched with their rows. False when they cannot be
// (a whole build's rows are made then).
bool patch_last_tables(build_run& r, const build_options& build) {
  std::vector<uint32_t> changed;
  for (size_t i = 0; i < r.read.size(); ++i) {
    if (r.read[i]) {
      changed.push_back(static_cast<uint32_t>(i));
    }
  }
  std::vector<std::string> names = database_file_names(r.opt.base);
  static_assert(PATCH_TABLES == STATE_TABLES && PATCH_FN == TABLE_COUNT);
  std::vector<std::string>& old = r.last_tables;
  old.assign(PATCH_TABLES, {});
  bool read = true;
  xref_tables notes;
  files_resolved resolved;
  bool ok;
  {
    side_job reading([&] {
      for (size_t t = 0; t < PATCH_TABLES && read; ++t) {
        read = read_image(names[STATE_FILES[t]], &old[t]);
      }
      // Without it the index is made anew.
      if (read && !read_image(names[INDEX_FILE], &r.last_index)) {
        r.last_index.clear();
      }
    });
    std::vector<const std::vector<file_use>*> uses;  // of every file
    for (const file_result& res : r.results) {
      uses.push_back(&res.uses);
    }
    ok = resolve_files(r.scan, build, changed, &notes, &resolved, &uses);
  }
  if (!ok || !read ||
      !patch_tables(old, resolved, r.jobs, &r.patched, &r.counts)) {
    return false;
  }
  r.tables.left_out.insert(r.tables.left_out.end(), notes.left_out.begin(),
                           notes.left_out.end());
  reach_step("patched");  // a test build tells the patch so
  return true;
}

// The tables, and beside them the image of the new build state. With
// --split, those of the whole tree and the parts they are dealt to; the
// state goes with a database, not with a set, so it is made only when one
// part holds the tree.
bool make_tables(build_run& r, std::string* error) {
  std::vector<uint8_t> groups = std::move(r.known.groups);
  r.known = {};  // its index points into the scan's names, which stay
  r.scan.names.shrink_to_fit();  // reserved for a name per tag
  build_options build = r.opt.build;
  build.jobs = r.jobs;
  build.give_back = r.set_for_sure;
  auto make_state = [&] {
    r.state = state_image(state_program(), state_options(r.opt), r.scan, groups,
                          r.results, command_of(r.opt));
  };
  bool ok;
  if (r.opt.split) {
    build.records_max = UINT32_MAX;  // the parts take the record limits
    // An update writes the state whatever the parts: made beside the tables.
    std::optional<side_job> state;
    if (r.opt.update) {
      state.emplace(make_state);
    }
    ok = build_xref(r.scan, build, &r.tables, error,
                    r.set_for_sure ? &r.fs_tags : nullptr) &&
         plan_split(r, error);
    state.reset();  // waits for it
    if (ok && r.parts.size() <= 1 && !r.opt.update) {
      make_state();
    }
  } else {
    side_job state(make_state);
    ok = r.patch && patch_last_tables(r, build);
    if (!ok && r.patch) {
      r.scan.uses.clear();
      add_uses(r.results, 0, r.results.size(), &r.scan);
    }
    ok = ok || build_xref(r.scan, build, &r.tables, error);
  }
  if (r.patched.empty()) {
    r.counts = {r.tables.ff.size(), r.tables.fs.size(), r.tables.fd.size(),
                r.tables.fe.size()};
  }
  if (!r.patched.empty()) {
    // The images are made: the rest goes while they are written.
    r.scan_done = std::move(r.scan);
    r.results_done = std::move(r.results);
    r.freeing.emplace([&r] {
      r.scan_done = {};
      r.results_done = {};
    });
  }
  r.results = {};
  if (r.set_for_sure) {  // the parts take their text from the names and tags
    r.scan.uses = std::vector<name_use>();
    r.scan.files = std::vector<source_file>();
  } else {
    r.scan = {};
  }
  give_back(r);
  return ok;
}

void report(const build_run& r) {
  for (const std::string& note : r.tables.left_out) {
    fprintf(stderr, "molkdb: %s\n", note.c_str());
  }
  size_t files = r.counts.files;
  if (r.files_before >= 0 &&
      2 * files < static_cast<uint64_t>(r.files_before)) {
    fprintf(stderr,
            "molkdb: more than half of the files are gone: the database held "
            "%jd files and now holds %zu\n",
            static_cast<intmax_t>(r.files_before), files);
  }
  if (r.opt.quiet) {
    return;
  }
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() -
                                              r.prog.start)
                    .count();
  std::string again;
  if (r.opt.update) {
    size_t read =
        static_cast<size_t>(std::count(r.read.begin(), r.read.end(), 1));
    again = " (" + std::to_string(read) + " of " +
            std::to_string(r.file_count) + " files read)";
  }
  if (r.parts.size() > 1) {
    std::string kept;
    if (r.opt.update) {
      kept = ", " + std::to_string(r.parts.size() - r.parts_kept) +
             " written again";
    }
    again += " as a set of " + std::to_string(r.parts.size()) + " parts" +
             kept + " (" + set_file_name(r.opt.base) + ")";
  }
  fprintf(stderr,
          "molkdb: %zu files, %zu items, %zu definitions, %zu references in "
          "%.1f s%s\n",
          r.counts.files, r.counts.items, r.counts.definitions,
          r.counts.references, secs, again.c_str());
}

// Whether the .c files are C++ (builder/sources/c_dialect.h), unless the
// last build settled it (-u) or a --map option of C or C++ does: the files
// are read on the jobs' threads, and when most that tell are C++ the map
// and their languages change. Said when any holds C++.
void settle_c_dialect(build_run& r) {
  if (r.opt.c_files_settled || !dialect_wanted(r.map, r.opt.maps)) {
    return;
  }
  const language* c = find_language("C");
  std::vector<size_t> which;
  for (size_t i = 0; i < r.files.size(); ++i) {
    if (r.files[i].lang == c && of_c_extension(r.map, r.files[i].host_path)) {
      which.push_back(i);
    }
  }
  std::vector<std::string> paths;
  std::vector<uint64_t> sizes;
  for (size_t i : which) {
    paths.push_back(r.files[i].host_path);
    sizes.push_back(r.files[i].size);
  }
  dialect_vote vote = c_dialect_vote(paths, sizes, r.jobs);
  std::string note = dialect_note(vote);
  if (!note.empty()) {
    fprintf(stderr, "molkdb: %s\n", note.c_str());
  }
  if (!dialect_is_cxx(vote)) {
    return;
  }
  r.opt.c_files_cxx = true;
  read_c_files_as_cxx(&r.map);
  const language* cxx = find_language("C++");
  for (size_t i : which) {
    r.files[i].lang = r.results[i].lang = cxx;
  }
}

// The sources and their names; with -u, beside that, the record of the
// last build, taken over once the files are known.
bool find_files(build_run& r, std::string* error) {
  last_build& last = r.last_record;
  // PATHs inside the recorded ones need the record's files first; without
  // a usable record every file of the recorded PATHs is read.
  if (!r.inside.empty()) {
    r.reading.reset();  // waits for the record
    if (last.verdict != STATE_USABLE) {
      r.inside.clear();
    }
  }
  bool partial = !r.inside.empty();
  bool ok;
  {
    std::vector<found_source> found;
    auto wanted = [&](const char* name) {
      return language_of(r.map, name) != nullptr;
    };
    source_order order =
        r.opt.build.keep_first ? SOURCES_BY_ARGUMENT : SOURCES_BY_PATH;
    std::vector<std::string> there;  // with r.inside, a PATH gone is no error
    for (const std::string& p : r.inside) {
      if (host_file_exists(p.c_str())) {
        there.push_back(p);
      }
    }
    ok = find_sources(partial ? there : r.opt.paths, r.jobs, wanted, order,
                      &found, error);
    if (ok && partial) {
      keep_recorded(r.opt, r.map, r.inside, last.state, &found);
    }
    ok = ok && describe_files(r, found, error) && has_sources(r, error);
    r.reading.reset();  // waits for the record
  }
  if (ok) {
    settle_c_dialect(r);
  }
  // The mapping is complete now (with the files that fell to the first
  // language and the .c files of C++): every ctags child gets the same
  // options.
  r.ctags_opt = ctags_language_options(r.map, r.opt.kinds);
  if (ok && r.opt.update) {
    take_last_build(r, last);
  }
  return ok;
}

// The four tables, then the spellings table and the call marks table.
std::vector<std::string> images_of(const build_run& r,
                                   const xref_tables& tables) {
  std::vector<std::string> images(TABLE_COUNT + 2);
  run_shared(
      r.jobs, images.size(),
      [&](size_t t, unsigned) {
        images[t] = t < TABLE_COUNT    ? table_image(tables, t)
                    : t == TABLE_COUNT ? spellings_image(tables)
                                       : call_marks_image(tables);
      },
      [] {});
  return images;
}

// The parts of the set, each a database of its own, cut and written on
// the jobs' threads; then the indexes and the set file.
bool write_set(build_run& r, std::string* error) {
  set_writer w;
  struct abandon_unfinished {
    ~abandon_unfinished() { set_abandon(); }
  } abandon;  // on every way out: nothing once the set is in place
  if (!set_begin(r.opt.base, &w, error)) {
    return false;
  }
  fs_text_source scan_text{r.scan, r.fs_tags};
  const fs_text_source* text = r.set_for_sure ? &scan_text : nullptr;
  // The indexes are made beside the parts.
  std::string names, files;
  std::optional<side_job> indexes;
  indexes.emplace([&] {
    names = names_index(r.tables, r.parts, text);
    files = files_index(r.tables, r.parts);
  });
  part_cutter cutter(r.tables, r.parts, text);
  std::vector<cut_scratch> scratch(r.jobs);
  std::vector<std::string> errors(r.parts.size());
  run_shared(
      r.jobs, r.parts.size(),
      [&](size_t k, unsigned t) {
        xref_tables part = cutter.cut(k, scratch[t]);
        std::vector<std::string> images = table_images(part);
        images.push_back(spellings_image(part));
        images.push_back(call_marks_image(part));
        part = {};
        // A part of the set in place that comes out as it was is kept.
        const std::vector<std::string>& old = r.set_state.part_folders;
        if (k < old.size() && set_keep_part(w, k + 1, old[k], images)) {
          ++r.parts_kept;
        } else {
          set_add_part(w, k + 1, images, &errors[k]);
        }
        if (k == 0 && !r.state.empty()) {
          r.first_part = std::move(images);  // the state's check
        }
        images = {};
        give_back(r);
      },
      [] {});
  indexes.reset();  // waits for them
  for (const std::string& e : errors) {
    if (!e.empty()) {
      *error = e;
      return false;
    }
  }
  w.parts = r.parts.size();
  std::string left_out;  // named by the closing lines
  w.record = drive_record(r.opt.drives, &left_out);
  if (!r.state.empty()) {
    // Checked against the first part's tables, read then.
    seal_state(r.first_part, file_time{}, &r.state, r.jobs);
    r.first_part = {};
    if (!set_add_state(w, r.state, error)) {
      return false;
    }
    r.state = {};
  }
  return set_add_indexes(&w, names, files, error) && set_finish(&w, error);
}

bool write_files(build_run& r, std::string* error) {
  progress_update(&r.prog, "writing", r.file_count, r.file_count,
                  r.counts.definitions, r.counts.references);
  if (r.parts.size() > 1) {
    return write_set(r, error);
  }
  std::vector<std::string> images = std::move(r.patched);
  if (images.empty()) {
    images = images_of(r, r.tables);
  }
  // Every file gets one modification time, which the state records: the
  // next update trusts the tables of that time unread.
  write_plan plan;
  plan.stamped = clock_gettime(CLOCK_REALTIME, &plan.mtime) == 0;
  file_time written;
  written.sec = plan.mtime.tv_sec;
  written.nsec = static_cast<uint32_t>(plan.mtime.tv_nsec);
  if (!r.last_index.empty()) {
    for (size_t t = 0; t < TABLE_COUNT; ++t) {
      plan.last.tables[t] = &r.last_tables[t];
    }
    plan.last.index = &r.last_index;
  }
  std::string index;
  {
    // The index of the tables, of that time, beside their seals.
    std::optional<side_job> indexing;
    if (plan.stamped && images.size() >= TABLE_COUNT) {
      indexing.emplace([&] {
        index =
            index_image(images[0], images[1], images[2], images[3],
                        static_cast<int64_t>(plan.mtime.tv_sec), &plan.last);
      });
    }
    // The tables that a patch left as they were are not written again,
    // and their checks are those the state recorded.
    plan.in_place.assign(TABLE_COUNT + 4, 0);
    std::vector<const uint64_t*> known(images.size(), nullptr);
    run_shared(
        r.jobs, std::min(r.last_tables.size(), images.size()),
        [&](size_t t, unsigned) {
          bool same = images[t] == r.last_tables[t];
          plan.in_place[STATE_FILES[t]] = same;
          known[t] =
              same && t < r.last_checks.size() ? &r.last_checks[t] : nullptr;
        },
        [] {});
    seal_state(images, written, &r.state, r.jobs, known);
  }
  std::string left_out;  // named by the closing lines
  // The build state and the drive record go before FN and FC.
  images.insert(images.begin() + TABLE_COUNT,
                drive_record(r.opt.drives, &left_out));
  images.insert(images.begin() + TABLE_COUNT, std::move(r.state));
  if (!index.empty() && images.size() == INDEX_FILE) {
    images.push_back(std::move(index));  // after FN and FC
  }
  // A set of the same base would be read in place of the tables.
  return write_database(r.opt.base, std::move(images), error, plan) &&
         remove_set(r.opt.base, error);
}

}  // namespace

int molkdb_main(int argc, char** argv) {
  build_run r;
  std::string error;
  if (!parse_molkdb_options(argc, argv, getenv("MOLKBASE"), &r.opt, &error)) {
    fprintf(stderr, "molkdb: %s\n", error.c_str());
    return EXIT_USAGE;
  }
  if (r.opt.help || r.opt.version) {
    fputs(r.opt.help ? MOLKDB_USAGE : "molkdb " MOLK_VERSION "\n", stdout);
    return EXIT_BUILT;
  }
  // Before anything else (ctags included) a run that writes the database
  // claims it: one run at a time on a database, and a replacement that a
  // killed run left halfway finished (the build state with the tables), so
  // that -u reads the state of the tables that are there.
  if (r.opt.update && r.opt.base.empty() && !r.opt.list_languages) {
    r.opt.base = update_base();
  }
  database_claim claim;
  if (!r.opt.list_languages && !claim_database(r.opt.base, &claim, &error)) {
    return stop(error);
  }
  if (r.opt.update && !r.opt.list_languages) {
    r.base_is_set = set_state_of(r.opt.base, &r.set_state);
    if (!settle_update(state_path(r), &r.opt, &r.inside, &error,
                       &r.state_bytes)) {
      fprintf(stderr, "molkdb: %s\n", error.c_str());
      return EXIT_USAGE;
    }
    // The options are those of the run now: the record is read beside the
    // languages' mapping and the walk.
    r.reading.emplace([&r] { read_last_build(r, &r.last_record); });
  } else if (!r.opt.list_languages) {
    r.files_before = files_in_place(r.opt.base);
  }
  if (!load_language_map(r.opt.ctags, r.opt.languages, r.opt.maps, &r.map,
                         &error)) {
    return stop(error);
  }
  if (r.opt.c_files_cxx) {
    read_c_files_as_cxx(&r.map);  // as the last build did (-u)
  }
  if (r.opt.list_languages) {
    fputs(language_list_text(r.map).c_str(), stdout);
    return EXIT_BUILT;
  }
  r.jobs = r.opt.jobs > 0 ? r.opt.jobs : jobs_default();
  // Large blocks (file texts, their identifiers) mapped and given back
  // whole: many threads reusing freed ones would keep their memory.
  mallopt(M_MMAP_THRESHOLD, MMAP_BLOCKS_FROM);
  progress_start(&r.prog, r.opt.quiet);
  bool ok = find_files(r, &error) && read_tags(r, &error) &&
            read_uses(r, &error) && make_tables(r, &error) &&
            write_files(r, &error);
  progress_end(&r.prog);
  if (!ok) {
    return stop(error);
  }
  report(r);
  if (!r.opt.quiet) {
    fputs(molk_settings(r.opt.base, r.opt.drives).c_str(), stderr);
  }
  return EXIT_BUILT;
}

}  // namespace molkdb
