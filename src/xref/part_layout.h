// xref/part_layout.h: what a part of a set holds besides the tables of its
// own files. A reference from a part's file to an item that another part
// defines names a foreign item of the part: an FS record of the item's
// name with STATUS 0, whose FD record (LINE and STATUS of the definition)
// points at a copy of the defining file's FF record, all its fields kept
// but FLAG, which is minus the number (from 1) of the part that holds the
// file. molkdb's split writes parts so; molk's queries pass the copies
// over and follow them to the part that holds the file.
#ifndef MOLK_XREF_PART_LAYOUT_H_
#define MOLK_XREF_PART_LAYOUT_H_

#include <cstddef>
#include <cstdint>

// The numbers of definition records in a set: record r of part n (from 1)
// is n * SET_PART_SPAN + r, above every record number of one table.
constexpr int32_t SET_PART_SPAN = 100000;

// FS.STATUS of a foreign item.
constexpr uint32_t FOREIGN_ITEM_STATUS = 0;

// FF.FLAG of the copy of a file that part `part` (from 1) holds.
inline int32_t copy_flag(size_t part) { return -static_cast<int32_t>(part); }
// True for the FLAG of a copy.
inline bool is_copy_flag(int32_t flag) { return flag < 0; }

#endif  // MOLK_XREF_PART_LAYOUT_H_
