// lsp/source_lines_test.cc: source lines read file by file: lines past the
// end, a file that is missing, a DOS name whose letter case differs from
// the disk's, many files on several threads, and every line of a file
// whose newlines fall at every place of a block that is passed over whole,
// the lines of a file read in several chunks, and a list read as it comes.
#include "lsp/source_lines.h"

#include <gtest/gtest.h>

#include <mutex>

#include "platform/platform_testutil.h"

namespace {

TEST(ReadSourceLines, LinesOfEachFileOnce) {
  temp_dir dir;
  make_dir(dir.at("src"));
  write_file(dir.at("src/a.c"), "one\r\ntwo\nthree");
  drive_map drives;
  drives.dir[2] = dir.path;
  std::vector<source_line> lines(6);
  lines[0].path = dir.at("src/a.c");
  lines[0].line = 3;
  lines[1].path = dir.at("src/a.c");
  lines[1].line = 1;
  lines[2].path = dir.at("src/a.c");
  lines[2].line = 4;  // past the last line
  lines[3].path = dir.at("missing.c");
  lines[3].line = 1;
  // The plain join of the DOS name is no file; molk's component match
  // finds src/a.c.
  ASSERT_TRUE(dos_host_path(drives, "C:\\SRC\\A.C", &lines[4]));
  EXPECT_EQ(lines[4].path, dir.path + "/SRC/A.C");
  lines[4].line = 2;
  EXPECT_FALSE(dos_host_path(drives, "D:\\X.C", &lines[5]));
  lines[5].path = dir.at("src/a.c");
  lines[5].line = 2;
  std::vector<int> seen(lines.size(), 0);
  read_source_lines(&lines, [&](std::size_t i) { ++seen[i]; });
  const char* want[] = {"three", "one", "", "", "two", "two"};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(lines[i].text, want[i]);
    EXPECT_EQ(seen[i], 1);
  }
  EXPECT_EQ(lines[4].path, dir.at("src/a.c"));
}

TEST(ReadSourceLines, ManyFilesOnSeveralThreads) {
  temp_dir dir;
  std::vector<source_line> lines;
  for (int f = 0; f < 200; ++f) {
    std::string text;
    for (int n = 1; n <= 50; ++n) {
      text += "file " + std::to_string(f) + " line " + std::to_string(n) + "\n";
    }
    std::string path = dir.at("f" + std::to_string(f) + ".c");
    write_file(path, text);
    for (int n : {50, 7, 1}) {
      source_line l;
      l.path = path;
      l.line = n;
      lines.push_back(l);
    }
  }
  read_source_lines(&lines);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string want = "file " + std::to_string(i / 3) + " line " +
                       std::to_string(lines[i].line);
    ASSERT_EQ(lines[i].text, want) << i;
  }
}

TEST(ReadSourceLines, EveryLineWhereverItsNewlineFalls) {
  temp_dir dir;
  std::string path = dir.at("long.c");
  std::string text;
  std::vector<std::string> want;
  for (int n = 0; n < 400; ++n) {
    want.push_back(std::string(static_cast<std::size_t>(n * 7 % 131), 'x') +
                   std::to_string(n));
    text += want.back() + (n % 50 == 49 ? "\n\n" : "\n");
    if (n % 50 == 49) {
      want.push_back("");
    }
  }
  write_file(path, text);
  // Every line, and every third line alone (longer runs passed over).
  for (int step : {1, 3}) {
    std::vector<source_line> lines;
    for (std::size_t n = 0; n < want.size();
         n += static_cast<std::size_t>(step)) {
      source_line l;
      l.path = path;
      l.line = static_cast<int>(n) + 1;
      lines.push_back(l);
    }
    read_source_lines(&lines);
    for (const source_line& l : lines) {
      ASSERT_EQ(l.text, want[static_cast<std::size_t>(l.line - 1)])
          << "step " << step << ", line " << l.line;
    }
  }
}

// A file of several read chunks (128 KiB): lines that span a chunk's end,
// a line longer than a chunk, the last line without a newline, and a line
// past it.
TEST(ReadSourceLines, LinesAcrossTheChunksOfALargeFile) {
  temp_dir dir;
  std::string path = dir.at("large.c");
  std::vector<std::string> want;
  std::string text;
  for (int n = 0; n < 20000; ++n) {
    std::size_t width =
        n == 9000 ? 300 * 1024 : static_cast<std::size_t>(n % 37);
    want.push_back(std::string(width, 'a' + static_cast<char>(n % 26)) +
                   std::to_string(n));
    text += want.back() + (n + 1 < 20000 ? "\n" : "");
  }
  write_file(path, text);
  want.push_back("");  // line 20001 is none
  std::vector<source_line> lines;
  for (std::size_t n = 0; n < want.size(); n += 1 + n % 97) {
    for (std::size_t k :
         {n, std::size_t{8999}, std::size_t{9000}, std::size_t{9001},
          want.size() - 2, want.size() - 1}) {
      source_line l;
      l.path = path;
      l.line = static_cast<int>(k) + 1;
      lines.push_back(l);
    }
  }
  read_source_lines(&lines);
  for (const source_line& l : lines) {
    ASSERT_EQ(l.text, want[static_cast<std::size_t>(l.line - 1)])
        << "line " << l.line;
  }
}

// Runs of lines of one file as they are added: enough files for several
// threads, a file that comes back after others (read again, as a run of
// its own), a file that is missing; `each` sees every run once, its lines
// read.
TEST(LineStream, RunsReadAsTheyCome) {
  temp_dir dir;
  std::vector<std::string> order;  // the file of each line added
  line_stream stream;
  std::mutex m;
  std::size_t runs_seen = 0, lines_seen = 0;
  stream.each = [&](file_run* run) {
    std::lock_guard<std::mutex> hold(m);
    ++runs_seen;
    for (const source_line& l : run->lines) {
      lines_seen += l.text == "line " + std::to_string(l.line) ||
                    (l.text.empty() && l.path == dir.at("missing.c"));
    }
  };
  auto add = [&](const std::string& name, int line) {
    source_line l;
    l.path = dir.at(name);
    l.line = line;
    order.push_back(name);
    line_stream_add(&stream, l);
  };
  for (int f = 0; f < 60; ++f) {
    std::string name = "f" + std::to_string(f) + ".c";
    write_file(dir.at(name), "line 1\nline 2\nline 3\n");
    add(name, 3);
    add(name, 1);
  }
  add("missing.c", 1);
  add("f0.c", 2);
  line_stream_end(&stream);
  ASSERT_EQ(stream.runs.size(), 62u);
  EXPECT_EQ(runs_seen, 62u);
  EXPECT_EQ(lines_seen, order.size());
  std::size_t i = 0;
  for (const file_run& run : stream.runs) {
    for (const source_line& l : run.lines) {
      ASSERT_LT(i, order.size());
      EXPECT_EQ(l.path, dir.at(order[i++]));
      if (l.path != dir.at("missing.c")) {
        EXPECT_EQ(l.text, "line " + std::to_string(l.line));
      }
    }
  }
  EXPECT_EQ(i, order.size());
}

}  // namespace
