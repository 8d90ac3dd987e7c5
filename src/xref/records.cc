// xref/records.cc: the table images of the four layouts, of FN and of FC,
// written with the dBASE writer (table/dbf_writer.h).
#include "xref/records.h"

#include "table/dbf_writer.h"
#include "xref/call_marks.h"
#include "xref/db_set.h"
#include "xref/spellings.h"

namespace {

// Builds each table image as one string: begin it with the columns and row count, write every row
// through a dbf_record_out, then end it. The field calls name no columns, so their order has to
// follow the layout that the column list was made from. The column lists are built once and shared
// by all calls. FN has a loop of its own because its rows are spread over three vectors.
const std::vector<dbf_column> FS_COLUMNS = dbf_columns_of(FS_LAYOUT);
const std::vector<dbf_column> FD_COLUMNS = dbf_columns_of(FD_LAYOUT);
const std::vector<dbf_column> FE_COLUMNS = dbf_columns_of(FE_LAYOUT);
const std::vector<dbf_column> FF_COLUMNS = dbf_columns_of(FF_LAYOUT);
const std::vector<dbf_column> FN_COLUMNS = dbf_columns_of(FN_LAYOUT);
const std::vector<dbf_column> FC_COLUMNS = dbf_columns_of(FC_LAYOUT);

template <typename Row, typename Fill>
std::string image(const std::vector<dbf_column>& columns,
                  const std::vector<Row>& rows, Fill fill) {
  std::string out;
  out.reserve(dbf_image_size(columns, rows.size()));
  dbf_begin(out, columns, static_cast<uint32_t>(rows.size()));
  for (const Row& row : rows) {
    // A new record writer is made for each row and is gone before the next row or dbf_end appends
    // to `out`.
    dbf_record_out r(out, columns);
    fill(row, r);
  }
  dbf_end(out);
  return out;
}

}  // namespace

void ff_fields(const ff_record& r, dbf_record_out& o) {
  o.text(r.fname)
      .text(r.path)
      .text(r.drive)
      .num(r.ftime)
      .num(r.size)
      .num(0)
      .num(r.lines)
      .num(r.cnt)
      .num(r.mcnt)
      .num(r.flag);
}

std::string table_image(const xref_records& t, size_t table) {
  switch (table) {
    case TABLE_FS:
      return image(FS_COLUMNS, t.fs, [](const fs_record& r, dbf_record_out& o) {
        o.text(r.name).num(r.id_d).num(r.status).num(r.mcnt);
      });
    case TABLE_FD:
      return image(FD_COLUMNS, t.fd, [](const fd_record& r, dbf_record_out& o) {
        o.num(r.id_src).num(r.line).num(r.status);
      });
    case TABLE_FE:
      return image(FE_COLUMNS, t.fe, [](const fe_record& r, dbf_record_out& o) {
        o.text("E").num(r.id_d).num(r.id_s).num(r.line);
      });
    // Any number other than the three above gives the FF image, so a wrong `table` is not
    // reported.
    default:
      return image(FF_COLUMNS, t.ff, ff_fields);
  }
}

std::vector<std::string> table_images(const xref_records& t) {
  return {table_image(t, TABLE_FS), table_image(t, TABLE_FD),
          table_image(t, TABLE_FE), table_image(t, TABLE_FF)};
}

std::string spellings_image(const xref_records& t) {
  std::string out;
  out.reserve(dbf_image_size(FN_COLUMNS, t.spelled.size()));
  dbf_begin(out, FN_COLUMNS, static_cast<uint32_t>(t.spelled.size()));
  for (size_t s = 0; s < t.spelled.size(); ++s) {
    // The record count comes from `spelled` alone, and the other two vectors are tested by index.
    // With three spellings and one role, records 2 and 3 get a blank role.
    char role = s < t.roles.size() ? t.roles[s] : ' ';
    dbf_record_out r(out, FN_COLUMNS);
    r.text(t.spelled[s])
        .text(s < t.kinds.size() ? std::string_view(t.kinds[s]) : "")
        .text(std::string_view(&role, 1));
  }
  dbf_end(out);
  return out;
}

std::string call_marks_image(const xref_records& t) {
  return image(FC_COLUMNS, t.calls, [](const char& mark, dbf_record_out& o) {
    // A single char has no NUL after it, so the view is given its length of 1.
    o.text(std::string_view(&mark, 1));
  });
}
