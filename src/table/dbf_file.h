// table/dbf_file.h: the file layout of a dBASE III table and the state of
// one open table. File layout: a 32-byte header (u32 LE record count at 4,
// u16 LE header length at 8, u16 LE record length at 10), 32-byte field
// descriptors from offset 32 (name 11 bytes, type at 11, length at 16,
// decimals at 17), the records from the header length on: a deletion flag
// byte, then the fields in descriptor order without separators. The
// reading of records (dbf.h) and the block path below it (dbf_block.h,
// dbf_index.h) share it.
#ifndef MOLK_TABLE_DBF_FILE_H_
#define MOLK_TABLE_DBF_FILE_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct dbf_cache;     // table/dbf_block.h
struct dbf_index;     // table/dbf_index.h
struct dbf_postings;  // table/dbf_postings.h

constexpr size_t DBF_HEADER_SIZE = 32;
constexpr size_t DBF_DESCRIPTOR_SIZE = 32;
constexpr size_t DBF_OFF_RECORD_COUNT = 4;    // u32 LE
constexpr size_t DBF_OFF_HEADER_LENGTH = 8;   // u16 LE
constexpr size_t DBF_OFF_RECORD_LENGTH = 10;  // u16 LE
constexpr size_t DBF_NAME_SIZE = 11;          // NUL-ended and NUL-filled
constexpr size_t DBF_NAME_SIGNIFICANT = 10;   // bytes that name a field
constexpr uint16_t DBF_MIN_VALUE_SIZE = 50;

// Little-endian numbers out of a byte image, on any host.
inline uint16_t get_u16le(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t get_u32le(const uint8_t* p) {
  return static_cast<uint32_t>(get_u16le(p)) |
         (static_cast<uint32_t>(get_u16le(p + 2)) << 16);
}

// One field: the 32-byte descriptor in its file layout, except that the
// reserved bytes 18-19 hold the field's offset within the record once the
// table is open. Filled member by member, never read into whole.
struct field_desc {
  char name[DBF_NAME_SIZE];
  char type;  // 'C' text, 'N' number; other types give no value
  uint8_t reserved_12[4];
  uint8_t length;
  uint8_t decimals;  // only compared with a layout
  uint16_t offset;   // first byte within the record; the first field has 1
  uint8_t reserved_20[12];
};
static_assert(sizeof(field_desc) == DBF_DESCRIPTOR_SIZE);

struct dbf_table {
  char* file_name;  // owned copy
  FILE* stream;
  uint8_t header[DBF_HEADER_SIZE];  // as read
  uint16_t field_count;             // (header length - 33) / 32, 16-bit
  uint16_t record_valid;            // 1 once a record has been read
  uint16_t value_size;              // >= 50, > every field length
  uint32_t current_record;          // 0 before the first read
  field_desc* fields;               // field_count of them
  uint8_t* record_buf;              // record length bytes
  char* value_buf;                  // value_size bytes of scratch text
  // True while the stream stands right after current_record, so the record
  // after it can be read without positioning. A failed read clears it.
  bool position_trusted;
  // Number of times the stream was positioned for a record; read by tests.
  uint32_t seek_count;
  // Set by the owner when the values of this "C" field rise from record to
  // record in byte order (trailing blanks aside): a search of it for a
  // whole value or a beginning then halves the records (dbf_search.h).
  const char* sorted_field;
  // Set by the owner: numeric fields whose records a file beside the table
  // groups by value (dbf_postings.h), `postings_count` of them; a search of
  // one of them on the block path is answered from it. The owner keeps
  // them until it closes the table.
  const dbf_postings* postings;
  uint32_t postings_count;

  // ---- The block path: which path runs when is told at the top of
  // table/dbf_block_scan.h. dbf_open sets these up for a regular file and
  // dbf_close frees them; dbf_block*.cc and dbf_index.cc work with them.
  // On the plain path block_io is false and nothing reads the others.
  //
  // A regular file is read through a read-only mapping or in blocks
  // (dbf_block.h) rather than through the stream, which then serves only
  // the open. stream_pos is where the stream would stand had every record
  // been read from it, so reads on, positionings and failures follow the
  // stream's rules exactly.
  bool block_io;
  uint64_t stream_pos;
  dbf_cache* cache;  // the mapping or the blocks; null on the plain path
  // A numeric field searched from record 1 again and again gets an index
  // (dbf_index.h): the field, how many such searches it has had, and the
  // index once built (or given up on).
  const field_desc* index_field;
  uint32_t index_restarts;
  bool index_given_up;
  dbf_index* index;
  // ---- End of the block path.
};

// Header values of an open table.
inline uint32_t dbf_record_count(const dbf_table* t) {
  return get_u32le(t->header + DBF_OFF_RECORD_COUNT);
}
inline uint16_t dbf_header_length(const dbf_table* t) {
  return get_u16le(t->header + DBF_OFF_HEADER_LENGTH);
}
inline uint16_t dbf_record_length(const dbf_table* t) {
  return get_u16le(t->header + DBF_OFF_RECORD_LENGTH);
}

#endif  // MOLK_TABLE_DBF_FILE_H_
