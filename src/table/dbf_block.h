// table/dbf_block.h: the bytes of a table file, read through a read-only
// mapping of the whole file or else in blocks with pread, and the stream's
// rules for reading records played over them. A mapping serves every read
// in place, without a copy. Without one, a scan reads on in one large
// block that all tables share, and a record read out of order brings in a
// small window around it, a few of which each table keeps: then nothing
// here holds more than a few hundred KB of the tables.
#ifndef MOLK_TABLE_DBF_BLOCK_H_
#define MOLK_TABLE_DBF_BLOCK_H_

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"
#include "table/dbf_file.h"

constexpr size_t DBF_SCAN_BLOCK = 256 * 1024;
// What a record read out of order brings in: the size a stream's buffer
// would read, from the record on.
constexpr size_t DBF_WINDOW = 4 * 1024;
constexpr int DBF_WINDOWS = 4;
// Every block may be read this many bytes past its end (what lies there
// means nothing), so that a field can be loaded in one 8-byte word.
constexpr size_t DBF_SLACK = 16;

struct dbf_block {
  uint8_t* bytes;
  uint64_t start;  // file offset of bytes[0]
  size_t length;   // bytes held
  size_t capacity;
  uint32_t used;  // clock of the last use, for replacing windows
};

// What a table reads records through, besides the one scan block of the
// process: a stream block for records read one after the other by
// number, and windows for records read out of order.
constexpr size_t DBF_STREAM_BLOCK = 64 * 1024;

// With a mapping (view.bytes set) the blocks stay empty.
struct dbf_cache {
  file_view view;
  dbf_block stream;
  dbf_block windows[DBF_WINDOWS];
  uint32_t clock;
};

// Whether tables are mapped where the host can (true, the default) or
// always read in blocks; tests read both ways. Applies to tables opened
// after it is set.
extern bool dbf_map_tables;

// How bytes are about to be read: a search running through the table, a
// record read right after the current one, or any other record.
enum dbf_read_kind { DBF_READ_SCAN, DBF_READ_STREAM, DBF_READ_RANDOM };

// The cache of a table whose records are at most `record_length` bytes,
// read from the open regular file `fd` of `size` bytes: its mapping, or
// its blocks. Null when memory is short (the table is then read through
// its stream). Plain malloc, not xcalloc: running short here is no reason
// to stop.
dbf_cache* dbf_cache_new(size_t record_length, int fd, uint64_t size);
void dbf_cache_free(dbf_cache* c);
// A mapped table is read in blocks from now on, its mapping let go: for a
// table read out of order, record by record, where a mapping would keep
// every page it touched (and its neighbours) in the process. Nothing when
// it has no mapping or memory is short.
void dbf_read_in_blocks(dbf_table* t);
// The table is closed: the shared scan block no longer stands for its
// bytes.
void dbf_cache_forget(const dbf_table* t);

// The file bytes from `pos` on, at least `need` (at most a record length)
// of them unless the file ends first: `*avail` tells how many the pointer
// may be read for (fewer than `need` at the end of the file). `kind`
// chooses the block that a miss fills. Needs t->cache.
const uint8_t* dbf_span(dbf_table* t, uint64_t pos, size_t need,
                        dbf_read_kind kind, size_t* avail);

// The stream's positioning before record n is read: none when reading on
// after the current record, else to header length + (n - 1) * record
// length in 32 bits, counted in seek_count when the stream stands
// elsewhere. Returns the position the record is read from.
uint64_t dbf_position_for(dbf_table* t, uint32_t n);

// Record n has been read whole at `pos`: it becomes the current record.
void dbf_settle(dbf_table* t, uint32_t n, uint64_t pos, const uint8_t* bytes);
// The read at `pos` got only `got` bytes: they land in record_buf, the
// current record stays, the stream stands after them.
void dbf_settle_short(dbf_table* t, uint64_t pos, const uint8_t* bytes,
                      size_t got);

// Reads record n by the rules above, as dbf_read_record does in block mode.
bool dbf_block_read_record(dbf_table* t, uint32_t n);

#endif  // MOLK_TABLE_DBF_BLOCK_H_
