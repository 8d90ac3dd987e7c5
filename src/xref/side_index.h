// xref/side_index.h: the index file beside the four tables (QARIX.DAT for
// the base QAR), which molkdb writes with them in one replacement and
// molk opens with them, quietly: a database without it, or with one that
// is not of these tables, answers exactly as with it, only slower. A
// reader of the four tables never opens it.
//
// Layout, little-endian numbers:
//   0    16  "MOLK INDEX 2\n" and three NULs
//   16    8  u64 the index file's own size
//   24  128  per table FS, FD, FE, FF (32 bytes each): u64 the table
//            file's size, i64 its modification time in seconds (molkdb
//            sets it), u64 the FNV-1a hash of its first and its last
//            IX_SAMPLE bytes, u32 its record count, u32 0
//   152   4  u32 flags: IX_FS_SORTED (every FS NAME is not below the one
//            before it, in byte order, trailing blanks aside)
//   156   4  u32 groupings that follow the header
//   160   8  u64 where the files by name begin: the FF record numbers
//            (u32) ordered by FNAME in capitals, then by number; after
//            them those whose FNAME is empty or holds a \ or /, rising
//   168   4  u32 the irregular FNAMEs' count (all FF records come first)
//   172   4  0
//   176  32  a bit per FNAME length 0..255 that some FF record has
//   208   8  u64 where the reference rows begin (0: none): one row per
//            position of the FE.ID_S grouping, 12 bytes: u32 the first
//            FS record whose ID_D is the reference's (0: none), u32 the
//            FF record of its FD record (0: a record of another TYPE
//            than 'E', or a link that leads out of FD or FF), i32 LINE
//   216   8  u64 where the callers' names begin (0: none): per FS record
//            and one more, where its name begins in the text that
//            follows them (u32, rising); the NAME (trailing blanks
//            removed) of each FS record that the rows name as a first
//            item, nothing for the others
//   224      per grouping (48 bytes): u32 table (0 FS .. 3 FF), the
//            field's name in 12 bytes NUL-filled, i32 the smallest value,
//            u32 the span of values, u32 IX_IN_ORDER when the values rise
//            from record to record, u32 0, u64 where span + 1 positions
//            (u32) begin, u64 where the record numbers (u32, one per
//            record, grouped by value, rising in each) begin: 0 in order,
//            where record n's position is n - 1
// A grouping of value v holds the records from position v - low to the
// next one (table/dbf_postings.h). The rows let the lists of references
// and of callers read an item's references where they lie together,
// without a record of FE or FD.
#ifndef MOLK_XREF_SIDE_INDEX_H_
#define MOLK_XREF_SIDE_INDEX_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "table/dbf.h"
#include "table/dbf_postings.h"

constexpr const char* IX_SUFFIX = "IX.DAT";
constexpr const char* IX_DEFAULT_NAME = "QARIX.DAT";

constexpr size_t IX_MAGIC_SIZE = 16;
constexpr char IX_MAGIC[IX_MAGIC_SIZE + 1] = "MOLK INDEX 2\n\0\0\0";
constexpr size_t IX_OFF_SIZE = 16;        // u64
constexpr size_t IX_OFF_TABLES = 24;      // IX_TABLES seals
constexpr size_t IX_SEAL_SIZE = 32;       // size, mtime, hash, records, 0
constexpr size_t IX_OFF_FLAGS = 152;      // u32
constexpr size_t IX_OFF_GROUPINGS = 156;  // u32 count
constexpr size_t IX_OFF_NAMES = 160;      // u64
constexpr size_t IX_OFF_IRREGULAR = 168;  // u32
constexpr size_t IX_OFF_LENGTHS = 176;    // 32 bytes
constexpr size_t IX_OFF_ROWS = 208;       // u64
constexpr size_t IX_OFF_CALLERS = 216;    // u64
constexpr size_t IX_HEADER_SIZE = 224;
constexpr size_t IX_ROW_SIZE = 12;  // caller, FF record, LINE
constexpr size_t IX_GROUPING_SIZE = 48;
constexpr size_t IX_FIELD_NAME_SIZE = 12;
constexpr size_t IX_TABLES = 4;  // FS, FD, FE, FF
constexpr size_t IX_GROUPINGS_MAX = 8;
constexpr size_t IX_SAMPLE = 512;
constexpr size_t IX_FNAME_LENGTHS = 256;
constexpr uint32_t IX_FS_SORTED = 1;
constexpr uint32_t IX_IN_ORDER = 1;

// The FNV-1a hash of the first and the last IX_SAMPLE bytes of a file of
// `size` bytes: `head` holds its first min(size, IX_SAMPLE), `tail` its
// last as many.
uint64_t ix_sample_hash(const uint8_t* head, const uint8_t* tail,
                        size_t sample);

// The index of the open database, once it is found to be of its tables.
struct side_index;

// The index of the open database (of the current part of a set); null
// when it is missing or not of these tables.
extern side_index* tbl_ix;

// Opens the index file `path` beside the open four tables and, when it is
// theirs, hands them its groupings and FS its NAME order. Null, nothing
// handed, otherwise.
side_index* side_index_open(const char* path, dbf_table* fs, dbf_table* fd,
                            dbf_table* fe, dbf_table* ff);
// Takes the groupings back from the tables (when still open) and closes
// the index; null is accepted.
void side_index_close(side_index* x, dbf_table* fs, dbf_table* fd,
                      dbf_table* fe, dbf_table* ff);

// True when some FF record of `x` has an FNAME of `length` characters.
bool ix_has_fname_length(const side_index* x, size_t length);

// Adds to `records` the FF records of `ff` whose FNAME in capitals is
// `upper`, found by halving: names read from the table, records made
// current on the way. False when the index lists no files.
bool ix_files_named(const side_index* x, dbf_table* ff,
                    const std::string& upper, std::vector<uint32_t>* records);

// Adds to `records` the FF records whose FNAME is empty or holds a
// separator.
void ix_irregular_files(const side_index* x, std::vector<uint32_t>* records);

// One reference as the rows hold it: its FE record, the first FS record
// of its definition (0: none), the FF record of that definition (0: the
// record is to be read from FE itself) and its line.
struct ix_reference {
  uint32_t fe = 0;
  uint32_t caller = 0;
  uint32_t ff = 0;
  int32_t line = 0;
};

// The positions [*first, *end) of the references to FS record `s` in the
// rows. False when the index has no rows (the references are then found
// in FE); a value outside the grouping gives an empty range.
bool ix_references_to(const side_index* x, uint32_t s, uint32_t* first,
                      uint32_t* end);

// The reference at `position` of the rows (ix_references_to). Its fe is 0
// for a record number past FE.
ix_reference ix_reference_at(const side_index* x, uint32_t position);

// The NAME of FS record `s` (trailing blanks removed) as the callers'
// names hold it, into `name` and `*length`; false where they hold none
// (the name is then read from FS).
bool ix_caller_name(const side_index* x, uint32_t s, const char** name,
                    size_t* length);

#endif  // MOLK_XREF_SIDE_INDEX_H_
