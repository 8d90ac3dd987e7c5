// xref/drive_record.h: the drive record, QARDR.TXT beside the tables,
// which tells molk where the drives of the database's DOS names lie on
// this host when MOLKDRIVES does not: its name, its text as molkdb writes
// it, and its reading.
#ifndef MOLK_XREF_DRIVE_RECORD_H_
#define MOLK_XREF_DRIVE_RECORD_H_

#include <cstddef>
#include <string>

#include "platform/platform.h"

// Its file: named as a table is (db_set.h), with this suffix.
constexpr const char* DR_SUFFIX = "DR.TXT";
constexpr const char* DR_DEFAULT_NAME = "QARDR.TXT";

// The drive record that molkdb writes beside a database: DRIVE_RECORD_HEAD
// on its first line, then one "LETTER=DIR" line for each mapped drive, in
// letter order, every line ended by a newline.
constexpr const char* DRIVE_RECORD_HEAD = "MOLK DRIVES 1";
// The most bytes of a record that is read: 26 lines of a long folder each.
constexpr size_t DRIVE_RECORD_LIMIT = 64 * 1024;

// The record of the mapped drives of `drives`. A directory that holds a
// newline cannot be written on a line: its letter is left out and added to
// `left_out` ("D", "DE").
std::string drive_record_text(const drive_map& drives, std::string* left_out);

// Reads a drive record. False, `drives` untouched, when `text` is none: its
// first line is not DRIVE_RECORD_HEAD, or a later line is neither empty nor
// "LETTER=DIR" with a DIR, or names a letter a second time. A ';' is part
// of a DIR. A line whose DIR is no absolute path of this host
// (host_path_is_absolute) maps nothing: on Windows the POSIX folders that
// molkdb wrote, so that the drive is the drive itself.
bool drive_map_of_record(const std::string& text, drive_map* drives);

// Reads the drive record of the database `base` (null: the default name;
// its file name, as db_table_path_of gives it, into `path`, DB_PATH_SIZE
// bytes) into `drives`: READ, MISSING when there is none, REFUSED (drives
// untouched) when it cannot be read or is no drive record.
small_file drive_record_read(char* base, char* path, drive_map* drives);

#endif  // MOLK_XREF_DRIVE_RECORD_H_
