// tests/fuzz/fuzz_db.h: the small four-table database that the fuzz targets
// start from: written with the table writer from the built-in layouts, its
// links pointing at each other so that every query goes all the way, and a
// few damaged table images for the seed corpora.
#ifndef MOLK_TESTS_FUZZ_FUZZ_DB_H_
#define MOLK_TESTS_FUZZ_FUZZ_DB_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "table/dbf_writer.h"
#include "xref/db_set.h"

// The four tables in the order in which the database is opened.
enum fuzz_table_index { FUZZ_FS, FUZZ_FD, FUZZ_FE, FUZZ_FF, FUZZ_TABLES };

// The built-in layout of table `i`, and its file-name suffix ("FS.DBF").
const schema_field* fuzz_layout(size_t i);
const char* fuzz_suffix(size_t i);

// The writer's columns of a built-in layout.
std::vector<dbf_column> layout_columns(const schema_field* layout);

// The good image of table `i`.
std::string fuzz_valid_table(size_t i);

// Images of table `i` damaged in one way each (record count too high, file
// cut short, header length off by one, blank-filled name, extra field, a
// wrapped field count, a record length of 0, a field at a wrapped offset).
std::vector<std::string> fuzz_damaged_tables(size_t i);

// `image` with its header's record count replaced by `count`.
std::string fuzz_with_record_count(std::string image, uint32_t count);

// `image` made larger than the block that the reader scans at a time
// (DBF_SCAN_BLOCK), by `extra` more bytes: its bytes after the header
// (all of them when there are none) repeated, so that records straddle the
// borders of blocks and windows. The record count is left as it is.
std::string fuzz_grow_table(std::string image, size_t extra);

// Separates the four table images in an input of fuzz_run's split mode.
constexpr const char* FUZZ_TABLE_SEPARATOR = "|DBF|";

// Files that the good database names, below the directory that the drive
// letter C stands for: the source of the first definitions.
constexpr const char* FUZZ_SOURCE_FILE = "SRC/MAIN.C";

#endif  // MOLK_TESTS_FUZZ_FUZZ_DB_H_
