// builder/writing/db_write.h: puts the four table files, the build state
// (builder/reading/build_state.h), the drive record (xref/drive_record.h),
// the spellings table (xref/spellings.h) and the call marks table
// (xref/call_marks.h) in place. Every file is written
// under a temporary name in its own folder first; only when all are complete
// are they renamed over the old ones, with interrupts held back, so a stopped
// run leaves the old database, state and record or the new ones.
//
// Lookups never open tables of two databases: molk opens FS under a shared
// lock and the others before it lets go, and the renames happen under an
// exclusive lock on the old FS and the new one. Before the first rename a
// journal (the FS name and ".journal", holding the temporary names' suffix)
// is put beside the tables and it is removed after the last, so that a run
// killed in between leaves a database that molk reports as being replaced
// and that the next run finishes replacing, the state with the tables.
// One run at a time holds the database's folder.
#ifndef MOLK_BUILDER_WRITING_DB_WRITE_H_
#define MOLK_BUILDER_WRITING_DB_WRITE_H_

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "xref/index_image.h"

namespace molkdb {

// The file names of the FS, FD, FE and FF tables for `base`, then those of
// the build state, the drive record, the spellings table, the call marks
// table and the index beside them ("ST.DAT", "DR.TXT", "FN.DBF", "FC.DBF"
// and "IX.DAT" in place of "FS.DBF").
std::vector<std::string> database_file_names(const std::string& base);

// The database's folder, held for one run; let go when it goes.
struct database_claim {
  exclusive_lock folder;
  database_claim() = default;
  database_claim(const database_claim&) = delete;
  database_claim& operator=(const database_claim&) = delete;
  ~database_claim() { lock_release(&folder); }
};

// Takes the folder of `base` for this run, waiting while another run holds
// it (and saying so on standard error). Then finishes a replacement that a
// killed run left halfway (saying so) and removes the temporary files that
// killed runs left. False, with `error` set, when a replacement left
// halfway cannot be finished; the database stays as it is then.
bool claim_database(const std::string& base, database_claim* claim,
                    std::string* error);

// How write_database puts the files in place: with `stamped`, each file
// gets `mtime` as its modification time where the file system keeps it
// (the build state records it);
// the files that `in_place` marks (by their place in the images) hold
// their images already, and are not written again, only stamped; the
// index takes what it can from `last`, the tables and index in place
// when the images were made from them.
struct write_plan {
  bool stamped = false;
  timespec mtime{};
  std::vector<char> in_place;
  index_before last;
};

// Writes `images` (FS, FD, FE, FF, then the build state, the drive record,
// the spellings table FN and the call marks table FC when there are five,
// six, seven or eight) to the files of `base`, and the index of the four
// tables (xref/index_image.h) beside them, the tables then bearing the
// time it records; a ninth image, with a `stamped` plan, is that index,
// made already of the four and the plan's time. False, with `error` set, when a
// file cannot be written or renamed; the temporary files are removed then and
// the old database stays, unless some files were renamed already: then the
// journal and the rest stay for the next run, and `error` says so.
bool write_database(const std::string& base, std::vector<std::string> images,
                    std::string* error, const write_plan& plan = {});

// While the parts of a set are written in place: removes `folder` with
// everything in it, and the file `file` unless it is empty, when a
// stopping signal (SIGINT, SIGTERM, SIGHUP, SIGQUIT) arrives; then the
// signal takes its course. Called again, names the pair that counts from
// then on. False, nothing watched, for a name too long to keep.
bool remove_on_stop(const std::string& folder, const std::string& file);

// Renames `from` to `to` with the stopping signals held back, and on
// success forgets the pair of remove_on_stop: it is in use now. False,
// with errno set, when the rename fails.
bool rename_partial(const std::string& from, const std::string& to);

// Forgets the pair of remove_on_stop; with `remove`, removes it first.
// Nothing when none is watched.
void forget_partial(bool remove);

// A step of a run (of writing, or "sources-found" and "tags-read" between
// the walk and the reads, or "patched" when an update has patched the
// last build's tables) that a test build (MOLKDB_STEP_HOOK=STEP:kill or
// STEP:stop) stops or kills itself at; nothing in the shipped molkdb.
void reach_step(const char* step);

// The folder that holds `file`: "." for a name without one.
std::string folder_of(const std::string& file);

// The suffix of this run's temporary files: ".tmp" and the process id.
std::string temp_suffix();

// True for `name` followed by ".tmp" and digits: a temporary file of
// `name` that a run left.
bool is_temp_name(const std::string& entry, const std::string& name);

// Creates the file `name` (or empties it), writes `bytes`, gives it the
// modification time `mtime` unless that is negative and forces it to the
// disk. False, with `error` set, when it cannot.
bool write_new_file(const std::string& name, const std::string& bytes,
                    std::string* error, int64_t mtime = -1);

}  // namespace molkdb

#endif  // MOLK_BUILDER_WRITING_DB_WRITE_H_
