// lsp/source_lines.h: the text of many source lines at once, for the long
// lists (the references of a much used name) that molk prints without
// their text: their files are read on a few threads, each file once.
#ifndef MOLK_LSP_SOURCE_LINES_H_
#define MOLK_LSP_SOURCE_LINES_H_

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"

struct source_line {
  std::string path;  // the host path of the file
  // The DOS name's parts on its drive (dos_name_split), when `path` is
  // their plain join: a file that cannot be read under it is looked for
  // as molk looks for it (host_match_components), and `path` becomes
  // that name. One line of each file needs them.
  host_name_parts parts;
  int line = 0;      // from 1
  std::string text;  // filled: the line without its line end; empty when
                     // the file cannot be read or has no such line
};

// Fills the text of each line, reading every file once (at most 64 MiB of
// it, and no further than its last line wanted), the files shared among up
// to 8 threads.
// `each`, when given, is called with the index of each line once its text
// is in (or known to be missing), on the thread that read its file: the
// answer built from a line is then built on several threads too.
void read_source_lines(std::vector<source_line>* lines,
                       const std::function<void(std::size_t)>& each = {});

// The lines of a list that is still coming (molk still printing it), read
// while it comes: each run of lines of one file is read on one of up to 8
// threads (one fewer than the processors the process may run on) once
// the next file's line is added. A file that comes back later
// in the list is read once for each of its runs.
struct file_run {
  std::vector<source_line> lines;
  // What the stream's `each` made of the lines, for the caller.
  std::string made;
  std::vector<uint64_t> marks;
};
struct line_stream {
  // Called with each run once its lines are read, on the thread that read
  // them (may be empty); it may take the lines.
  std::function<void(file_run*)> each;
  std::deque<file_run> runs;    // in the list's order; the last one open
  file_run* open = nullptr;     // that one
  std::size_t closed = 0;       // runs [0, closed) have all their lines
  std::size_t taken = 0;        // runs [0, taken) are read or being read
  std::size_t idle = 0;         // threads waiting for a run
  std::size_t max_threads = 0;  // readers at most, set by the first line
  bool ended = false;
  std::mutex lock;
  std::condition_variable more;
  std::vector<std::thread> threads;
  ~line_stream();  // ends it, if line_stream_end did not
};

// Adds the list's next line.
void line_stream_add(line_stream* s, source_line line);

// Waits for the reads (the last run is read on the calling thread, with
// the others): the runs then hold every line added, in order, texts filled
// as read_source_lines fills them.
void line_stream_end(line_stream* s);

// A DOS name's host path as molk gives it, first tried as the plain join
// of its drive's folder and the rest (which is molk's answer whenever that
// file exists); false when its drive is not mapped.
bool dos_host_path(const drive_map& drives, const std::string& dos,
                   source_line* line);

#endif  // MOLK_LSP_SOURCE_LINES_H_
