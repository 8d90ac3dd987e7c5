// builder/writing/set_write.cc: the generations of a set's parts, the set file
// written and renamed into place, and the old parts removed once no lookup
// reads them.
#include "builder/writing/set_write.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <set>

#include "builder/jobs.h"
#include "builder/sources/dos_names.h"
#include "builder/writing/db_write.h"
#include "platform/platform.h"
#include "xref/db_set.h"
#include "xref/drive_record.h"
#include "xref/index_image.h"
#include "xref/records.h"
#include "xref/set_file.h"

namespace molkdb {

namespace fs = std::filesystem;

namespace {

// The PART line of part n (from 1).
std::string part_line(const set_writer& w, size_t n) {
  return w.generation + "/" + std::to_string(n) + "/";
}

// The threads that remove the folders of old parts.
constexpr unsigned REMOVING_THREADS = 8;

// How long the removal of old parts waits for the lookups that read them.
constexpr int OLD_PARTS_WAIT_MS = 10000;

std::string name_of(const std::string& path) {
  return fs::path(path).filename().string();
}

// The generation of a folder entry NAME.g of the set file NAME, or 0.
unsigned long generation_of(const std::string& entry, const std::string& set) {
  if (entry.size() <= set.size() + 1 ||
      entry.compare(0, set.size(), set) != 0 || entry[set.size()] != '.' ||
      entry.find_first_not_of("0123456789", set.size() + 1) !=
          std::string::npos ||
      entry.size() > set.size() + 10) {
    return 0;
  }
  return std::stoul(entry.substr(set.size() + 1));
}

// The PART lines (and the options) of the set file `path`, read as molk
// reads it: a regular file, at most SET_FILE_MAX bytes. False when it
// cannot be read or is no set file.
bool read_set_lines(const std::string& path, std::vector<std::string>* lines,
                    set_options* options = nullptr) {
  std::string text(SET_FILE_MAX + 1, '\0');
  int fd = file_open_regular(path.c_str());
  int64_t got = fd < 0 ? -1 : file_read_at(fd, text.data(), text.size(), 0);
  if (fd >= 0) {
    close(fd);
  }
  return got >= 0 && static_cast<size_t>(got) <= SET_FILE_MAX &&
         set_parse(text.data(), static_cast<size_t>(got), lines, options);
}

// The folders (in the set file's folder) that the set file `path` names
// parts in: the first component of each relative PART line.
std::set<std::string> folders_named(const std::string& path) {
  std::set<std::string> named;
  std::vector<std::string> lines;
  if (read_set_lines(path, &lines)) {
    for (const std::string& line : lines) {
      size_t slash = line.find_first_of("/\\");
      if (slash != std::string::npos && slash > 0 && line[0] != '/' &&
          line[0] != '\\' && line.find(':') == std::string::npos) {
        named.insert(line.substr(0, slash));
      }
    }
  }
  return named;
}

// Removes the generations of parts of the set file `set_path` that are
// not in `keep`.
void remove_generations(const std::string& set_path,
                        const std::set<std::string>& keep) {
  std::string set = name_of(set_path);
  std::error_code ec;
  fs::directory_iterator it(folder_of(set_path), ec);
  std::vector<fs::path> gone;
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::string entry = it->path().filename().string();
    if (generation_of(entry, set) != 0 && keep.count(entry) == 0 &&
        it->is_directory(ec)) {
      gone.push_back(it->path());
    }
  }
  // The parts' folders first, on a few threads: a large set's old parts
  // hold gigabytes, which the file system frees file by file.
  std::vector<fs::path> folders;
  for (const fs::path& p : gone) {
    for (fs::directory_iterator in(p, ec);
         !ec && in != fs::directory_iterator(); in.increment(ec)) {
      folders.push_back(in->path());
    }
    ec.clear();
  }
  run_shared(
      std::min(jobs_default(), REMOVING_THREADS), folders.size(),
      [&](size_t k, unsigned) {
        std::error_code e;
        fs::remove_all(folders[k], e);
      },
      [] {});
  for (const fs::path& p : gone) {
    fs::remove_all(p, ec);
  }
}

// With the old set file open in `old`: removes the parts it named (and
// any other old generation) once no lookup holds it, else says so.
void remove_old_parts(const std::string& set_path, exclusive_lock* old,
                      const std::set<std::string>& keep) {
  if (old->fd >= 0 &&
      file_lock_opened(old, OLD_PARTS_WAIT_MS) == lock_result::BUSY) {
    fprintf(stderr,
            "molkdb: the parts of the old set stay beside %s until the next "
            "run: a lookup still reads them\n",
            set_path.c_str());
  } else {
    remove_generations(set_path, keep);
  }
  lock_release(old);
}

// The names part `n` holds, kept for the index of the parts that hold a
// name; and the step of a test build once the first part is in place.
void note_part(const set_writer& w, size_t n,
               const std::vector<std::string>& images) {
  std::string held = images.empty() ? "" : fs_name_list(images[0]);
  {
    std::lock_guard<std::mutex> hold(w.names_of_parts->lock);
    std::vector<std::string>& lists = w.names_of_parts->lists;
    lists.resize(std::max(lists.size(), n));
    lists[n - 1] = std::move(held);
  }
  if (n == 1) {
    reach_step("part-written");
  }
}

// Where database_file_names places the file of a part's image `t` (FS,
// FD, FE, FF, then FN and FC after the build state and the drive record),
// and the index beside them.
constexpr size_t SPELLINGS_FILE = TABLE_COUNT + 2;
constexpr size_t INDEX_FILE = TABLE_COUNT + 4;
size_t part_file(size_t t) {
  return t < TABLE_COUNT ? t : SPELLINGS_FILE + t - TABLE_COUNT;
}

// True when the file `path` holds `bytes`, read as molk reads a table: a
// regular file.
bool same_bytes(const std::string& path, const std::string& bytes) {
  int fd = file_open_regular(path.c_str());
  struct stat st;
  bool same =
      fd >= 0 && fstat(fd, &st) == 0 &&
      static_cast<uint64_t>(st.st_size) == static_cast<uint64_t>(bytes.size());
  constexpr size_t PIECE = 1 << 20;
  std::string piece(same ? std::min(PIECE, bytes.size()) : 0, '\0');
  for (size_t at = 0; same && at < bytes.size(); at += piece.size()) {
    size_t want = std::min(piece.size(), bytes.size() - at);
    same = file_read_at(fd, piece.data(), want, static_cast<int64_t>(at)) ==
               static_cast<int64_t>(want) &&
           memcmp(piece.data(), bytes.data() + at, want) == 0;
  }
  if (fd >= 0) {
    close(fd);
  }
  return same;
}

}  // namespace

bool set_begin(const std::string& base, set_writer* w, std::string* error) {
  *w = set_writer{};
  w->set_path = set_file_name(base);
  w->folder = folder_of(w->set_path);
  std::string set = name_of(w->set_path);
  remove_generations(w->set_path, folders_named(w->set_path));
  unsigned long highest = 0;
  std::error_code ec;
  fs::directory_iterator it(w->folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::string entry = it->path().filename().string();
    highest = std::max(highest, generation_of(entry, set));
    if (is_temp_name(entry, set)) {
      fs::remove(it->path(), ec);
      ec.clear();
    }
  }
  w->generation = set + "." + std::to_string(highest + 1);
  w->record_path = table_file_name(base, DR_DEFAULT_NAME, DR_SUFFIX);
  std::string made = (fs::path(w->folder) / w->generation).string();
  if (!fs::create_directory(made, ec)) {
    *error = "cannot make the folder " + made + ": " +
             (ec ? ec.message() : "it is there already");
    return false;
  }
  // Until the set file names it, the new generation goes with a failed
  // or stopped run (set_abandon, or a signal).
  remove_on_stop(made, "");
  return true;
}

bool set_add_part(const set_writer& w, size_t n,
                  const std::vector<std::string>& images, std::string* error) {
  fs::path dir = fs::path(w.folder) / part_line(w, n);
  std::error_code ec;
  if (!fs::create_directory(dir, ec)) {
    *error = "cannot make the folder " + dir.string() + ": " +
             (ec ? ec.message() : "it is there already");
    return false;
  }
  std::vector<std::string> names = database_file_names(dir.string() + "/");
  int64_t now = static_cast<int64_t>(time(nullptr));
  std::string index =
      images.size() < TABLE_COUNT
          ? ""
          : index_image(images[0], images[1], images[2], images[3], now);
  for (size_t t = 0; t < images.size() && t < TABLE_COUNT + 2; ++t) {
    const std::string& name =
        t < TABLE_COUNT ? names[t] : names[SPELLINGS_FILE + t - TABLE_COUNT];
    int64_t mtime = t < TABLE_COUNT && !index.empty() ? now : -1;
    if (!write_new_file(name, images[t], error, mtime)) {
      return false;
    }
  }
  if (!index.empty() && !write_new_file(names[INDEX_FILE], index, error)) {
    return false;
  }
  note_part(w, n, images);
  return true;
}

bool set_keep_part(const set_writer& w, size_t n, const std::string& old,
                   const std::vector<std::string>& images) {
  if (images.size() != TABLE_COUNT + 2) {
    return false;
  }
  std::vector<std::string> was = database_file_names(old);
  bool same = true;
  for (size_t t = 0; t < images.size() && same; ++t) {
    same = same_bytes(was[part_file(t)], images[t]);
  }
  if (!same) {
    return false;
  }
  fs::path dir = fs::path(w.folder) / part_line(w, n);
  std::vector<std::string> names = database_file_names(dir.string() + "/");
  std::error_code ec;
  bool linked = fs::create_directory(dir, ec);
  for (size_t t = 0; t <= images.size() && linked; ++t) {
    size_t f = t < images.size() ? part_file(t) : INDEX_FILE;
    fs::create_hard_link(was[f], names[f], ec);
    linked = !ec;
  }
  if (!linked) {
    fs::remove_all(dir, ec);
    return false;
  }
  note_part(w, n, images);
  return true;
}

bool set_add_indexes(set_writer* w, const std::string& names,
                     const std::string& files, std::string* error) {
  std::string names_line = w->generation + "/NAMES";
  std::string files_line = w->generation + "/FILES";
  if (!write_new_file((fs::path(w->folder) / names_line).string(), names,
                      error) ||
      !write_new_file((fs::path(w->folder) / files_line).string(), files,
                      error)) {
    return false;
  }
  w->names_line = names_line;
  w->files_line = files_line;
  std::vector<std::string>& lists = w->names_of_parts->lists;
  if (lists.size() != w->parts) {
    return true;  // no index of the parts that hold a name
  }
  std::string refs = refs_index(lists);
  lists = {};
  return write_new_file(
      (fs::path(w->folder) / w->generation / REFS_INDEX_NAME).string(), refs,
      error);
}

bool set_finish(set_writer* w, std::string* error) {
  // The parts are written by this program, each FS in NAME order.
  set_options options;
  options.sorted = true;
  if (!w->names_line.empty()) {
    options.names = w->names_line;
    options.files = w->files_line;
  }
  std::vector<std::string> bases;
  for (size_t n = 1; n <= w->parts; ++n) {
    bases.push_back(part_line(*w, n));
  }
  std::string text = set_text(options, bases);
  reach_step("parts-written");
  std::string temp = w->set_path + temp_suffix();
  remove_on_stop((fs::path(w->folder) / w->generation).string(), temp);
  if (!write_new_file(temp, text, error)) {
    fs::remove(temp);
    return false;
  }
  reach_step("set-written");
  std::string record_temp = w->record_path + temp_suffix();
  if (!write_new_file(record_temp, w->record, error) ||
      std::rename(record_temp.c_str(), w->record_path.c_str()) != 0) {
    if (error->empty()) {
      *error = "cannot rename " + record_temp + " to " + w->record_path;
    }
    fs::remove(record_temp);
    fs::remove(temp);
    return false;
  }
  exclusive_lock old;
  file_open_to_lock(w->set_path.c_str(), &old);
  if (!rename_partial(temp, w->set_path)) {
    *error = "cannot rename " + temp + " to " + w->set_path;
    fs::remove(temp);
    lock_release(&old);
    return false;
  }
  reach_step("set-renamed");
  remove_old_parts(w->set_path, &old, {w->generation});
  return true;
}

bool set_add_state(const set_writer& w, const std::string& image,
                   std::string* error) {
  return write_new_file(
      (fs::path(w.folder) / w.generation / SET_STATE_NAME).string(), image,
      error);
}

bool set_state_of(const std::string& base, set_state_place* out) {
  *out = {};
  std::string set_path = set_file_name(base);
  if (!path_exists(set_path.c_str())) {
    return false;
  }
  std::vector<std::string> lines;
  set_options options;
  std::string names_tail = std::string("/") + "NAMES";
  if (read_set_lines(set_path, &lines, &options) &&
      options.names.ends_with(names_tail)) {
    std::string folder =
        options.names.substr(0, options.names.size() - names_tail.size() + 1);
    out->state = set_line_path(set_path.c_str(), folder + SET_STATE_NAME);
    for (const std::string& line : lines) {
      out->part_folders.push_back(set_line_path(set_path.c_str(), line));
    }
    std::string first = set_line_path(set_path.c_str(), lines[0]);
    std::vector<std::string> names = database_file_names(first);
    // FS, FD, FE, FF, then FN and FC after the state and drive record.
    for (size_t t : {TABLE_FS, TABLE_FD, TABLE_FE, TABLE_FF, TABLE_COUNT + 2,
                     TABLE_COUNT + 3}) {
      out->first_part.push_back(names[t]);
    }
  } else {
    out->state = set_path + ".no-state";  // a record that is not there
  }
  return true;
}

void set_abandon() { forget_partial(true); }

bool remove_set(const std::string& base, std::string* error) {
  std::string set_path = set_file_name(base);
  if (!path_exists(set_path.c_str())) {
    return true;
  }
  exclusive_lock old;
  file_open_to_lock(set_path.c_str(), &old);
  if (std::remove(set_path.c_str()) != 0) {
    *error = "cannot remove " + set_path +
             ", the set of parts that molk would read in place of the new "
             "tables";
    lock_release(&old);
    return false;
  }
  remove_old_parts(set_path, &old, {});
  return true;
}

}  // namespace molkdb
