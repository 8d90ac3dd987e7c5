// table/dbf_block_scan.h: the field search run over the blocks of a table
// file: fields compared where they lie in the block, without a copy per
// record, and numeric fields searched from record 1 again and again
// answered from an index. The outcome is the plain walk's in every respect:
// result, current record, record_buf, value_buf, stream position.
#ifndef MOLK_TABLE_DBF_BLOCK_SCAN_H_
#define MOLK_TABLE_DBF_BLOCK_SCAN_H_

#include <cstddef>
#include <cstdint>

#include "table/dbf.h"
#include "table/dbf_search.h"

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
