// web/database.cc: reading a generation (identity, drives, files, names)
// and the molk children with their answers kept.
#include "web/database.h"

#include <fcntl.h>
#include <limits.h>
#include <malloc.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <nlohmann/json.hpp>
#include <semaphore>

#include "platform/platform.h"
#include "serve/child_run.h"
#include "xref/db_set.h"
#include "xref/drive_record.h"
#include "xref/set_file.h"

namespace web {

namespace {

// The most names kept from molk -a where the set has no names index.
constexpr size_t NAMES_MAX = 2000000;

// Guards only the pointer `current`, and is held just long enough to compare or replace it. A
// request that still uses an older generation keeps it alive through its own shared_ptr.
std::mutex current_lock;
std::shared_ptr<generation> current;
// Bounds how many molk processes run at once over all requests; run_molk waits here for a free
// place.
std::counting_semaphore<CHILDREN_MAX> children(CHILDREN_MAX);

// Appends one line with path, device, inode, size and modification time, so a file swapped for
// another of the same size still changes the identity. A file that cannot be examined adds
// nothing.
bool stat_part(const std::string& path, std::string* identity) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0)
    return false;
  *identity += path + ' ' + std::to_string(st.st_dev) + ' ' +
               std::to_string(st.st_ino) + ' ' + std::to_string(st.st_size) +
               ' ' + std::to_string(st.st_mtim.tv_sec) + '.' +
               std::to_string(st.st_mtim.tv_nsec) + '\n';
  return true;
}

std::string set_file_of(const web_config& config) {
  return set_file_name(config.base);
}

bool is_set(const web_config& config) {
  std::string set = set_file_of(config);
  struct stat st {};
  return !set.empty() && stat(set.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string folder_of(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".")
                                    : path.substr(0, slash + 1);
}

// The drives of the children: MOLKDRIVES when set and not empty, else the
// drive record; each folder made absolute.
void read_drives(const web_config& config, generation* gen) {
  drive_map drives;
  const char* env = getenv("MOLKDRIVES");
  if (env && *env) {
    drives = drive_map_parse(env);
  } else {
    std::string base = config.base;
    if (is_set(config))
      base = set_file_of(config);
    else if (base.back() == '/')
      base += SET_DEFAULT_BASE_NAME;
    // drive_record_read takes plain char buffers, so the base is copied with its ending NUL into
    // one of at least DB_PATH_SIZE bytes.
    std::vector<char> b(base.begin(), base.end());
    b.push_back('\0');
    b.resize(std::max(b.size(), size_t{DB_PATH_SIZE}));
    std::vector<char> path(DB_PATH_SIZE);
    drive_record_read(b.data(), path.data(), &drives);
  }
  std::string envtext;
  for (int d = 0; d < 26; ++d) {
    // A semicolon separates the entries of MOLKDRIVES, so a folder that contains one cannot be
    // expressed there; that drive is left out altogether.
    if (drives.dir[d].empty() || drives.dir[d].find(';') != std::string::npos)
      continue;
    // Children run in "/", where a relative folder would mean another place than it does for this
    // process.
    gen->folder[d] = absolute_path(drives.dir[d]);
    char real[PATH_MAX];
    if (realpath(gen->folder[d].c_str(), real))
      gen->real_folder[d] = real;
    if (!envtext.empty())
      envtext += ';';
    envtext += static_cast<char>('A' + d);
    envtext += '=';
    envtext += gen->folder[d];
  }
  // The entries look like "A=/src;C=/work". Without any drive the value is a lone semicolon and
  // not empty, since an empty MOLKDRIVES counts as unset in the test above.
  gen->drives_env =
      "MOLKDRIVES=" + (envtext.empty() ? std::string(";") : envtext);
}

ChildRun child_of(const web_config& config, const generation& gen,
                  const std::vector<std::string>& args) {
  ChildRun run;
  run.argv.push_back(config.molk);
  run.argv.push_back("-f" + config.base);
  run.argv.insert(run.argv.end(), args.begin(), args.end());
  run.env = {gen.drives_env, "MOLKBASE="};
  run.folder = "/";
  run.timeout_ms = config.timeout_ms;
  run.output_limit = ANSWER_MAX;
  return run;
}

// A missing key and a value that is not a string both give an empty text, which lets parse_hits
// try one key after another.
std::string field(const nlohmann::json& obj, const char* key) {
  auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? it->get<std::string>()
                                            : std::string();
}

// The hits of molk's output; false, with the line in `error`, for a line
// that is no JSON object (the message of a database that cannot be
// opened or is being replaced, which molk writes on standard output).
bool parse_hits(const std::string& out, std::vector<hit>* hits,
                std::string* error) {
  size_t start = 0;
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    if (end == std::string::npos)
      end = out.size();
    // The last argument turns exceptions off: text that is no JSON gives a discarded value, which
    // then fails the is_object test like any other non-object.
    nlohmann::json obj = nlohmann::json::parse(
        out.begin() + static_cast<std::ptrdiff_t>(start),
        out.begin() + static_cast<std::ptrdiff_t>(end), nullptr, false);
    if (!obj.is_object()) {
      // Empty lines are skipped; any other line that is no object ends the parse, with the hits
      // before it still in `hits`.
      if (end == start) {
        start = end + 1;
        continue;
      }
      *error = out.substr(start, end - start);
      return false;
    }
    start = end + 1;
    hit h;
    h.name = field(obj, "name");
    if (h.name.empty())
      h.name = field(obj, "caller");
    if (h.name.empty())
      h.name = field(obj, "callee");
    h.kind = field(obj, "kind");
    h.file = field(obj, "file");
    h.host = field(obj, "host");
    if (!h.host.empty() && h.host[0] != '/')
      h.host = "/" + h.host;
    h.text = field(obj, "text");
    auto line = obj.find("line");
    if (line != obj.end() && line->is_number_integer())
      h.line = line->get<int>();
    hits->push_back(std::move(h));
  }
  return true;
}

molk_answer run_molk(const web_config& config, const generation& gen,
                     const std::vector<std::string>& args) {
  // The place is held only while the child runs; its output is parsed after the release, so that
  // parsing does not keep other queries waiting.
  children.acquire();
  ChildResult r = child_run(child_of(config, gen, args));
  children.release();
  molk_answer answer;
  answer.status = r.status;
  // Standard error is kept even when the run succeeds, so callers must judge an answer by `ok` and
  // not by an empty `error`.
  answer.error = r.err;
  if (!r.started) {
    answer.error = "molk could not be run: " + config.molk;
  } else if (r.timed_out) {
    answer.error = "the query took too long";
  } else if (r.cut) {
    answer.cut = true;
    // Output stopped at the limit may end inside a line, so only whole lines are parsed. If there
    // is no newline at all, npos + 1 wraps to 0 and the text is empty, which gives no hits and no
    // error.
    answer.ok = parse_hits(r.out.substr(0, r.out.rfind('\n') + 1), &answer.hits,
                           &answer.error);
  } else if (r.status == 0 || r.status == 100 || r.status == 101 ||
             r.status == 102) {
    answer.ok = parse_hits(r.out, &answer.hits, &answer.error);
    if (!answer.ok && !r.err.empty())
      answer.error += "\n" + r.err;
  } else {
    answer.error =
        "molk ended with status " + std::to_string(r.status) + ": " + r.err;
  }
  return answer;
}

// Needs read_drives to have run: the child gets drives_env, and host_to_page compares with the
// folders found there.
void read_files(const web_config& config, generation* gen, std::string* error) {
  molk_answer answer = run_molk(config, *gen, {"--json", "-F"});
  if (!answer.ok) {
    *error = answer.error.empty() ? "molk -F failed" : answer.error;
    return;
  }
  for (hit& h : answer.hits) {
    source_entry e;
    e.file = h.file;
    if (!h.host.empty() && host_to_page(*gen, h.host, &e.drive, &e.path)) {
      // The index is the size before the push below, so the two must stay in this order. Keys look
      // like "C/dir/name"; for a repeated key emplace keeps the first entry.
      gen->file_at.emplace(std::string(1, e.drive) + "/" + e.path,
                           gen->files.size());
    } else {
      // A file outside the drive folders stays in the list, but source_at cannot find it.
      e.drive = 0;
    }
    gen->files.push_back(std::move(e));
  }
}

// The set's names index, mapped, when the set file names one.
bool map_names_index(const web_config& config, generation* gen) {
  if (!is_set(config))
    return false;
  std::string set = set_file_of(config);
  std::string text;
  if (host_read_small_file(set.c_str(), SET_FILE_MAX, &text) !=
      small_file::READ)
    return false;
  // The newline in front ties the keyword to the start of a line, and also means that the first
  // line of the set file is not considered.
  size_t at = text.find(std::string("\n") + SET_NAMES_KEYWORD);
  if (at == std::string::npos)
    return false;
  size_t start = at + 1 + strlen(SET_NAMES_KEYWORD);
  size_t end = text.find('\n', start);
  std::string name =
      text.substr(start, end == std::string::npos ? end : end - start);
  if (!name.empty() && name.back() == '\r')
    name.pop_back();
  // A relative name counts from the folder of the set file. An empty name leaves the folder
  // itself, which the regular-file test below refuses.
  std::string path = name[0] == '/' ? name : folder_of(set) + name;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  struct stat st {};
  // mmap refuses a length of 0, so an empty index counts as none and read_names asks molk instead.
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
  void* p = ok ? mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ,
                      MAP_SHARED, fd, 0)
               : MAP_FAILED;
  // The mapping outlives the descriptor; the generation's destructor unmaps it.
  close(fd);
  if (p == MAP_FAILED)
    return false;
  gen->names_index = static_cast<const char*>(p);
  gen->names_index_size = static_cast<size_t>(st.st_size);
  gen->names_index_path = path;
  return true;
}

void read_names(const web_config& config, generation* gen) {
  if (map_names_index(config, gen))
    return;
  molk_answer answer = run_molk(config, *gen, {"--json", "-a", "*"});
  // This is not an error for the generation: `names` just stays empty, and names_item then answers
  // false for whatever it is asked.
  if (!answer.ok || answer.hits.size() > NAMES_MAX)
    return;
  for (hit& h : answer.hits)
    gen->names.insert(std::move(h.name));
}

// The index line at or before `at`, as [start, end).
size_t line_start(const char* text, size_t at) {
  while (at > 0 && text[at - 1] != '\n')
    --at;
  return at;
}

// Binary search over byte offsets instead of line numbers. The lines must be sorted by the bytes
// of their names, with a tab after each name. For "ABC\t1\nDEF\t2\nXYZ\t3\n" (18 bytes) and XYZ,
// offset 9 falls in the DEF line at 6, which is smaller, so lo becomes 12; offset 15 then leads to
// the XYZ line.
bool index_holds(const generation& gen, const std::string& upper) {
  const char* text = gen.names_index;
  size_t lo = 0, hi = gen.names_index_size;  // lines starting in [lo, hi)
  size_t head = strlen(NAMES_INDEX_HEAD);    // its first line is no name
  if (hi >= head && memcmp(text, NAMES_INDEX_HEAD, head) == 0)
    lo = head;
  while (lo < hi) {
    size_t start = line_start(text, lo + (hi - lo) / 2);
    if (start < lo)
      start = lo;
    const char* nl = static_cast<const char*>(
        memchr(text + start, '\n', gen.names_index_size - start));
    size_t end = nl ? static_cast<size_t>(nl - text) : gen.names_index_size;
    const char* tab =
        static_cast<const char*>(memchr(text + start, '\t', end - start));
    size_t name_end = tab ? static_cast<size_t>(tab - text) : end;
    std::string_view name(text + start, name_end - start);
    int c = name.compare(upper);
    // A line without a tab is no hit even if its text is equal; the search then goes on before it.
    if (c == 0 && tab)
      return true;
    if (c < 0) {
      // After a last line without a newline this is one past the size, which ends the loop because
      // lo then exceeds hi.
      lo = end + 1;
    } else {
      hi = start;
    }
  }
  return false;
}

// The caller must hold cache_lock and store its entry after this call. With a limit of 100, 90
// bytes held and 20 new ones, both caches are emptied and the count restarts at 20. An entry
// larger than the limit is still kept, until the next one clears it. Answers and pages already
// handed out survive through their shared_ptr.
void add_cache_bytes(const web_config& config, generation& gen, size_t bytes) {
  gen.cache_bytes += bytes;
  if (gen.cache_bytes > config.cache_bytes) {
    gen.answers.clear();
    gen.pages.clear();
    gen.cache_bytes = bytes;
    malloc_trim(0);  // what they held goes back to the system
  }
}

}  // namespace

generation::~generation() {
  if (names_index)
    munmap(const_cast<char*>(names_index), names_index_size);
}

// Works on the text alone: the path need not exist, and ".." drops the name before it without
// looking at symbolic links. "/a/./b//../c" becomes "/a/c", and ".." at the root is ignored.
std::string absolute_path(const std::string& path) {
  std::string full = path;
  if (full.empty() || full[0] != '/') {
    char cwd[PATH_MAX];
    full = std::string(getcwd(cwd, sizeof cwd) ? cwd : "/") + "/" + path;
  }
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= full.size()) {
    size_t end = full.find('/', start);
    if (end == std::string::npos)
      end = full.size();
    std::string part = full.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".")
      continue;
    if (part == "..") {
      if (!parts.empty())
        parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string out;
  for (const std::string& p : parts)
    out += "/" + p;
  return out.empty() ? "/" : out;
}

std::string database_identity(const web_config& config) {
  std::string identity;
  if (is_set(config)) {
    // For a set, only the set file and its drive record are examined, so a change to another file
    // shows up here only if one of these two changes with it.
    stat_part(set_file_of(config), &identity);
    stat_part(table_file_name(set_file_of(config), DR_DEFAULT_NAME, DR_SUFFIX),
              &identity);
    return identity;
  }
  static const char* const suffixes[][2] = {
      {"QARFS.DBF", "FS.DBF"},     {"QARFD.DBF", "FD.DBF"},
      {"QARFE.DBF", "FE.DBF"},     {"QARFF.DBF", "FF.DBF"},
      {"QARFN.DBF", "FN.DBF"},     {"QARFC.DBF", "FC.DBF"},
      {DR_DEFAULT_NAME, DR_SUFFIX}};
  bool any = false;
  // The |= evaluates stat_part for each name even after one was found, and it must: a stop at the
  // first would leave the other tables out of the identity.
  for (const auto& s : suffixes)
    any |= stat_part(table_file_name(config.base, s[0], s[1]), &identity);
  return any ? identity : std::string();
}

std::shared_ptr<generation> generation_now(const web_config& config,
                                           std::string* error) {
  // Lets one thread at a time read a database. It is taken before current_lock, which is free
  // during the long read, so requests whose generation is still current are not held up.
  static std::mutex reading;
  std::string identity = database_identity(config);
  if (identity.empty()) {
    *error = "no database at " + config.base;
    return nullptr;
  }
  {
    std::lock_guard<std::mutex> hold(current_lock);
    if (current && current->identity == identity)
      return current;
  }
  std::lock_guard<std::mutex> one_at_a_time(reading);
  {
    std::lock_guard<std::mutex> hold(current_lock);
    // Looks again, because the thread that held `reading` before may have just loaded this very
    // identity.
    if (current && current->identity == identity)
      return current;
  }
  auto gen = std::make_shared<generation>();
  gen->identity = identity;
  read_drives(config, gen.get());
  read_files(config, gen.get(), error);
  // `error` must be empty on entry, since a text left from an earlier call would count as a
  // failure here. On failure `current` keeps the generation it had.
  if (!error->empty())
    return nullptr;
  read_names(config, gen.get());
  // The database may have been replaced while it was read: the next
  // request reads it again.
  if (database_identity(config) != identity)
    gen->identity = "(replaced) " + identity;
  // A generation marked as replaced is published as well and serves this request; its prefixed
  // identity fails the comparisons above, which is what makes the next request read anew.
  std::lock_guard<std::mutex> hold(current_lock);
  current = gen;
  return gen;
}

std::shared_ptr<const molk_answer> molk_ask(
    const web_config& config, generation& gen,
    const std::vector<std::string>& args, const std::string& extra) {
  // The NUL after each part keeps {"ab", "c"} and {"a", "bc"} apart. `extra` only tells cached
  // answers apart; it is not passed to molk.
  std::string key = extra + '\0';
  for (const std::string& a : args)
    key += a + '\0';
  {
    std::lock_guard<std::mutex> hold(gen.cache_lock);
    auto it = gen.answers.find(key);
    if (it != gen.answers.end())
      return it->second;
  }
  // Runs without cache_lock, so a slow query does not block the cache. Two requests with the same
  // question may both run molk, and the later answer replaces the earlier.
  auto answer =
      std::make_shared<const molk_answer>(run_molk(config, gen, args));
  // A failed answer is returned but not kept, so the same question runs molk again.
  if (answer->ok) {
    size_t bytes = key.size() + 64;
    for (const hit& h : answer->hits)
      bytes += sizeof(hit) + h.name.size() + h.kind.size() + h.file.size() +
               h.host.size() + h.text.size();
    std::lock_guard<std::mutex> hold(gen.cache_lock);
    add_cache_bytes(config, gen, bytes);
    gen.answers[key] = answer;
  }
  return answer;
}

bool names_item(const generation& gen, std::string_view name) {
  if (gen.names_index) {
    // The index is searched in upper case only, changing just a to z whatever the locale. The set
    // of names below is tried first with the name as given, then in upper case.
    std::string upper(name);
    for (char& c : upper)
      if (c >= 'a' && c <= 'z')
        c = static_cast<char>(c - 'a' + 'A');
    return index_holds(gen, upper);
  }
  std::string key(name);
  if (gen.names.count(key))
    return true;
  for (char& c : key)
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  return gen.names.count(key) > 0;
}

// The pointer leads into gen.files, so the caller must keep the generation alive while using it.
// The key is built as in read_files.
const source_entry* source_at(const generation& gen, char drive,
                              std::string_view path) {
  auto it = gen.file_at.find(std::string(1, drive) + "/" + std::string(path));
  return it == gen.file_at.end() ? nullptr : &gen.files[it->second];
}

bool host_to_page(const generation& gen, std::string_view host, char* drive,
                  std::string* path) {
  for (int d = 0; d < 26; ++d) {
    const std::string& f = gen.folder[d];
    if (f.empty())
      continue;
    // The slash at the end keeps a folder "/src" from matching "/src2/x". With C at "/src",
    // "/src/a/b" gives drive C and path "a/b". If folders nest, the lowest drive letter wins; on
    // false the outputs are untouched.
    std::string head = f == "/" ? f : f + "/";
    if (host.size() > head.size() && host.substr(0, head.size()) == head) {
      *drive = static_cast<char>('A' + d);
      *path = std::string(host.substr(head.size()));
      return true;
    }
  }
  return false;
}

std::shared_ptr<const std::string> page_kept(generation& gen,
                                             const std::string& key) {
  std::lock_guard<std::mutex> hold(gen.cache_lock);
  auto it = gen.pages.find(key);
  return it == gen.pages.end() ? nullptr : it->second;
}

void page_keep(const web_config& config, generation& gen,
               const std::string& key, std::string page) {
  // Measured before the move below, which takes the text out of `page`.
  size_t bytes = key.size() + page.size() + 64;
  auto kept = std::make_shared<const std::string>(std::move(page));
  std::lock_guard<std::mutex> hold(gen.cache_lock);
  add_cache_bytes(config, gen, bytes);
  gen.pages[key] = kept;
}

}  // namespace web
