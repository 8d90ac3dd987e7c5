// xref/index_image.h: the image of the index file beside the four tables
// (xref/side_index.h), made from the images of the tables as they are
// written: the one maker of it, for a database and for each part of a set.
#ifndef MOLK_XREF_INDEX_IMAGE_H_
#define MOLK_XREF_INDEX_IMAGE_H_

#include <cstdint>
#include <string>

// The index of the tables whose images are `fs`, `fd`, `fe` and `ff`, to
// be written with them, each table file's modification time set to
// `mtime` (seconds since 1970). Empty when an image is no table.
std::string index_image(const std::string& fs, const std::string& fd,
                        const std::string& fe, const std::string& ff,
                        int64_t mtime);

#endif  // MOLK_XREF_INDEX_IMAGE_H_
