// xref/db_set.h: the four tables of a cross-reference database (FS item
// names, FD definitions, FE references, FF source files): their built-in
// layouts, their file names from the base path, and opening them with the
// layout check (xref/database.h closes them).
#ifndef MOLK_XREF_DB_SET_H_
#define MOLK_XREF_DB_SET_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "table/dbf.h"
#include "table/dbf_layout.h"

// NAME C80, ID_D N5, STATUS N5, MCNT N5.
extern const schema_field FS_LAYOUT[];
// ID_SRC N5, LINE N5, STATUS N5.
extern const schema_field FD_LAYOUT[];
// TYPE C1, ID_D N5, ID_S N5, LINE N5.
extern const schema_field FE_LAYOUT[];
// FNAME C255, PATH C255, DRIVE C1, FTIME N11, SIZE N7, CBYTES N7, LINES N5,
// CNT N5, MCNT N5, FLAG N5.
extern const schema_field FF_LAYOUT[];

// File-name suffixes and default names of the four tables.
constexpr const char* FS_SUFFIX = "FS.DBF";
constexpr const char* FD_SUFFIX = "FD.DBF";
constexpr const char* FE_SUFFIX = "FE.DBF";
constexpr const char* FF_SUFFIX = "FF.DBF";
constexpr const char* FS_DEFAULT_NAME = "QARFS.DBF";
constexpr const char* FD_DEFAULT_NAME = "QARFD.DBF";
constexpr const char* FE_DEFAULT_NAME = "QARFE.DBF";
constexpr const char* FF_DEFAULT_NAME = "QARFF.DBF";

// Buffer sizes of split_path: directory, name and extension hold at most
// 255 characters, the drive 2.
constexpr size_t SPLIT_PART_SIZE = 256;
constexpr size_t SPLIT_DRIVE_SIZE = 3;
// Longest table file name: drive 2 + directory 255 + name 6 + suffix 6,
// and the NUL.
constexpr size_t DB_PATH_SIZE = 2 + 255 + 6 + 6 + 1;
// Characters of the base's name part that reach a table's file name.
constexpr size_t DB_BASE_NAME_CHARS = 6;

// The open tables; null until opened.
extern dbf_table* tbl_fs;
extern dbf_table* tbl_fd;
extern dbf_table* tbl_fe;
extern dbf_table* tbl_ff;

// Splits `path` into drive ("X:" when its second character is ':'),
// directory (up to and including the last '/' or '\'), name and extension
// (from the last '.' of the name part on). Every backslash of `path` after
// the drive becomes a slash, in place. Parts longer than their buffers
// (SPLIT_DRIVE_SIZE, SPLIT_PART_SIZE) are cut.
void split_path(char* path, char* drive, char* dir, char* name, char* ext);

// Writes into `dest` (DB_PATH_SIZE bytes) the file name of one table:
// drive, directory and the first 6 characters of the name part of `base`,
// then `suffix`; `default_name` alone when `base` is null or its name part
// is empty. Turns the backslashes of `base` into slashes (split_path).
void db_table_path_of(char* base, char* dest, const char* default_name,
                      const char* suffix);

// The file name of one table for the database base `base` (empty: none),
// as the lookup tool derives it: a base ending in a slash or backslash gets
// "QAR"; then drive + directory + the first 6 characters of the name part +
// `suffix` ("FS.DBF"); an empty name part gives `default_name` alone.
// Backslashes become slashes.
std::string table_file_name(const std::string& base, const char* default_name,
                            const char* suffix);

// Opens one table under its file name for `base` and, when `verify` is set,
// compares it with `layout`. Null after printing "error: cannot open database
// file %s\n" or "error: internal structure database file %s incorrect\n".
dbf_table* db_open_table(char* base, const schema_field* layout,
                         const char* default_name, const char* suffix,
                         bool verify);

// The journal that molkdb keeps beside the tables while it renames them:
// the FS table's file name and this suffix.
constexpr const char* DB_JOURNAL_SUFFIX = ".journal";
constexpr size_t DB_JOURNAL_PATH_SIZE = DB_PATH_SIZE + 8;

// Writes into `dest` (DB_JOURNAL_PATH_SIZE bytes) the journal's file name
// for `base`.
void db_journal_path_of(char* base, char* dest);

// Opens FS, FD, FE and FF of `base` (null: the default names) in this
// order, each compared with its layout when `verify` is set, and with
// db_open_spellings the spellings table FN into tbl_fn, quietly, null
// when it is missing or does not fit (xref/spellings.h), and with
// db_open_call_marks the call marks FC into tbl_fc the same way
// (xref/call_tables.h). Stops at the first
// that fails (after its message), the tables before it left open; false then.
// The four are of one database while molkdb replaces it: FS is opened under
// a shared lock that molkdb's renames wait for, and opened again when they
// have put another FS in its place. False after "error: database file %s is
// being replaced\n" (FS, left open) when the journal of a replacement is
// there, or when the renames hold the lock for more than two seconds.
bool db_open_all(char* base, bool verify);

#endif  // MOLK_XREF_DB_SET_H_
