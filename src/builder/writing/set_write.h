// builder/writing/set_write.h: puts a set of parts in place. The parts of a new
// set are written as databases in folders of their own (the next generation,
// SETNAME.g/n/ beside the set file), then the set file is written under a
// temporary name, forced to the disk and renamed over the old one, last;
// so a lookup reads the old set or the new one, never a mix, and a run
// stopped before the rename leaves the old set (and a failure or a
// stopping signal removes the new parts; only SIGKILL leaves them, for the
// next run to remove). The old set's parts are removed once no lookup holds
// the old set file (its shared lock), or by the next run. A database
// written without --split takes the place of a set of the same base the
// same way: the set file goes once the tables are in place.
#ifndef MOLK_BUILDER_WRITING_SET_WRITE_H_
#define MOLK_BUILDER_WRITING_SET_WRITE_H_

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace molkdb {

// Per part (from 1, at n - 1) the names its FS holds, for the index of
// the parts that hold a name (xref/index_image.h refs_index).
struct part_name_lists {
  std::mutex lock;
  std::vector<std::string> lists;
};

struct set_writer {
  std::string set_path;                // the set file
  std::string folder;                  // the folder that holds it
  std::string generation;              // the new parts' folder, in it
  size_t parts = 0;                    // parts to name
  std::string names_line, files_line;  // the indexes, once written
  std::string record_path;             // the drive record beside the set
  std::string record;                  // its text, put in place with it
  std::shared_ptr<part_name_lists> names_of_parts =
      std::make_shared<part_name_lists>();  // filled by set_add_part
};

// Chooses the folder of the new parts (one generation above any there is)
// and removes what earlier runs left: parts no set file names, temporary
// set files. The caller holds the database's folder (claim_database).
bool set_begin(const std::string& base, set_writer* w, std::string* error);

// Writes part `n` (from 1), `images` being its four tables and, when there
// are more, its spellings table FN and its call marks table FC, straight
// under
// their names, with the index of the four (xref/index_image.h) beside
// them: no lookup reads a part before the set file names it. Parts
// may be written on several threads at once. Then set_finish names parts
// 1 to `parts`.
bool set_add_part(const set_writer& w, size_t n,
                  const std::vector<std::string>& images, std::string* error);

// With -u: puts in the new generation as part `n` the part of the set in
// place whose folder is `old` when its FS, FD, FE, FF, FN and FC files are
// `images` byte for byte: its files (its index too) linked, not written
// again. False, leaving nothing of part `n`, when they differ or cannot
// be linked; set_add_part writes it then.
bool set_keep_part(const set_writer& w, size_t n, const std::string& old,
                   const std::vector<std::string>& images);

// Writes the names and the files index (builder/writing/split.h) beside the new
// parts, and the index of the parts that hold each name from what
// set_add_part kept of parts 1 to `parts`.
bool set_add_indexes(set_writer* w, const std::string& names,
                     const std::string& files, std::string* error);

// Writes the set file that names the parts (and the index) and the drive
// record (`record`, beside it), and renames the record and then the set
// file over the old ones; then removes the old set's parts, waiting a few
// seconds for the lookups that still read them (or leaving them for the next
// run, and saying so).
bool set_finish(set_writer* w, std::string* error);

// The build state of a set that -u updates: one file, STATE, in the folder
// of the new parts (SETNAME.g/STATE), written with them and put in place by
// the rename of the set file; it records every file of the tree as the
// build state of a database does (builder/reading/build_state.h), and is
// checked against the tables of the set's first part.
constexpr const char* SET_STATE_NAME = "STATE";

// Writes the build state `image` beside the new parts.
bool set_add_state(const set_writer& w, const std::string& image,
                   std::string* error);

// Where the build state of the set of `base` lies, and its first part's
// FS, FD, FE, FF, FN and FC files, which it is checked against.
struct set_state_place {
  std::string state;  // a file that may not be there
  std::vector<std::string> first_part;
  std::vector<std::string> part_folders;  // of each part, from 1
};
// False when `base` has no set file. A set file that cannot be read, or
// names no index folder, gets a state that is not there.
bool set_state_of(const std::string& base, set_state_place* out);

// Removes the new parts' folder and the temporary set file of the set that
// set_begin began, unless set_finish has put them in place: for every way
// out of a run that writes a set, a failed one's too. Until then a
// stopping signal removes them as well, and the signal takes its course.
void set_abandon();

// After a database without parts has been written for `base`: removes the
// set file of `base` and, as set_finish, its parts. Nothing when there is
// no set file.
bool remove_set(const std::string& base, std::string* error);

}  // namespace molkdb

#endif  // MOLK_BUILDER_WRITING_SET_WRITE_H_
