// xref/db_set.cc: names, opens, checks and closes the four tables of the
// database, all four of one database while molkdb replaces it. The only
// table code that prints: the messages of a table that cannot be opened or
// does not have its layout, and of a database that is being replaced.
#include "xref/db_set.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "output/out_channel.h"
#include "platform/platform.h"
#include "xref/call_marks.h"
#include "xref/call_tables.h"
#include "xref/side_index.h"
#include "xref/spellings.h"

const schema_field FS_LAYOUT[] = {
    {"NAME", 'C', 80, 0}, {"ID_D", 'N', 5, 0}, {"STATUS", 'N', 5, 0},
    {"MCNT", 'N', 5, 0},  {nullptr, 0, 0, 0},
};
const schema_field FD_LAYOUT[] = {
    {"ID_SRC", 'N', 5, 0},
    {"LINE", 'N', 5, 0},
    {"STATUS", 'N', 5, 0},
    {nullptr, 0, 0, 0},
};
const schema_field FE_LAYOUT[] = {
    {"TYPE", 'C', 1, 0}, {"ID_D", 'N', 5, 0}, {"ID_S", 'N', 5, 0},
    {"LINE", 'N', 5, 0}, {nullptr, 0, 0, 0},
};
const schema_field FF_LAYOUT[] = {
    {"FNAME", 'C', 255, 0}, {"PATH", 'C', 255, 0}, {"DRIVE", 'C', 1, 0},
    {"FTIME", 'N', 11, 0},  {"SIZE", 'N', 7, 0},   {"CBYTES", 'N', 7, 0},
    {"LINES", 'N', 5, 0},   {"CNT", 'N', 5, 0},    {"MCNT", 'N', 5, 0},
    {"FLAG", 'N', 5, 0},    {nullptr, 0, 0, 0},
};

dbf_table* tbl_fs = nullptr;
dbf_table* tbl_fd = nullptr;
dbf_table* tbl_fe = nullptr;
dbf_table* tbl_ff = nullptr;

namespace {

// Copies at most `size` - 1 bytes of [from, from + n) and terminates.
void copy_cut(char* dest, size_t size, const char* from, size_t n) {
  if (n > size - 1) {
    n = size - 1;
  }
  memcpy(dest, from, n);
  dest[n] = '\0';
}

// Appends `text` to the `used` characters of `dest`, cut to fit `size`
// bytes; returns the new length.
size_t append_cut(char* dest, size_t size, size_t used, const char* text) {
  size_t n = strlen(text);
  copy_cut(dest + used, size - used, text, n);
  return used + strlen(dest + used);
}

// How long a lookup waits for molkdb to finish renaming the tables before
// it gives up; the renames take microseconds.
constexpr int REPLACE_WAIT_MS = 2000;
// Opens of FS that may each find a newer database in place before the
// lookup counts the database as being replaced.
constexpr int FS_OPEN_ATTEMPTS = 100;

dbf_table* open_into(dbf_table*& handle, char* base, const schema_field* layout,
                     const char* default_name, const char* suffix,
                     bool verify) {
  handle = db_open_table(base, layout, default_name, suffix, verify);
  return handle;
}

// The side table of `default_name`/`suffix` beside the open tables, or
// null when it is missing or `fits` refuses it beside a table of
// `records` records; no message either way.
dbf_table* open_side_table_quietly(char* base, const char* default_name,
                                   const char* suffix,
                                   bool (*fits)(const dbf_table*, uint32_t),
                                   uint32_t records) {
  char path[DB_PATH_SIZE];
  db_table_path_of(base, path, default_name, suffix);
  dbf_table* t = dbf_open(path);
  if (!fits(t, records)) {
    dbf_close(t);
    t = nullptr;
  }
  return t;
}

// The FN table beside the open FS table into tbl_fn.
void open_spellings_quietly(char* base) {
  tbl_fn = open_side_table_quietly(base, FN_DEFAULT_NAME, FN_SUFFIX,
                                   spellings_fit, dbf_record_count(tbl_fs));
}

// The FC table beside the open FE table into tbl_fc.
void open_call_marks_quietly(char* base) {
  tbl_fc = open_side_table_quietly(base, FC_DEFAULT_NAME, FC_SUFFIX,
                                   call_marks_fit, dbf_record_count(tbl_fe));
}

}  // namespace

void split_path(char* path, char* drive, char* dir, char* name, char* ext) {
  char* rest = path;
  drive[0] = '\0';
  if (path[0] != '\0' && path[1] == ':') {
    copy_cut(drive, SPLIT_DRIVE_SIZE, path, 2);
    rest = path + 2;
  }
  char* last_sep = nullptr;
  char* last_dot = nullptr;
  for (char* p = rest; *p != '\0'; ++p) {
    if (*p == '\\') {
      *p = '/';
    }
    if (*p == '/') {
      last_sep = p;
    } else if (*p == '.') {
      last_dot = p;
    }
  }
  char* name_part = last_sep != nullptr ? last_sep + 1 : rest;
  copy_cut(dir, SPLIT_PART_SIZE, rest, static_cast<size_t>(name_part - rest));
  if (last_dot != nullptr && last_dot >= name_part) {
    copy_cut(name, SPLIT_PART_SIZE, name_part,
             static_cast<size_t>(last_dot - name_part));
    copy_cut(ext, SPLIT_PART_SIZE, last_dot, strlen(last_dot));
  } else {
    copy_cut(name, SPLIT_PART_SIZE, name_part, strlen(name_part));
    ext[0] = '\0';
  }
}

void db_table_path_of(char* base, char* dest, const char* default_name,
                      const char* suffix) {
  char drive[SPLIT_DRIVE_SIZE] = "";
  char dir[SPLIT_PART_SIZE] = "";
  char name[SPLIT_PART_SIZE] = "";
  char ext[SPLIT_PART_SIZE] = "";
  if (base != nullptr) {
    split_path(base, drive, dir, name, ext);
    name[DB_BASE_NAME_CHARS] = '\0';  // SPLIT_PART_SIZE > 6
  }
  size_t used = 0;
  if (name[0] != '\0') {
    used = append_cut(dest, DB_PATH_SIZE, used, drive);
    used = append_cut(dest, DB_PATH_SIZE, used, dir);
    used = append_cut(dest, DB_PATH_SIZE, used, name);
    append_cut(dest, DB_PATH_SIZE, used, suffix);
  } else {
    append_cut(dest, DB_PATH_SIZE, used, default_name);
  }
}

std::string table_file_name(const std::string& base, const char* default_name,
                            const char* suffix) {
  // The lookup tool's own rule, run on a copy: it splits the base in place.
  std::string b = base;
  if (!b.empty() && (b.back() == '/' || b.back() == '\\')) {
    b += "QAR";
  }
  std::vector<char> text(b.begin(), b.end());
  text.push_back('\0');
  char dest[DB_PATH_SIZE];
  db_table_path_of(text.data(), dest, default_name, suffix);
  return dest;
}

dbf_table* db_open_table(char* base, const schema_field* layout,
                         const char* default_name, const char* suffix,
                         bool verify) {
  char path[DB_PATH_SIZE];
  db_table_path_of(base, path, default_name, suffix);
  dbf_table* t = dbf_open(path);
  if (t == nullptr) {
    out_printf("error: cannot open database file %s\n", path);
    return nullptr;
  }
  bool ok = true;
  try {
    ok = !verify || dbf_check_schema(t, layout);
  } catch (...) {  // a fatal stop in the check: the table is not kept
    dbf_close(t);
    throw;
  }
  if (!ok) {
    dbf_close(t);  // closed before the message, whose write may stop the run
    out_printf("error: internal structure database file %s incorrect\n", path);
    return nullptr;
  }
  return t;
}

void db_journal_path_of(char* base, char* dest) {
  db_table_path_of(base, dest, FS_DEFAULT_NAME, FS_SUFFIX);
  strcat(dest, DB_JOURNAL_SUFFIX);
}

namespace {

// Opens FS under a shared lock, so that no replacement starts before the
// other three are open, and takes it again when a replacement has put
// another FS in its place meanwhile. False after the FS table's own
// message, or with `replaced` set while molkdb holds the tables too long.
bool open_fs_locked(char* base, bool verify, const char* fs_path, bool* locked,
                    bool* replaced) {
  for (int attempt = 0; attempt < FS_OPEN_ATTEMPTS; ++attempt) {
    if (!open_into(tbl_fs, base, FS_LAYOUT, FS_DEFAULT_NAME, FS_SUFFIX,
                   verify)) {
      return false;
    }
    switch (file_lock_shared(tbl_fs->stream, fs_path, REPLACE_WAIT_MS)) {
      case lock_result::HELD:
        *locked = true;
        return true;
      case lock_result::UNLOCKED:  // a file system without locks
        return true;
      case lock_result::BUSY:
        *replaced = true;
        return false;
      case lock_result::MOVED:  // opened again below
        break;
    }
    dbf_close(tbl_fs);
    tbl_fs = nullptr;
  }
  *replaced = true;
  return false;
}

}  // namespace

bool db_open_all(char* base, bool verify) {
  tbl_fs = tbl_fd = tbl_fe = tbl_ff = tbl_fn = tbl_fc = nullptr;
  tbl_ix = nullptr;
  char fs_path[DB_PATH_SIZE];
  char journal[DB_JOURNAL_PATH_SIZE];
  db_table_path_of(base, fs_path, FS_DEFAULT_NAME, FS_SUFFIX);
  db_journal_path_of(base, journal);
  bool locked = false;
  bool replaced = false;
  bool ok = open_fs_locked(base, verify, fs_path, &locked, &replaced);
  // A journal beside the tables: a replacement was stopped halfway.
  replaced = replaced || (ok && path_exists(journal));
  ok = ok && !replaced &&
       open_into(tbl_fd, base, FD_LAYOUT, FD_DEFAULT_NAME, FD_SUFFIX, verify) &&
       open_into(tbl_fe, base, FE_LAYOUT, FE_DEFAULT_NAME, FE_SUFFIX, verify) &&
       open_into(tbl_ff, base, FF_LAYOUT, FF_DEFAULT_NAME, FF_SUFFIX, verify);
  if (ok && db_open_spellings) {  // under the lock: of the same database
    open_spellings_quietly(base);
  }
  if (ok && db_open_call_marks) {
    open_call_marks_quietly(base);
  }
  if (ok) {
    char ix_path[DB_PATH_SIZE];
    db_table_path_of(base, ix_path, IX_DEFAULT_NAME, IX_SUFFIX);
    tbl_ix = side_index_open(ix_path, tbl_fs, tbl_fd, tbl_fe, tbl_ff);
  }
  if (locked) {
    file_unlock(tbl_fs->stream);
  }
  if (replaced) {
    out_printf("error: database file %s is being replaced\n", fs_path);
  }
  return ok;
}
