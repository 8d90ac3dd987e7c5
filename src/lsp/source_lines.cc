// lsp/source_lines.cc: source lines read file by file on a few threads.
#include "lsp/source_lines.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <thread>

#include "lsp/text_pos.h"

namespace {

constexpr std::size_t FILE_LIMIT = 64 * 1024 * 1024;
constexpr unsigned MAX_THREADS = 8;
// Fewer files than this are read on the calling thread alone.
constexpr std::size_t FILES_PER_THREAD = 16;

// The lines wanted of one file, by their index in the list.
struct file_lines {
  std::string path;
  std::vector<std::size_t> wanted;
};

// Reads the file `path` up to the end of its last line wanted (at most
// FILE_LIMIT bytes) and fills the text of each wanted line (`wanted` in
// line order), in one pass over its newlines. False when it cannot be
// opened as a regular file; the lines are then untouched.
bool read_wanted(const std::string& path,
                 const std::vector<std::size_t>& wanted,
                 std::vector<source_line>* lines) {
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return false;
  }
  std::string text;
  std::size_t start = 0;  // of the current line
  std::size_t scanned = 0;
  int line = 1;
  bool end = false;
  std::size_t w = 0;
  while (w < wanted.size()) {
    const char* nl =
        scanned < text.size()
            ? static_cast<const char*>(
                  memchr(text.data() + scanned, '\n', text.size() - scanned))
            : nullptr;
    if (nl == nullptr && !end) {
      char buf[64 * 1024];
      ssize_t n = text.size() < FILE_LIMIT ? read(fd, buf, sizeof buf) : 0;
      if (n < 0 && errno == EINTR) {
        continue;
      }
      scanned = text.size();
      if (n <= 0) {
        end = true;
      } else {
        text.append(buf, static_cast<std::size_t>(n));
      }
      continue;
    }
    std::size_t stop = nl != nullptr
                           ? static_cast<std::size_t>(nl - text.data())
                           : text.size();
    for (; w < wanted.size() && (*lines)[wanted[w]].line <= line; ++w) {
      if ((*lines)[wanted[w]].line == line && (nl != nullptr || start < stop)) {
        (*lines)[wanted[w]].text = std::string(
            text_line(std::string_view(text).substr(start, stop - start), 0));
      }
    }
    if (nl == nullptr) {
      break;  // the end of the file: no line is past it
    }
    ++line;
    start = scanned = stop + 1;
  }
  close(fd);
  return true;
}

void read_one(file_lines& f, std::vector<source_line>* lines,
              const std::function<void(std::size_t)>& each) {
  std::sort(f.wanted.begin(), f.wanted.end(),
            [&](std::size_t a, std::size_t b) {
              return (*lines)[a].line < (*lines)[b].line;
            });
  if (!read_wanted(f.path, f.wanted, lines)) {
    const host_name_parts& parts = (*lines)[f.wanted[0]].parts;
    if (!parts.dir.empty()) {
      f.path = host_match_components(parts);
      for (std::size_t i : f.wanted) {
        (*lines)[i].path = f.path;
      }
      read_wanted(f.path, f.wanted, lines);
    }
  }
  if (each) {
    for (std::size_t i : f.wanted) {
      each(i);
    }
  }
}

}  // namespace

void read_source_lines(std::vector<source_line>* lines,
                       const std::function<void(std::size_t)>& each) {
  std::map<std::string, std::size_t> index;
  std::vector<file_lines> files;
  for (std::size_t i = 0; i < lines->size(); ++i) {
    auto [it, fresh] = index.emplace((*lines)[i].path, files.size());
    if (fresh) {
      files.push_back({(*lines)[i].path, {}});
    }
    files[it->second].wanted.push_back(i);
  }
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t k; (k = next++) < files.size();) {
      read_one(files[k], lines, each);
    }
  };
  unsigned threads = std::min<unsigned>(
      MAX_THREADS, static_cast<unsigned>(files.size() / FILES_PER_THREAD));
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; ++t) {
    pool.emplace_back(work);
  }
  work();
  for (std::thread& t : pool) {
    t.join();
  }
}

bool dos_host_path(const drive_map& drives, const std::string& dos,
                   source_line* line) {
  if (!dos_name_split(drives, dos.c_str(), &line->parts)) {
    return false;
  }
  const host_name_parts& p = line->parts;
  line->path = p.dir;
  if (!p.dir.empty() && !p.rest.empty() && p.dir.back() != '/') {
    line->path += '/';
  }
  line->path += p.rest;
  return true;
}
