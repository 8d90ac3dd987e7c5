// run/caches.h: every cache that molk keeps from one call to the next, in
// one list with what makes it stale. The caches of the queries and the
// editor are declared here, in `caches`; those of the layers below stay in
// their files (this layer cannot be seen from there) and are named here
// with the call that reaches or clears them. The run state (run/
// run_state.h) and the open tables (table/db_set.h, table/db_parts.h) are
// no caches: they are what the run is.
// clang-format off
//
//   cache (file)                 keeps                     stale after
//   ---------------------------  ------------------------  ------------------
//   caches.shown_names           -H: each full file name   a new run
//     (query/location.cc,        as shown on this host,    (run.serial)
//     shown_file_name)           none: an unmapped drive
//   caches.lookup.files_read     per part and FF record:   the start of each
//     (query/item_report.cc)     the file's names, time    lookup
//                                and size                  (item_lookup)
//   caches.lookup.batch_checked  per time, size and name:  the start of each
//     (query/item_report.cc)     -b's freshness check      lookup
//   caches.source_lines          --json, --text: the lines a new run
//     (query/source_text.cc)     of the last source file   (run.serial)
//                                for a hit, or that it
//                                cannot be read
//   caches.list_files            per part and FF record:   a new run
//     (query/reference_rows.cc)  the full file name that   (run.serial)
//                                -R, -C write, or none for
//                                a source that is no file
//   caches.drive_hint_run        the run that had the      a new run
//     (editor/drive_hint.cc)     hint on unmapped drives   (run.serial)
//   the run's drives             the drive map: MOLKDRIVES host_drives_use,
//     (platform/drive_map.cc,    or the drive record       once the database
//     host_drives_now)           beside the database       is open, and
//                                                          host_drives_end
//   kept_for(scope)              each folder's entries,    a new drive scope
//     (platform/                 each DOS name's host      (either call
//     host_path_posix.cc)        name, each DOS folder     above); scope 0,
//                                as -H shows it            out of a run,
//                                                          keeps nothing
//   host_current_folders         the names of the          a new drive scope
//     (platform/                 current folder
//     host_folder_posix.cc)
//   dbf_table::index             an index of a numeric     dbf_close of the
//     (table/dbf_index.h)        field searched from       table
//                                record 1 again and again
//   dbf_table::cache             the table's mapping, or   dbf_close of the
//     (table/dbf_block.h)        its stream block and      table
//                                windows
//   the shared scan block        one table's bytes read    a scan of another
//     (table/dbf_block.cc)       by a search               table, dbf_close
//                                                          of the owner
//
// clang-format on
// The Windows build keeps nothing of the host across calls. The hooks of
// the test builds (molk_plainread, molk_allocfail) read their variable
// once per process.
#ifndef MOLK_RUN_CACHES_H_
#define MOLK_RUN_CACHES_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Hashes a name given as a std::string or as text, so that a lookup by
// text makes no std::string.
struct name_hash {
  using is_transparent = void;
  size_t operator()(std::string_view name) const {
    return std::hash<std::string_view>{}(name);
  }
};

// -H's shown names: each name found on the disk component by component,
// each in a node of its own that stays where it is while the run goes on.
struct shown_names_cache {
  uint32_t run_serial = 0;  // the run they were found in
  std::unordered_map<std::string, std::optional<std::string>, name_hash,
                     std::equal_to<>>
      found;  // none: a name on a drive that no folder maps
};

// What the lookup found for a file: a pattern reports many items of one
// file, and its names, time and size stay what they are for the run.
struct lookup_file {
  bool skip = false;  // an empty FNAME, or a foreign copy in a set
  int32_t ftime = 0;
  int32_t size = 0;
  std::string full_name;
  std::string shown_name;
};

// The lookup's own, cleared when a lookup starts.
struct lookup_cache {
  // By part (high 32 bits) and FF record.
  std::unordered_map<uint64_t, lookup_file> files_read;
  // By "FTIME SIZE full-name": whether the file changed. No editor runs
  // during a batch lookup to change it.
  std::unordered_map<std::string, bool> batch_checked;
};

// The source lines of --json and --text: the last file read, as hits of
// one file come together, and the bytes kept are those of one file.
struct source_lines_cache {
  uint32_t run_serial = 0;  // the run it was read in
  std::string host;         // the host name it was read by
  bool readable = false;
  std::string bytes;
  std::vector<size_t> starts;  // where each line begins in `bytes`
};

// The file names of the lists of references and callers: the references
// to one item lie in a few files, each named again and again.
struct list_files_cache {
  uint32_t run_serial = 0;  // the run they were built in
  // By part (high 32 bits) and FF record; none: a source that is no file.
  std::unordered_map<uint64_t, std::optional<std::string>> names;
};

struct molk_caches {
  shown_names_cache shown_names;
  lookup_cache lookup;
  source_lines_cache source_lines;
  list_files_cache list_files;
  uint32_t drive_hint_run = 0;  // run.serial of the run that had the hint
};

extern molk_caches caches;

#endif  // MOLK_RUN_CACHES_H_
