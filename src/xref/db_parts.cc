// xref/db_parts.cc: the set of parts: the set file's name from the base,
// reading it under its lock, its lines, and the parts opened one by one as
// the queries ask for them. Prints the messages of a set file that cannot
// be read or is no set file; a part prints its own (db_set.cc).
#include "xref/db_parts.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "output/out_channel.h"
#include "platform/ascii_case.h"
#include "platform/platform.h"
#include "table/dbf_block.h"
#include "xref/call_tables.h"
#include "xref/side_index.h"
#include "xref/spellings.h"

namespace {

// As long as a lookup waits for molkdb's renames of one database, and as
// many opens of a name that keeps pointing at another file.
constexpr int SET_WAIT_MS = 2000;
constexpr int SET_OPEN_ATTEMPTS = 100;

struct db_part {
  std::string base;
  dbf_table* fs = nullptr;
  dbf_table* fd = nullptr;
  dbf_table* fe = nullptr;
  dbf_table* ff = nullptr;
  dbf_table* fn = nullptr;   // with --case, -C and -c
  dbf_table* fc = nullptr;   // with -C and -c
  side_index* ix = nullptr;  // when it has one of its tables
  bool tried = false;        // db_open_all has been called for it
  bool opened = false;
};

// An index of the set, mapped the first time a query asks for it.
struct set_index {
  std::string path;  // empty when the set file names none
  bool tried = false;
  FILE* file = nullptr;
  file_view view;
};

struct part_set {
  bool open = false;
  FILE* file = nullptr;  // the set file, holding its shared lock
  std::vector<db_part> parts;
  size_t current = 0;
  bool verify = true;
  bool sorted = false;  // the set file says each FS is in NAME order
  set_index names;      // the indexes that the set file names
  set_index files;
  set_index refs;         // beside the names index
  std::string refs_head;  // its head line, with the number of parts
};

part_set the_set;

// The whole set file through the open `f`, at most SET_FILE_MAX + 1 bytes
// (more is no set file). False on a read error.
bool read_all(FILE* f, std::string* text) {
  char chunk[4096];
  while (text->size() <= SET_FILE_MAX) {
    size_t got = fread(chunk, 1, sizeof chunk, f);
    text->append(chunk, got);
    if (got < sizeof chunk) {
      return ferror(f) == 0;
    }
  }
  return true;
}

enum class set_read { READ, CANNOT_OPEN, REPLACED };

// Opens and reads `path` under a shared lock, opened again when a
// replacement has put another set file in its place meanwhile. The file
// stays open in `*file` (holding the lock) once it has been read.
set_read read_locked(const char* path, FILE** file, std::string* text) {
  for (int attempt = 0; attempt < SET_OPEN_ATTEMPTS; ++attempt) {
    FILE* f = file_open_regular_stream(path);
    if (f == nullptr) {
      return set_read::CANNOT_OPEN;
    }
    switch (file_lock_shared(f, path, SET_WAIT_MS)) {
      case lock_result::HELD:
      case lock_result::UNLOCKED:  // a file system without locks
        *file = f;
        return read_all(f, text) ? set_read::READ : set_read::CANNOT_OPEN;
      case lock_result::BUSY:
        fclose(f);
        return set_read::REPLACED;
      case lock_result::MOVED:  // opened again
        break;
    }
    fclose(f);
  }
  return set_read::REPLACED;
}

// The parts of the set file `path`, whose text has been read.
bool parts_of(const char* path, const std::string& text,
              std::vector<db_part>* parts, set_options* options) {
  std::vector<std::string> lines;
  if (!set_parse(text.data(), text.size(), &lines, options)) {
    return false;
  }
  for (const std::string& line : lines) {
    db_part part;
    if (!set_part_base(path, line, &part.base)) {
      return false;
    }
    parts->push_back(std::move(part));
  }
  return true;
}

// The open tables of a part that db_open_all has just left in the handles.
void take_tables(db_part& p) {
  p.fs = tbl_fs;
  p.fd = tbl_fd;
  p.fe = tbl_fe;
  p.ff = tbl_ff;
  p.fn = tbl_fn;
  p.fc = tbl_fc;
  p.ix = tbl_ix;
}

void make_current(size_t i) {
  const db_part& p = the_set.parts[i];
  tbl_fs = p.fs;
  tbl_fd = p.fd;
  tbl_fe = p.fe;
  tbl_ff = p.ff;
  tbl_fn = p.fn;
  tbl_fc = p.fc;
  tbl_ix = p.ix;
  the_set.current = i;
}

}  // namespace

bool db_open_parts(const char* path, bool verify) {
  db_parts_close();
  tbl_fs = tbl_fd = tbl_fe = tbl_ff = nullptr;
  tbl_ix = nullptr;
  FILE* file = nullptr;
  std::string text;
  set_read r = read_locked(path, &file, &text);
  std::vector<db_part> parts;
  set_options options;
  bool is_set = r == set_read::READ && parts_of(path, text, &parts, &options);
  if (!is_set) {
    if (file != nullptr) {
      fclose(file);
    }
    if (r == set_read::CANNOT_OPEN) {
      out_printf("error: cannot open database file %s\n", path);
    } else if (r == set_read::REPLACED) {
      out_printf("error: database file %s is being replaced\n", path);
    } else {
      out_printf("error: internal structure database file %s incorrect\n",
                 path);
    }
    return false;
  }
  the_set.open = true;
  the_set.file = file;
  the_set.parts = std::move(parts);
  the_set.verify = verify;
  the_set.sorted = options.sorted;
  if (!options.names.empty()) {
    the_set.names.path = set_line_path(path, options.names);
    size_t slash = the_set.names.path.find_last_of("/\\:");
    the_set.refs.path =
        (slash == std::string::npos ? ""
                                    : the_set.names.path.substr(0, slash + 1)) +
        REFS_INDEX_NAME;
    the_set.refs_head = std::string(REFS_INDEX_HEAD) +
                        std::to_string(the_set.parts.size()) + "\n";
  }
  if (!options.files.empty()) {
    the_set.files.path = set_line_path(path, options.files);
  }
  return db_use_part(0);
}

namespace {

// Maps the index `x` the first time it is asked for. False when the set
// has none or it cannot be read or does not begin with `header`: then any
// part may hold what is asked.
bool map_index(set_index& x, const char* header) {
  if (!x.tried && !x.path.empty()) {
    x.tried = true;
    FILE* f = file_open_regular_stream(x.path.c_str());
    struct stat st;
    if (f != nullptr && fstat(fileno(f), &st) == 0 && st.st_size > 0 &&
        file_view_open(fileno(f), static_cast<uint64_t>(st.st_size), 1,
                       &x.view)) {
      x.file = f;
    } else if (f != nullptr) {
      fclose(f);
    }
  }
  return x.view.bytes != nullptr && x.view.size >= strlen(header) &&
         memcmp(x.view.bytes, header, strlen(header)) == 0;
}

void unmap_index(set_index& x) {
  file_view_close(&x.view);
  if (x.file != nullptr) {
    fclose(x.file);
  }
}

// The index's text from `from` to `to`: its lines.
struct index_text {
  const char* begin;
  const char* end;

  // The first line start at or after `p`.
  const char* line_from(const char* p) const {
    if (p == begin) {
      return p;
    }
    const void* nl = memchr(p - 1, '\n', static_cast<size_t>(end - (p - 1)));
    return nl == nullptr ? end : static_cast<const char*>(nl) + 1;
  }
  // The start of the line after the one at `line`.
  const char* next_line(const char* line) const {
    const void* nl = memchr(line, '\n', static_cast<size_t>(end - line));
    return nl == nullptr ? end : static_cast<const char*>(nl) + 1;
  }
  // The name of the line at `line`: up to its tab.
  std::string_view name_at(const char* line) const {
    const char* p = line;
    while (p < end && *p != '\t' && *p != '\n') {
      ++p;
    }
    return std::string_view(line, static_cast<size_t>(p - line));
  }
  // The first line whose name is not below `key`.
  const char* lower_bound(std::string_view key) const {
    const char* lo = begin;
    const char* hi = end;
    while (lo < hi) {
      const char* mid = line_from(lo + (hi - lo) / 2);
      if (mid >= hi) {
        mid = lo;
      }
      if (name_at(mid) < key) {
        lo = next_line(mid);
      } else {
        hi = mid;
      }
    }
    return lo;
  }
};

// Marks the parts that the index line at `line` lists; how many of them
// were not marked yet.
size_t mark_parts(const index_text& t, const char* line,
                  std::vector<char>* parts) {
  size_t added = 0;
  auto mark = [&](size_t n) {
    if (n >= 1 && n <= parts->size() && (*parts)[n - 1] == 0) {
      (*parts)[n - 1] = 1;
      ++added;
    }
  };
  const char* p = line + t.name_at(line).size();
  if (p >= t.end || *p != '\t') {
    return 0;
  }
  size_t n = 0;
  for (++p; p < t.end && *p != '\n'; ++p) {
    if (*p >= '0' && *p <= '9') {
      n = n * 10 + static_cast<size_t>(*p - '0');
      if (n > SET_PARTS_MAX) {
        n = 0;
      }
      continue;
    }
    mark(n);
    n = 0;
  }
  mark(n);
  return added;
}

}  // namespace

namespace {

// The parts that the lines of index `x` give for `key`: the line of that
// name, or with MATCH_PREFIX every line of a name that begins with it.
bool parts_from_index(set_index& x, const char* header, const char* key,
                      match_mode mode, std::vector<char>* parts) {
  if (!the_set.open || (mode != MATCH_EXACT && mode != MATCH_PREFIX) ||
      key == nullptr || !map_index(x, header)) {
    return false;
  }
  std::string_view k(key);
  while (!k.empty() && k.back() == ' ') {
    k.remove_suffix(1);
  }
  const char* text = reinterpret_cast<const char*>(x.view.bytes);
  index_text t{text + strlen(header), text + x.view.size};
  parts->assign(the_set.parts.size(), 0);
  size_t wanted = 0;
  for (const char* line = t.lower_bound(k); line < t.end;
       line = t.next_line(line)) {
    std::string_view name = t.name_at(line);
    if (mode == MATCH_EXACT ? name != k : name.substr(0, k.size()) != k) {
      break;
    }
    wanted += mark_parts(t, line, parts);
    // Once every part is wanted (a short beginning, "*"), no line can
    // add one.
    if (mode == MATCH_EXACT || wanted == parts->size()) {
      break;
    }
  }
  return true;
}

}  // namespace

bool db_parts_defining(const char* key, match_mode mode,
                       std::vector<char>* parts) {
  return parts_from_index(the_set.names, NAMES_INDEX_HEAD, key, mode, parts);
}

bool db_parts_holding_name(const char* key, std::vector<char>* parts) {
  return parts_from_index(the_set.refs, the_set.refs_head.c_str(), key,
                          MATCH_EXACT, parts);
}

bool db_parts_holding(const char* fname, std::vector<char>* parts) {
  std::string upper = ascii_upper(fname);
  return parts_from_index(the_set.files, FILES_INDEX_HEAD, upper.c_str(),
                          MATCH_EXACT, parts);
}

bool db_parts_open() { return the_set.open; }

size_t db_part_count() { return the_set.open ? the_set.parts.size() : 1; }

size_t db_current_part() { return the_set.open ? the_set.current : 0; }

bool db_use_part(size_t i) {
  if (!the_set.open || i >= the_set.parts.size()) {
    return !the_set.open && i == 0;
  }
  db_part& p = the_set.parts[i];
  if (!p.tried) {
    p.tried = true;
    try {
      p.opened = db_open_all(p.base.data(), the_set.verify);
      if (p.opened && the_set.sorted) {
        tbl_fs->sorted_field = "NAME";
      }
      // A part's FE that the index groups is read out of order, record
      // by record: in blocks, so that a list over many parts does not keep
      // every page it touched mapped.
      if (p.opened && tbl_ix != nullptr && tbl_fe->postings_count > 0) {
        dbf_read_in_blocks(tbl_fe);
      }
    } catch (...) {  // a fatal stop: what did open is closed with the set
      take_tables(p);
      throw;
    }
    take_tables(p);
  }
  make_current(i);
  return p.opened;
}

void db_parts_close() {
  if (!the_set.open) {
    return;
  }
  for (db_part& p : the_set.parts) {
    side_index_close(p.ix, p.fs, p.fd, p.fe, p.ff);
    for (dbf_table* t : {p.fs, p.fd, p.fe, p.ff, p.fn, p.fc}) {
      dbf_close(t);
    }
  }
  if (the_set.file != nullptr) {
    fclose(the_set.file);  // the lock goes with it
  }
  unmap_index(the_set.names);
  unmap_index(the_set.files);
  unmap_index(the_set.refs);
  the_set = part_set{};
  tbl_fs = tbl_fd = tbl_fe = tbl_ff = tbl_fn = tbl_fc = nullptr;
  tbl_ix = nullptr;
}
