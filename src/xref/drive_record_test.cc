// xref/drive_record_test.cc: the drive record's text read and written.
#include "xref/drive_record.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The drive record: its first line, one LETTER=DIR line per drive, a ';'
// part of the folder; a record with any other line maps nothing.
TEST(DriveMapOfRecord, LinesAndUnreadableRecords) {
  const struct {
    const char* name;
    std::string text;
    bool readable;
    std::string c, d;  // what C and D map to when readable
  } cases[] = {
      {"two drives", "MOLK DRIVES 1\nC=/c\nd=/d;e\n", true, "/c", "/d;e"},
      {"blank lines, no last newline", "MOLK DRIVES 1\n\nC=/c", true, "/c", ""},
      {"a relative folder maps nothing", "MOLK DRIVES 1\nC=rel\n", true, "",
       ""},
      {"no drive", "MOLK DRIVES 1\n", true, "", ""},
      {"empty", "", false, "", ""},
      {"another head", "MOLK DRIVES 2\nC=/c\n", false, "", ""},
      {"CR LF", "MOLK DRIVES 1\r\nC=/c\r\n", false, "", ""},
      {"no '='", "MOLK DRIVES 1\nC/c\n", false, "", ""},
      {"no folder", "MOLK DRIVES 1\nC=\n", false, "", ""},
      {"a letter twice", "MOLK DRIVES 1\nC=/a\nc=/b\n", false, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    drive_map drives;
    drives.dir[25] = "untouched";
    EXPECT_EQ(drive_map_of_record(c.text, &drives), c.readable);
    if (c.readable) {
      EXPECT_EQ(drives.dir[2], c.c);
      EXPECT_EQ(drives.dir[3], c.d);
      EXPECT_EQ(drives.dir[25], "");
    } else {
      EXPECT_EQ(drives.dir[25], "untouched");
    }
  }
  // What drive_record_text writes reads back; a folder with a newline is
  // left out.
  drive_map drives;
  drives.dir[0] = "/a;b";
  drives.dir[2] = "/c";
  drives.dir[4] = "/e\nf";
  std::string left_out;
  std::string text = drive_record_text(drives, &left_out);
  EXPECT_EQ(text, "MOLK DRIVES 1\nA=/a;b\nC=/c\n");
  EXPECT_EQ(left_out, "E");
  drive_map back;
  ASSERT_TRUE(drive_map_of_record(text, &back));
  EXPECT_EQ(back.dir[0], "/a;b");
  EXPECT_EQ(back.dir[2], "/c");
  EXPECT_EQ(back.dir[4], "");
}

}  // namespace
