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

// How many newlines the BLOCK bytes at `p` hold: a loop the compiler does
// many bytes at a time, so that runs of lines before a wanted one are
// passed over without a call per line.
constexpr std::size_t BLOCK = 128;
std::size_t newlines_in_block(const char* p) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < BLOCK; ++i) {
    n += p[i] == '\n';
  }
  return n;
}

// Reads the file `path` (at most FILE_LIMIT bytes) and fills the text of
// each wanted line (`wanted` in line order). False when it cannot be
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
  text.resize(std::min<std::size_t>(
      FILE_LIMIT, static_cast<std::size_t>(std::max<off_t>(st.st_size, 0))));
  std::size_t size = 0;
  while (size < text.size()) {
    ssize_t n = read(fd, text.data() + size, text.size() - size);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      break;
    }
    size += static_cast<std::size_t>(n);
  }
  close(fd);
  const char* p = text.data();
  std::size_t start = 0;  // of line `line`
  int line = 1;
  for (std::size_t w : wanted) {
    int target = (*lines)[w].line;
    while (line < target && start < size) {
      if (size - start >= BLOCK) {
        std::size_t n = newlines_in_block(p + start);
        if (static_cast<std::size_t>(target - line) > n) {
          line += static_cast<int>(n);
          start += BLOCK;
          continue;
        }
      }
      const char* nl =
          static_cast<const char*>(memchr(p + start, '\n', size - start));
      if (nl == nullptr) {
        start = size;
        break;
      }
      start = static_cast<std::size_t>(nl - p) + 1;
      ++line;
    }
    if (line != target || start >= size) {
      break;  // past the end of the file: no later line is in it
    }
    const char* nl =
        static_cast<const char*>(memchr(p + start, '\n', size - start));
    std::size_t stop = nl != nullptr ? static_cast<std::size_t>(nl - p) : size;
    (*lines)[w].text = std::string(
        text_line(std::string_view(text).substr(start, stop - start), 0));
  }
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
