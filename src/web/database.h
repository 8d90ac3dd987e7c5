// web/database.h: the database that molk-web serves, one generation at a
// time. A generation is what was read of one complete database: its
// identity (the device, inode, size and time of its set file or tables),
// its drives, its source files, the names it knows, and the answers of the
// molk children run on it. When molkdb replaces the database the identity
// changes and the next request reads a new generation; requests still
// running keep the old one until they end. Every query runs as a molk
// child (serve/child_run.h) that opens the database afresh.
#ifndef MOLK_WEB_DATABASE_H_
#define MOLK_WEB_DATABASE_H_

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace web {

// One object of molk --json: the fields the pages show.
struct hit {
  std::string name;  // "name", "caller" (-C) or "callee" (-c)
  std::string kind;
  std::string file;  // the DOS name
  std::string host;  // the host name, made absolute; empty when unmapped
  std::string text;
  int line = 0;
};

// What one molk child answered.
struct molk_answer {
  bool ok = false;   // the child ran and its answer can be used
  bool cut = false;  // it wrote more than ANSWER_MAX: the hits before that
  int status = -1;
  std::vector<hit> hits;
  std::string error;  // its standard error, or why it could not be run
};

// A source file of the database and where its page is.
struct source_entry {
  std::string file;  // the DOS name
  char drive = 0;    // 0: on no mapped drive (no page)
  std::string path;  // below the drive's folder
};

// The most bytes of one molk answer that are read (about 35,000 references
// with their lines, 120,000 names); a longer one is cut there.
constexpr size_t ANSWER_MAX = size_t{8} << 20;
// The most molk children at once; a request waits for its turn.
constexpr std::ptrdiff_t CHILDREN_MAX = 8;

// What every generation is read with.
struct web_config {
  std::string molk;  // the molk program
  std::string base;  // the database as molk -f takes it, absolute
  int timeout_ms = 10000;
  size_t cache_bytes = size_t{32} << 20;  // answers and pages kept
};

struct generation {
  std::string identity;
  std::string folder[26];           // each drive's folder, absolute
  std::string real_folder[26];      // the same through realpath (empty: none)
  std::string drives_env;           // MOLKDRIVES for the children
  std::vector<source_entry> files;  // in the order of molk -F
  std::unordered_map<std::string, size_t> file_at;  // "D/path" -> files[i]
  // The names of the items: the set's names index (capitals, sorted) when
  // it has one, else those of molk -a.
  std::string names_index_path;
  const char* names_index = nullptr;
  size_t names_index_size = 0;
  std::unordered_set<std::string> names;

  // Answers and pages kept for this generation, cleared when they pass
  // the configured bytes.
  std::mutex cache_lock;
  std::unordered_map<std::string, std::shared_ptr<const molk_answer>> answers;
  std::unordered_map<std::string, std::shared_ptr<const std::string>> pages;
  size_t cache_bytes = 0;

  generation() = default;
  generation(const generation&) = delete;
  generation& operator=(const generation&) = delete;
  ~generation();
};

// The identity of the database of `config` now: empty when neither a set
// file nor a table of its base can be statted.
std::string database_identity(const web_config& config);

// The generation of the database as it is now: the one read before while
// the identity is the same, else a new one read at once. Null when no
// database can be read (no identity, or molk -F failed).
std::shared_ptr<generation> generation_now(const web_config& config,
                                           std::string* error);

// Runs molk with `args` after -f, on `gen`; the answer is kept in the
// generation when it is a complete one, under the arguments and `extra`
// (what else the answer depends on, such as a source file's status).
std::shared_ptr<const molk_answer> molk_ask(
    const web_config& config, generation& gen,
    const std::vector<std::string>& args,
    const std::string& extra = std::string());

// True when `name` (as a source spells it) names an item of `gen`.
bool names_item(const generation& gen, std::string_view name);

// The source entry of a page's drive and path; null when the database has
// no such file.
const source_entry* source_at(const generation& gen, char drive,
                              std::string_view path);

// The drive and path of a host name under `gen`'s drives: false when it
// lies under none.
bool host_to_page(const generation& gen, std::string_view host, char* drive,
                  std::string* path);

// A page kept in `gen` under `key`, or null; and keeping one.
std::shared_ptr<const std::string> page_kept(generation& gen,
                                             const std::string& key);
void page_keep(const web_config& config, generation& gen,
               const std::string& key, std::string page);

// The lexical absolute form of `path` ("." and ".." taken out, no repeated
// or trailing "/"), against the current folder when relative.
std::string absolute_path(const std::string& path);

}  // namespace web

#endif  // MOLK_WEB_DATABASE_H_
