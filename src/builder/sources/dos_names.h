// builder/sources/dos_names.h: how a host file is named in the database (a
// drive letter, a directory and a file name in DOS form), where the four table
// files go for a base path, named exactly as the lookup tool names them,
// and the settings that let the lookup tool find both.
#ifndef MOLK_BUILDER_SOURCES_DOS_NAMES_H_
#define MOLK_BUILDER_SOURCES_DOS_NAMES_H_

#include <string>
#include <vector>

namespace molkdb {

// One --drive mapping: host folder `root` (absolute, normal form, no
// trailing slash unless it is "/") stands for drive `letter`.
struct drive_map {
  char letter;
  std::string root;
};

// A file's name as the FF table holds it: DRIVE "C", PATH "\SRC\LIB\"
// (leading and trailing backslash), FNAME "MAIN.C".
struct dos_name {
  std::string drive;
  std::string path;
  std::string fname;
};

// The longest full DOS name ("C:\SRC\MAIN.C") that a file may have; the
// lookup tool holds full names in 260-byte buffers.
constexpr size_t DOS_FULL_NAME_MAX = 255;

// Parses "C=/path/to/root" (letter case ignored, root made absolute and
// normal). False, with `error` set, for a malformed value.
bool parse_drive_map(const std::string& text, drive_map* out,
                     std::string* error);

// The absolute, lexically normal form of `path` (no "." or "..", no doubled
// or trailing slash).
std::string host_absolute(const std::string& path);

// Names the absolute host file `host_path` under the mapping with the
// longest matching root; with `upper` the part below the root is written in
// capitals, as DOS names are (the lookup tool finds host files whatever
// their case). False, with `error` saying why, when no root holds
// the file, or its name cannot be stored: a backslash, a control character,
// a trailing blank, or a full DOS name longer than DOS_FULL_NAME_MAX.
bool host_to_dos(const std::string& host_path,
                 const std::vector<drive_map>& maps, bool upper, dos_name* out,
                 std::string* error);

// "C:\SRC\MAIN.C": drive, colon, path and file name.
std::string dos_full_name(const dos_name& n);

// The drive record (platform.h: drive_record_text) of `drives`, which
// molk reads beside the database when MOLKDRIVES is not set. The letters
// of the drives whose folder holds a newline, which a line cannot carry,
// are left out and added to `left_out`.
std::string drive_record(const std::vector<drive_map>& drives,
                         std::string* left_out);

// The lines that say where the drives are recorded and that relate the
// database of `base` (as -f reads it; empty: the current folder) and the
// drives to this host for molk, ready to paste into a POSIX shell:
//   # molk in /abs/db or a folder below it needs no setting: the drives
//   #   are recorded in /abs/db/QARDR.TXT   (one line)
//   # from any folder molk finds this database and its sources with:
//   export MOLKBASE=/abs/db/
//   export MOLKDRIVES='C=/home/me/my project;D=/mnt/d'
// (with a base of another name than QAR, which molk does not look for,
// the first line says that molk given the database by MOLKBASE or -f
// needs no MOLKDRIVES). The base is made absolute against the
// current folder (a trailing separator kept); each value is one shell
// word. A drive whose folder holds a ';', which MOLKDRIVES cannot carry,
// is left out of it and named in a comment line, and one whose folder
// holds a newline is named as left out of the record.
std::string molk_settings(const std::string& base,
                          const std::vector<drive_map>& drives);

}  // namespace molkdb

#endif  // MOLK_BUILDER_SOURCES_DOS_NAMES_H_
