// query/location.h: where a source file lies, from the DRIVE and PATH of an
// FF record: "DRIVE:PATH", or the marker NO_SOURCE_PATH for a source that
// is no file. Separators are brought into one form by normalize_location;
// build_full_name makes the record's full file name (the location and
// FNAME), the one way every query builds it; shown_file_name gives the
// name that every report and list prints.
#ifndef MOLK_QUERY_LOCATION_H_
#define MOLK_QUERY_LOCATION_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

// The PATH of an FF record that stands for no file on disk.
constexpr const char* NO_SOURCE_PATH = "user defined name";
// An FS NAME that no report or list writes.
constexpr const char* PSEUDO_ITEM_NAME = "<possible error - check source>";

// Sizes handed to dbf_get_field for the FF fields.
constexpr size_t DRIVE_SIZE = 3;
constexpr size_t PATH_SIZE = 260;
constexpr size_t FNAME_SIZE = 512;
// A location: at most 1 + 1 + 255 characters.
constexpr size_t LOCATION_SIZE = 260;
// A location followed by an FNAME, never cut: 257 + 255 characters.
constexpr size_t FULL_NAME_SIZE = LOCATION_SIZE + FNAME_SIZE;

// True when `location` is NO_SOURCE_PATH itself (exact, case-sensitive).
inline bool location_absent(const char* location) {
  return strcmp(location, NO_SOURCE_PATH) == 0;
}

// Slashes become backslashes and every run of separators one backslash, in
// place. The first character is never removed.
void normalize_location(char* text);

// The current FF record's FNAME into `fname` (FNAME_SIZE bytes).
void read_fname(char* fname);

// What normalize_location takes of a full file name: the location alone,
// FNAME as stored (the lists: -F, -R, -C, -c, -D), or the whole name (the
// lookup and its report line, batch line and editor).
enum full_name_form : uint8_t {
  NORMALIZE_LOCATION,
  NORMALIZE_WHOLE,
};

// What build_full_name saw of the current FF record.
struct full_name_parts {
  bool absent;       // the location is NO_SOURCE_PATH: a source that is no file
  bool fname_empty;  // FNAME is empty: the name is the location alone
};

// The full file name of the current FF record into `full_name`
// (FULL_NAME_SIZE bytes, so never cut): its location ("DRIVE:PATH", or
// NO_SOURCE_PATH itself), followed directly by FNAME, normalised as `form`
// says. The name is built for an absent location too ("user defined name" and
// FNAME).
full_name_parts build_full_name(char* full_name, full_name_form form);

// The file name that molk prints for the DOS full file name `full_name` (a
// location followed by an FNAME, as the reports, batch lines and lists
// build it). Without -H: `full_name` itself. With -H (run.opt_host_names):
// the host name that MOLKDRIVES gives it (host_name_of: the mapped
// directory, each component matched as DOS would, the rest as written
// where nothing matches), relative to the current folder when it lies in
// it (no leading "./"), else absolute (host_shown_name); `full_name`
// itself for a name on a drive that MOLKDRIVES does not map and for a
// name in the pseudo location (one that begins with NO_SOURCE_PATH). The
// result is `full_name` or a name kept until the next run starts.
const char* shown_file_name(const char* full_name);

struct dbf_table;
// A numeric field of the current record of `t` as 32 bits; 0 when it
// cannot be read.
int32_t get_number(dbf_table* t, const char* field);

#endif  // MOLK_QUERY_LOCATION_H_
