// builder/reading/file_scan.cc: reads a file whole, runs the identifier scan
// over it and keeps what the tables and the build state need. A file that is
// not the one the walk found any more is marked lost, not read.
#include "builder/reading/file_scan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "builder/jobs.h"
#include "builder/reading/scopes.h"
#include "builder/reading/tokens.h"

namespace molkdb {

namespace {

constexpr uint32_t FNV_OFFSET = 2166136261u;
constexpr uint32_t FNV_PRIME = 16777619u;
// A thread keeps its buffers from file to file up to this size of text.
constexpr size_t BUFFERS_KEPT_BELOW = 1 << 20;
// The most bytes of text scanned at a time (one file larger than that goes
// alone).
constexpr uint64_t TEXT_IN_FLIGHT_MAX = 16 << 20;

// A file that -u keeps as recorded was not walked: its inode is 0, unknown.
bool same_file(const struct stat& st, const file_result& r) {
  return S_ISREG(st.st_mode) &&
         (r.inode == 0 || static_cast<uint64_t>(st.st_ino) == r.inode) &&
         static_cast<uint64_t>(st.st_size) == r.stamp.size &&
         st.st_mtim.tv_sec == r.stamp.mtime_sec &&
         static_cast<uint32_t>(st.st_mtim.tv_nsec) == r.stamp.mtime_nsec;
}

// Reads the text of `r` whole: the regular file of its stamp, opened
// without waiting (a FIFO put in its place), never past the size of the
// stamp. A file that is gone, or is another or changed before the read
// ends, sets r->lost and gives true; false with `err` for a read that
// fails.
bool read_text(file_result* r, std::string* text, int* err) {
  int fd = open(r->path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *err = errno;
    if (errno == ENOENT || errno == ENOTDIR) {
      r->lost = FILE_REMOVED;
      return true;
    }
    return false;
  }
  struct stat st;
  bool ok = fstat(fd, &st) == 0;
  *err = errno;
  text->clear();
  if (ok && !same_file(st, *r)) {
    r->lost = FILE_CHANGED;
    close(fd);
    return true;
  }
  text->resize(static_cast<size_t>(r->stamp.size));
  size_t got = 0;
  while (ok && got < text->size()) {
    ssize_t n = read(fd, text->data() + got, text->size() - got);
    if (n > 0) {
      got += static_cast<size_t>(n);
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      ok = false;
      *err = errno;
    }
  }
  text->resize(got);
  // Cut short, or written meanwhile: not the text of the stamp.
  if (ok &&
      (got != r->stamp.size || fstat(fd, &st) != 0 || !same_file(st, *r))) {
    r->lost = FILE_CHANGED;
  }
  close(fd);
  return ok;
}

bool scan_with(const known_names& known, file_result* r, scan_buffers* b,
               scan_words words, std::string* error) {
  int err = 0;
  if (!read_text(r, &b->text, &err)) {
    *error = "cannot read " + r->path + ": " + strerror(err);
    return false;
  }
  if (r->lost != FILE_KEPT) {
    return true;
  }
  b->ids.clear();
  b->includes.clear();
  const language& lang = *r->lang;
  scan_identifiers(b->text, &b->ids, &r->lines, lang.lex, &b->includes);
  r->includes.assign(b->includes.begin(), b->includes.end());
  r->uses.clear();
  b->words.clear();
  for (const ident_use& u : b->ids) {
    uint32_t name = use_names_find(known.index, lang, u.name);
    if (name != NO_NAME) {
      r->uses.push_back({u.line, name, u.place, u.call});
    }
    if (words == WORDS_ALL ||
        (words == WORDS_UNKNOWN && (name == NO_NAME || lang.any_case))) {
      b->words.push_back(word_hash(u.name, lang.any_case));
    }
  }
  drop_scoped_uses(
      r->scopes,
      [&](std::string_view n) { return use_names_find(known.index, lang, n); },
      &r->uses);
  // Of no use once the uses are found. (Assigning {} would keep the
  // vector's memory.)
  r->scopes = std::vector<scope_tag>();
  std::sort(b->words.begin(), b->words.end());
  b->words.erase(std::unique(b->words.begin(), b->words.end()), b->words.end());
  r->words.assign(b->words.begin(), b->words.end());
  r->uses.shrink_to_fit();
  r->scanned = true;
  if (b->text.size() > BUFFERS_KEPT_BELOW) {
    *b = scan_buffers();  // a rare large file: not kept for all the rest
  }
  return true;
}

}  // namespace

uint32_t add_known_name(known_names* k, uint8_t group, std::string_view name) {
  uint32_t found = find_known_name(*k, group, name);
  if (found != NO_NAME) {
    return found;
  }
  uint32_t id = static_cast<uint32_t>(k->names.size());
  bool grows = k->names.size() == k->names.capacity();
  k->names.emplace_back(name);
  k->groups.push_back(group);
  if (grows) {
    k->index = {};
    for (uint32_t i = 0; i < k->names.size(); ++i) {
      use_names_add(&k->index, k->names[i], k->groups[i], i);
    }
  } else {
    use_names_add(&k->index, k->names.back(), group, id);
  }
  return id;
}

uint32_t find_known_name(const known_names& k, uint8_t group,
                         std::string_view name) {
  if (group >= k.index.exact.size()) {
    return NO_NAME;
  }
  auto found = k.index.exact[group].find(name);
  return found == k.index.exact[group].end() ? NO_NAME : found->second;
}

uint32_t word_hash(std::string_view word, bool upper) {
  uint32_t h = FNV_OFFSET;
  for (char c : word) {
    unsigned char u = static_cast<unsigned char>(c);
    h = (h ^ (upper ? static_cast<unsigned char>(toupper(u)) : u)) * FNV_PRIME;
  }
  return h;
}

bool has_word(const file_result& r, const std::vector<uint32_t>& hashes) {
  bool fewer = hashes.size() < r.words.size();
  const std::vector<uint32_t>& few = fewer ? hashes : r.words;
  const std::vector<uint32_t>& many = fewer ? r.words : hashes;
  for (uint32_t h : few) {
    if (std::binary_search(many.begin(), many.end(), h)) {
      return true;
    }
  }
  return false;
}

bool scan_files(const known_names& known, unsigned jobs,
                const std::vector<size_t>& which,
                std::vector<file_result>* results,
                const std::function<void(size_t, size_t)>& on_progress,
                std::string* error, scan_words words) {
  std::atomic<size_t> done{0}, uses{0};
  std::vector<scan_buffers> buffers(jobs < 1 ? 1 : jobs);
  std::vector<std::string> errors(which.size());
  std::vector<char> failed(which.size(), 0);
  // The text of the files being scanned, and what the scan makes of it,
  // kept within bounds when large files come together.
  std::mutex m;
  std::condition_variable room;
  uint64_t in_flight = 0;  // under m
  auto work = [&](size_t k, unsigned t) {
    uint64_t size = (*results)[which[k]].stamp.size;
    {
      std::unique_lock<std::mutex> lock(m);
      room.wait(lock, [&] {
        return in_flight == 0 || in_flight + size <= TEXT_IN_FLIGHT_MAX;
      });
      in_flight += size;
    }
    failed[k] = !scan_with(known, &(*results)[which[k]], &buffers[t], words,
                           &errors[k]);
    {
      std::lock_guard<std::mutex> lock(m);
      in_flight -= size;
    }
    room.notify_all();
    uses.fetch_add((*results)[which[k]].uses.size(), std::memory_order_relaxed);
    done.fetch_add(1, std::memory_order_relaxed);
  };
  run_shared(jobs, which.size(), work, [&] {
    on_progress(done.load(std::memory_order_relaxed),
                uses.load(std::memory_order_relaxed));
  });
  for (size_t k = 0; k < which.size(); ++k) {
    if (failed[k]) {
      *error = errors[k];
      return false;
    }
  }
  return true;
}

}  // namespace molkdb
