// run/caches.h: every cache that molk keeps from one call to the next, in
// one list with what makes it stale. The caches of the queries and the
// editor are declared here, in `caches`; those of the layers below stay in
// their files (this layer cannot be seen from there) and are named here
// with the call that reaches or clears them. The run state (run/
// run_state.h) and the open tables (table/db_set.h, table/db_parts.h) are
// no caches: they are what the run is.
//
//   cache                       keeps                          stale after
//   --------------------------  -----------------------------
//   -------------------------- caches.shown_names          -H: each full file
//   name as     a new run (run.serial)
//     (query/location.cc,       shown on this host, or none
//     shown_file_name)          for an unmapped drive
//   caches.lookup.files_read    per part and FF record: the    the start of
//   each lookup
//     (query/item_report.cc)    file's names, time and size    (item_lookup)
//   caches.lookup.batch_checked per time, size and name: the   the start of
//   each lookup
//     (query/item_report.cc)    freshness check of -b
//   caches.drive_hint_run       the run that had the hint on   a new run
//   (run.serial)
//     (editor/drive_hint.cc)    unmapped drives
//   the run's drives            the drive map of the run, from host_drives_use,
//   which the
//     (platform/drive_map.cc,   MOLKDRIVES or the drive        driver calls
//     once the host_drives_now)          record beside the database database is
//     open, and
//                                                              host_drives_end
//                                                              (run_exit)
//   kept_for(scope)             each folder's entries, the     a new drive
//   scope (either
//     (platform/host_path_      host name of each DOS name,    call above);
//     scope 0, out posix.cc)                 each DOS folder as -H shows it of
//     a run, keeps nothing
//   host_current_folders        the names of the current       a new drive
//   scope, as above
//     (platform/host_folder_    folder
//     posix.cc)
//   dbf_table::index            an index of a numeric field    dbf_close of the
//   table
//     (table/dbf_index.h)       searched from record 1 again
//                               and again
//   dbf_table::cache            the table's mapping, or its    dbf_close of the
//   table
//     (table/dbf_block.h)       stream block and windows
//   the shared scan block       one table's bytes read by a    a scan of
//   another table,
//     (table/dbf_block.cc)      search                         dbf_close of the
//     owner
//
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

struct molk_caches {
  shown_names_cache shown_names;
  lookup_cache lookup;
  uint32_t drive_hint_run = 0;  // run.serial of the run that had the hint
};

extern molk_caches caches;

#endif  // MOLK_RUN_CACHES_H_
