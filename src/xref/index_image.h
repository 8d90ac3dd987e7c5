// xref/index_image.h: the image of the index file beside the four tables
// (xref/side_index.h), made from the images of the tables as they are
// written: the one maker of it, for a database and for each part of a set.
#ifndef MOLK_XREF_INDEX_IMAGE_H_
#define MOLK_XREF_INDEX_IMAGE_H_

#include <cstdint>
#include <string>
#include <vector>

// The tables an index was made of before (FS, FD, FE, FF) and that index:
// what index_image may take over instead of working it out again.
struct index_before {
  const std::string* tables[4] = {};
  const std::string* index = nullptr;
};

// The index of the tables whose images are `fs`, `fd`, `fe` and `ff`, to
// be written with them, each table file's modification time set to
// `mtime` (seconds since 1970). Empty when an image is no table. With
// `before`, when its index is that of its tables (by their seals), the
// FS order and the files by name whose field holds in every record what
// it held in those tables are copied from it: the image is the same as
// without.
std::string index_image(const std::string& fs, const std::string& fd,
                        const std::string& fe, const std::string& ff,
                        int64_t mtime, const index_before* before = nullptr);

// The NAMEs of the FS table whose image is `fs`, each once, in byte
// order, each ended by LF: what a part of a set holds of the names index
// of referring parts.
std::string fs_name_list(const std::string& fs);

// The index of the parts that hold an item of each name (defined there
// or foreign, kept for the references to it), from the name lists of
// parts 1, 2, ... (fs_name_list): REFS_INDEX_HEAD and the number of parts,
// then as the names index of the set (xref/set_file.h) a line per name.
std::string refs_index(const std::vector<std::string>& lists);

#endif  // MOLK_XREF_INDEX_IMAGE_H_
