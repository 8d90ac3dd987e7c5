// table/dbf_block_scan.h: the field search run over the bytes of a table
// file, mapped or read in blocks: fields compared where they lie, without
// a copy per record, and numeric fields searched from record 1 again and
// again answered from an index. The outcome is the plain walk's in every
// respect: result, current record, record_buf, value_buf, stream position.
//
// Which path runs when. The plain path reads each record through the
// table's stream (fseek, fread) and looks at one field of it at a time; the
// block path reads the same bytes from a read-only mapping of the whole
// file, or where there is none with pread in blocks (dbf_block.h), and
// looks at the fields where they lie. Each gives the same outcome.
//
//   chosen in                plain path when            block path otherwise
//   -----------------------  -------------------------  ----------------------
//   dbf.cc use_blocks,       the file is not regular    block_io set: reads
//   once per table, at the   (a pipe, a device), its    and searches of the
//   open                     cache gets no memory, or   table may use the
//                            the test build             mapping or blocks
//                            molk_plainread runs with
//                            MOLK_PLAIN_READ=1 (the
//                            mapping is the cache's,
//                            so none is made then)
//   dbf_block.cc             -                          mapped: the file is
//   dbf_cache_new, once per                             not empty, the host
//   table on the block path                             maps it, and
//                                                       dbf_map_tables is set
//                                                       (tests clear it);
//                                                       else read in blocks
//   dbf_block.cc dbf_span,   -                          a mapped table: the
//   per span of bytes                                   bytes in place; else
//                                                       the shared scan block
//                                                       or a window, read
//                                                       with pread
//   dbf.cc dbf_read_record,  block_io is false: fseek   dbf_block_read_record,
//   per record read          and fread on the stream    the stream's rules
//                                                       played over the
//                                                       mapping or blocks
//   dbf_search.cc scan,      block_io is false, or      dbf_block_scan
//   per search               dbf_block_scan_applies
//                            refuses (the outcome lies
//                            within the first record):
//                            plain_scan
//   dbf_block_scan.cc        -                          an "N" field whose
//   dbf_block_scan, per                                 linked index holds the
//   search on the block                                 records at their
//   path                                                places: indexed; the
//                                                       search that goes on
//                                                       from an unfinished
//                                                       recording: the walk,
//                                                       storing the values it
//                                                       compares; else the
//                                                       walk alone
//
// Before any of these, an "N" field whose records the owner has handed
// the table grouped by value (dbf_postings.h, from the index file beside
// the tables) is answered from the grouping, the records at their places.
// When an "N" field gets its index, recorded or built in one pass, is
// consider_index's choice (dbf_block_scan.cc).
#ifndef MOLK_TABLE_DBF_BLOCK_SCAN_H_
#define MOLK_TABLE_DBF_BLOCK_SCAN_H_

#include <cstddef>
#include <cstdint>

#include "table/dbf.h"
#include "table/dbf_key.h"

// True when the search of field `f` from record `first` can run over the
// blocks: a table read in blocks, a first record within the record count,
// records of at least one byte, the field's bytes inside the record, and a
// "C" field or an "N" field of width 1, 2 or 4. Any other search has an
// outcome within its first record, which the plain walk gives.
bool dbf_block_scan_applies(const dbf_table* t, const field_desc* f,
                            uint32_t first);

// The search itself; `name` is the trimmed name that found `f`, `key` has
// lost its trailing blanks and has `key_length` bytes.
bool dbf_block_scan(dbf_table* t, const char* name, const field_desc* f,
                    field_key key, size_t key_length, match_mode mode,
                    uint32_t first);

#endif  // MOLK_TABLE_DBF_BLOCK_SCAN_H_
