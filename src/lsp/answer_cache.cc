// lsp/answer_cache.cc: the database's signature and the answers kept.
#include "lsp/answer_cache.h"

#include <sys/stat.h>

#include <vector>

#include "platform/platform.h"
#include "xref/db_set.h"
#include "xref/set_file.h"

namespace {

// The files of one database (or part) beside its FS table.
constexpr const char* TABLE_SUFFIXES[] = {"FS.DBF", "FD.DBF", "FE.DBF",
                                          "FF.DBF", "FN.DBF", "FC.DBF",
                                          "IX.DAT", "DR.TXT"};

// Appends the file's identity, or a mark that it is not there. True when
// it is there.
bool add_file(std::string* sig, const std::string& path) {
  struct stat st;
  *sig += path;
  if (stat(path.c_str(), &st) != 0) {
    *sig += "\n-\n";
    return false;
  }
  *sig += '\n';
  for (long long n :
       {static_cast<long long>(st.st_dev), static_cast<long long>(st.st_ino),
        static_cast<long long>(st.st_size),
        static_cast<long long>(st.st_mtim.tv_sec),
        static_cast<long long>(st.st_mtim.tv_nsec),
        static_cast<long long>(st.st_ctim.tv_sec),
        static_cast<long long>(st.st_ctim.tv_nsec)}) {
    *sig += std::to_string(n);
    *sig += ' ';
  }
  *sig += '\n';
  return true;
}

bool add_tables(std::string* sig, const std::string& base) {
  bool any = false;
  for (const char* suffix : TABLE_SUFFIXES) {
    std::string name = std::string(SET_DEFAULT_BASE_NAME) + suffix;
    any |= add_file(sig, table_file_name(base, name.c_str(), suffix));
  }
  return any;
}

}  // namespace

std::string db_signature(const std::string& base) {
  if (base.empty()) {
    return "";
  }
  std::string sig;
  bool any = add_tables(&sig, base);
  std::string set = set_file_name(base);
  std::string text;
  if (!set.empty() && add_file(&sig, set)) {
    any = true;
    std::vector<std::string> lines;
    set_options options;
    if (host_read_small_file(set.c_str(), SET_FILE_MAX, &text) ==
            small_file::READ &&
        set_parse(text.data(), text.size(), &lines, &options)) {
      // The text itself: a set renamed over the old one within the same
      // tick of the clock still differs by its parts.
      sig += text;
      if (!options.names.empty()) {
        std::string names = set_line_path(set.c_str(), options.names);
        add_file(&sig, names);
        add_file(&sig, names.substr(0, names.find_last_of('/') + 1) +
                           REFS_INDEX_NAME);
      }
      // A set is replaced by renaming a new set file, naming new parts,
      // over the old one: each part's FS table (where its names are) is
      // looked at all the same, not every table of every part.
      for (const std::string& line : lines) {
        std::string part;
        if (set_part_base(set.c_str(), line, &part)) {
          add_file(&sig, table_file_name(part, FS_DEFAULT_NAME, "FS.DBF"));
        }
      }
    }
  }
  return any ? sig : "";
}

bool answer_cache_get(answer_cache* c, const std::string& signature,
                      const std::string& key, nlohmann::json* out) {
  std::lock_guard<std::mutex> hold(c->lock);
  if (c->signature != signature) {
    c->recent.clear();
    c->signature = signature;
    return false;
  }
  for (auto it = c->recent.begin(); it != c->recent.end(); ++it) {
    if (it->first == key) {
      c->recent.splice(c->recent.begin(), c->recent, it);
      *out = c->recent.front().second;
      return true;
    }
  }
  return false;
}

void answer_cache_put(answer_cache* c, const std::string& signature,
                      const std::string& key, const nlohmann::json& value) {
  if (signature.empty()) {
    return;
  }
  std::lock_guard<std::mutex> hold(c->lock);
  if (c->signature != signature) {
    c->recent.clear();
    c->signature = signature;
  }
  c->recent.emplace_front(key, value);
  if (c->recent.size() > ANSWER_CACHE_SIZE) {
    c->recent.pop_back();
  }
}
