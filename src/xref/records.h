// xref/records.h: the records of the four tables as molkdb writes them,
// and the images of the tables that hold them. All links are record
// numbers from 1 in N(5) fields: FD.ID_SRC an FF record, FE.ID_D the FD
// record of the definition (or a file's pseudo definition) that holds the
// reference, FE.ID_S and FS.ID_D an FS and an FD record.
#ifndef MOLK_XREF_RECORDS_H_
#define MOLK_XREF_RECORDS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What a field of each kind holds at most.
constexpr uint32_t LINK_MAX = 99999;           // an N(5) record link
constexpr size_t ITEM_NAME_MAX = 80;           // FS.NAME is C(80)
constexpr uint32_t LINE_MAX_STORED = 99999;    // FD.LINE and FE.LINE are N(5)
constexpr uint32_t SIZE_MAX_STORED = 9999999;  // FF.SIZE is N(7)

// FS.STATUS and FD.STATUS bits.
constexpr uint32_t STATUS_BODY = 1;      // a definition with a body
constexpr uint32_t STATUS_DECLARED = 2;  // only prototypes were found

// An item: NAME (in capitals), its FD record, STATUS, MCNT (references).
struct fs_record {
  std::string name;
  uint32_t id_d, status, mcnt;
};
// A definition: its FF record, LINE (0 for a pseudo definition), STATUS.
struct fd_record {
  uint32_t id_src, line, status;
};
// A reference, TYPE 'E': its FD record, the FS record it names, LINE.
struct fe_record {
  uint32_t id_d, id_s, line;
};
// A source file: its DOS name (FNAME, PATH, DRIVE), FTIME, SIZE, LINES,
// CNT (items defined there), MCNT (references made there) and FLAG (in a
// part of a set, minus the part that holds the file: xref/part_layout.h);
// CBYTES is written 0. `host_path` is where molkdb read the file, for its
// messages; no table holds it.
struct ff_record {
  std::string host_path;
  std::string fname, path, drive;
  int32_t ftime = 0;
  uint32_t size = 0, lines = 0;
  uint32_t cnt = 0, mcnt = 0;
  int32_t flag = 0;
};

// The rows of the four tables, in record order.
struct xref_records {
  std::vector<fs_record> fs;
  std::vector<fd_record> fd;
  std::vector<fe_record> fe;
  std::vector<ff_record> ff;
  // The names of the FS records as the source spells them, in FS order
  // (the FN table, xref/spellings.h); empty when not kept.
  std::vector<std::string> spelled;
  // Beside `spelled`, each item's ctags kind and its ROLE letter; empty, or
  // shorter than it, where not recorded (written blank).
  std::vector<std::string> kinds;
  std::vector<char> roles;
  // The call mark of each FE record, in FE order (the FC table,
  // xref/call_marks.h): CALL_MARK, CALL_THROUGH or blank; empty when not
  // kept.
  std::vector<char> calls;
};

// The image of one table: TABLE_FS, TABLE_FD, TABLE_FE or TABLE_FF.
constexpr size_t TABLE_FS = 0, TABLE_FD = 1, TABLE_FE = 2, TABLE_FF = 3;
constexpr size_t TABLE_COUNT = 4;
std::string table_image(const xref_records& t, size_t table);

class dbf_record_out;
// Writes the fields of one FF record, in the layout's order.
void ff_fields(const ff_record& r, dbf_record_out& o);

// The four table images, in the order FS, FD, FE, FF.
std::vector<std::string> table_images(const xref_records& t);

// The image of the spellings table FN (xref/spellings.h): t.spelled, one
// record per FS record, with t.kinds and t.roles.
std::string spellings_image(const xref_records& t);

// The image of the call marks table FC (xref/call_marks.h): t.calls, one
// record per FE record.
std::string call_marks_image(const xref_records& t);

#endif  // MOLK_XREF_RECORDS_H_
