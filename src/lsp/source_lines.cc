// lsp/source_lines.cc: source lines read file by file on a few threads.
#include "lsp/source_lines.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <system_error>
#include <thread>

#include "lsp/text_pos.h"

namespace {

constexpr std::size_t FILE_LIMIT = 64 * 1024 * 1024;
constexpr unsigned MAX_THREADS = 8;

// The readers of a line_stream: up to MAX_THREADS, but one processor
// fewer than the process may run on, so that molk, which prints the list
// meanwhile, keeps one to itself (the readers' work outweighs molk's, and
// on a processor shared with them molk ran at a fraction of its speed).
unsigned stream_threads() {
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  unsigned n = MAX_THREADS + 1;
  if (sched_getaffinity(0, sizeof cpus, &cpus) == 0) {
    n = static_cast<unsigned>(CPU_COUNT(&cpus));
  }
  return std::clamp(n, 2u, MAX_THREADS + 1) - 1;
}
// The runs waiting that wake an idle thread of a line_stream.
constexpr std::size_t WAKE_RUNS = 8;
// Fewer files than this are read on the calling thread alone.
constexpr std::size_t FILES_PER_THREAD = 16;

// The lines wanted of one file, by their index in the list.
struct file_lines {
  std::string path;
  std::vector<std::size_t> wanted;
};

// How many newlines the BLOCK bytes at `p` hold: a loop the compiler does
// many bytes at a time, so that runs of lines before a wanted one are
// passed over without a call per line. The count is kept in a byte (BLOCK
// is below 256), which lets the compiler count in bytes, 16 to a vector.
constexpr std::size_t BLOCK = 128;
static_assert(BLOCK < 256);
std::size_t newlines_in_block(const char* p) {
  unsigned char n = 0;
  for (std::size_t i = 0; i < BLOCK; ++i) {
    n = static_cast<unsigned char>(n + (p[i] == '\n'));
  }
  return n;
}

// The bytes of a file read a chunk at a time, from the start of the
// line being looked at on: no more of a file is read (nor its buffer
// zero-filled) than up to its last line wanted.
constexpr std::size_t CHUNK = 128 * 1024;
struct file_reader {
  int fd = -1;
  std::size_t left = 0;  // bytes of the file not yet read
  std::vector<char>* buf = nullptr;
  std::size_t have = 0;  // bytes of `buf` that hold the file's
};

// Keeps buf[from, have) at the start of the buffer and reads the next
// chunk after it. False at the end of the file (or of what is read of it).
bool read_more(file_reader* r, std::size_t* from) {
  if (r->left == 0) {
    return false;
  }
  std::vector<char>& buf = *r->buf;
  if (*from > 0) {
    std::memmove(buf.data(), buf.data() + *from, r->have - *from);
    r->have -= *from;
    *from = 0;
  }
  std::size_t want = std::min(CHUNK, r->left);
  if (buf.size() < r->have + want) {
    buf.resize(std::max(r->have + want, 2 * buf.size()));
  }
  for (;;) {
    ssize_t n = read(r->fd, buf.data() + r->have, want);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      r->left = 0;
      return false;
    }
    r->have += static_cast<std::size_t>(n);
    r->left -= static_cast<std::size_t>(n);
    return true;
  }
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
  thread_local std::vector<char> buf;
  file_reader r;
  r.fd = fd;
  r.left = std::min<std::size_t>(
      FILE_LIMIT, static_cast<std::size_t>(std::max<off_t>(st.st_size, 0)));
  r.buf = &buf;
  std::size_t start = 0;  // of line `line` in buf
  int line = 1;
  bool more = read_more(&r, &start);
  for (std::size_t w : wanted) {
    int target = (*lines)[w].line;
    const char* nl = nullptr;
    for (;;) {
      const char* p = buf.data();
      while (line < target) {
        if (r.have - start >= BLOCK) {
          std::size_t n = newlines_in_block(p + start);
          if (static_cast<std::size_t>(target - line) > n) {
            line += static_cast<int>(n);
            start += BLOCK;
            continue;
          }
        }
        nl = static_cast<const char*>(memchr(p + start, '\n', r.have - start));
        if (nl == nullptr) {
          break;
        }
        start = static_cast<std::size_t>(nl - p) + 1;
        ++line;
      }
      nl = line < target ? nullptr
                         : static_cast<const char*>(
                               memchr(p + start, '\n', r.have - start));
      if (nl != nullptr || !more) {
        break;
      }
      more = read_more(&r, &start);
    }
    if (line != target || start >= r.have) {
      break;  // past the end of the file: no later line is in it
    }
    const char* p = buf.data();
    std::size_t stop =
        nl != nullptr ? static_cast<std::size_t>(nl - p) : r.have;
    (*lines)[w].text =
        std::string(text_line(std::string_view(p + start, stop - start), 0));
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
    // The parts of any line of the file will do (a list may give them
    // with its first line of each file only).
    host_name_parts parts;
    for (std::size_t i : f.wanted) {
      if (!(*lines)[i].parts.dir.empty()) {
        parts = (*lines)[i].parts;
        break;
      }
    }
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

// The runs of the stream to read: until none is closed and untaken, and
// (with `wait`) the stream has ended.
void stream_work(line_stream* s, bool wait) {
  for (;;) {
    file_run* run = nullptr;
    {
      std::unique_lock<std::mutex> hold(s->lock);
      if (wait) {
        ++s->idle;
        s->more.wait(hold, [s] { return s->taken < s->closed || s->ended; });
        --s->idle;
      }
      if (s->taken == s->closed) {
        return;
      }
      run = &s->runs[s->taken++];
    }
    file_lines f{run->lines[0].path, {}};
    for (std::size_t i = 0; i < run->lines.size(); ++i) {
      f.wanted.push_back(i);
    }
    read_one(f, &run->lines, {});
    if (s->each) {
      s->each(run);
    }
  }
}

}  // namespace

void line_stream_add(line_stream* s, source_line line) {
  // The open run is the adding thread's alone until it is closed (under
  // the lock): a line of its file needs no lock.
  if (s->open != nullptr && s->open->lines[0].path == line.path) {
    s->open->lines.push_back(std::move(line));
    return;
  }
  std::lock_guard<std::mutex> hold(s->lock);
  if (s->runs.empty()) {
    s->max_threads = stream_threads();
  }
  s->closed = s->runs.size();
  s->runs.emplace_back();
  s->open = &s->runs.back();
  s->open->lines.push_back(std::move(line));
  // A thread for each FILES_PER_THREAD runs waiting, up to stream_threads.
  if (s->closed - s->taken >= (s->threads.size() + 1) * FILES_PER_THREAD &&
      s->threads.size() < s->max_threads) {
    try {
      s->threads.emplace_back(stream_work, s, true);
    } catch (const std::system_error&) {
      // No thread to be had: the runs are read with fewer, or by
      // line_stream_end. (This runs inside a molk child's run, which an
      // exception would leave behind.)
    }
  }
  // An idle thread is woken for a few runs at once, not for each: a wake
  // for each of thousands of files slowed the list's reader, and molk
  // with it.
  if (s->idle > 0 && s->closed - s->taken >= WAKE_RUNS) {
    s->more.notify_one();
  }
}

void line_stream_end(line_stream* s) {
  {
    std::lock_guard<std::mutex> hold(s->lock);
    s->closed = s->runs.size();
    s->open = nullptr;
    s->ended = true;
    s->more.notify_all();
  }
  stream_work(s, false);
  for (std::thread& t : s->threads) {
    t.join();
  }
  s->threads.clear();
}

line_stream::~line_stream() {
  if (!threads.empty()) {
    line_stream_end(this);
  }
}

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
