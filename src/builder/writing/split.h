// builder/writing/split.h: a tree's tables cut into the parts of a set. The
// tables of the whole tree are made first, with no record limit, so every
// reference names the item that one database of the tree would give it;
// then the files are dealt to parts whole, in their order, each part
// filled while its records stay within the limits, and each part's tables
// are cut from the whole ones. A reference from a part's file to an item
// that another part defines names a foreign item of the part: an FS record
// of STATUS 0 whose FD record points at a copy of the defining file's FF
// record, FLAG minus the number of the part that holds the file.
#ifndef MOLK_BUILDER_WRITING_SPLIT_H_
#define MOLK_BUILDER_WRITING_SPLIT_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "builder/model/tables.h"

namespace molkdb {

// A part holds the files from `first` up to `end` (FF record numbers of
// the whole tables less one).
struct part_range {
  uint32_t first = 0, end = 0;
};

struct part_limits {
  // The most FD records of a part (--part-size): its definitions, the
  // pseudo definitions of its files and its foreign items.
  uint32_t definitions = LINK_MAX;
  // The most FS, FD and FF records of any part: what a record link reaches.
  // A file whose records pass `definitions` alone gets a part of its own
  // when they stay within this.
  uint32_t records = LINK_MAX;
};

// Where the text of the FS records lies when the whole tables are made
// without it (build_xref's `fs_tags`): the tag of each FS record, whose
// name (NAME in capitals, the spelling), kind and role the scan holds.
struct fs_text_source {
  const tree_scan& scan;
  const std::vector<uint32_t>& fs_tags;
};

// Deals the files of `whole` (the tables of the whole tree) to parts, in
// order. False, with `error` naming the file, when one file alone needs
// more records than a part may hold.
bool plan_parts(const xref_tables& whole, const part_limits& limits,
                std::vector<part_range>* parts, std::string* error);

// True when the files or items of `scan` alone pass what one part holds
// (plan_parts): the tree becomes a set of more than one part, whatever the
// references add.
bool surely_parts(const tree_scan& scan, const part_limits& limits);

struct file_index;

// What one thread reuses from part to part: lists of the part's records,
// empty between parts. Their size is that of a part, not of the whole.
struct cut_scratch {
  std::vector<uint32_t> named;  // the FS records (of the whole) that the
                                // part's references name, one per reference
  std::vector<std::pair<uint32_t, uint32_t>> foreign_fd;  // FS record, its FD
};

// Cuts the tables of each part from the whole ones. A part's tables hold
// its files, then the copies of the files that define its foreign items in
// file order (FLAG minus the number of the part that holds them); the
// definitions of its files, then one per foreign item in the order of the
// whole tables; the items of its files and its foreign items in the order
// of the whole FS table (by NAME, then by definition); the references that
// its files make. Parts may be cut on several threads at once, each with a
// scratch of its own. With `text`, the FS records' text comes from it.
class part_cutter {
 public:
  part_cutter(const xref_tables& whole, const std::vector<part_range>& parts,
              const fs_text_source* text = nullptr);
  ~part_cutter();
  part_cutter(const part_cutter&) = delete;
  part_cutter& operator=(const part_cutter&) = delete;

  // The tables of part `k` (from 0).
  xref_tables cut(size_t k, cut_scratch& scratch) const;

 private:
  const xref_tables& whole_;
  const std::vector<part_range>& parts_;
  const fs_text_source* text_;
  std::unique_ptr<const file_index> x_;  // where each file's records lie
};

// The names index of the set: its first line "MOLK NAMES 1", then one line
// per item name of the whole FS table, in its order (byte order), the name,
// a tab and the numbers (from 1, rising, comma-separated) of the parts that
// define an item of that name: "KMALLOC\t45\n". A lookup reads only the
// parts that the lines of its name or beginning give. With `text`, the
// names come from it.
std::string names_index(const xref_tables& whole,
                        const std::vector<part_range>& parts,
                        const fs_text_source* text = nullptr);

// The files index of the set: "MOLK FILES 1", then per FNAME of the files
// (in capitals, byte order) the name, a tab and the parts that hold a file
// of that name (not a copy): "X86.C\t2,9\n". A contents list (-D) reads
// only those parts.
std::string files_index(const xref_tables& whole,
                        const std::vector<part_range>& parts);

}  // namespace molkdb

#endif  // MOLK_BUILDER_WRITING_SPLIT_H_
