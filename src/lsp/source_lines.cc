// lsp/source_lines.cc: source lines read file by file on a few threads.
#include "lsp/source_lines.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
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

// The bytes of `path` up to the end of line `last` (or all of them, at
// most FILE_LIMIT); false when it cannot be opened as a regular file.
bool read_head(const std::string& path, int last, std::string* text) {
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  char buf[64 * 1024];
  int lines = 0;
  while (ok && lines < last && text->size() < FILE_LIMIT) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    lines += static_cast<int>(std::count(buf, buf + n, '\n'));
    text->append(buf, static_cast<std::size_t>(n));
  }
  close(fd);
  return ok;
}

void read_one(file_lines& f, std::vector<source_line>* lines,
              const std::function<void(std::size_t)>& each) {
  std::sort(f.wanted.begin(), f.wanted.end(),
            [&](std::size_t a, std::size_t b) {
              return (*lines)[a].line < (*lines)[b].line;
            });
  int last = (*lines)[f.wanted.back()].line;
  std::string text;
  if (!read_head(f.path, last, &text)) {
    const host_name_parts& parts = (*lines)[f.wanted[0]].parts;
    text.clear();
    if (!parts.dir.empty()) {
      f.path = host_match_components(parts);
      for (std::size_t i : f.wanted) {
        (*lines)[i].path = f.path;
      }
      if (!read_head(f.path, last, &text)) {
        text.clear();
      }
    }
  }
  // One pass over the text: the start of each line as it is reached.
  std::size_t at = 0;
  int line = 1;
  for (std::size_t i : f.wanted) {
    source_line& want = (*lines)[i];
    while (line < want.line && at != std::string::npos) {
      at = text.find('\n', at);
      if (at != std::string::npos) {
        ++at;
        ++line;
      }
    }
    if (at != std::string::npos && line == want.line) {
      want.text = std::string(text_line(std::string_view(text).substr(at), 0));
    }
    if (each) {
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
