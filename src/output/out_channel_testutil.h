// output/out_channel_testutil.h: test support for code that prints: the
// output channel, or the process's standard error, sent to a temp file for
// as long as a guard lives, and read back as text. Built only into the test
// binaries.
#ifndef MOLK_OUTPUT_OUT_CHANNEL_TESTUTIL_H_
#define MOLK_OUTPUT_OUT_CHANNEL_TESTUTIL_H_

#include <cstdio>
#include <string>

// Sends the output channel to a temp file while alive. When it goes, the
// channel is as a fresh process has it (out_reset: stdout, no -o file, the
// disk-full guard off) and the temp file is closed.
struct channel_capture {
  FILE* file;
  channel_capture();
  ~channel_capture();
  channel_capture(const channel_capture&) = delete;
  channel_capture& operator=(const channel_capture&) = delete;
  // Everything written to the channel so far.
  std::string text();
};

// Sends file descriptor 2 (what stderr writes to) into a temp file while
// alive, and puts the old descriptor back when it goes. Guards nest.
struct stderr_capture {
  FILE* file;
  int saved;
  stderr_capture();
  ~stderr_capture();
  stderr_capture(const stderr_capture&) = delete;
  stderr_capture& operator=(const stderr_capture&) = delete;
  // Everything written to standard error so far.
  std::string text();
};

// The whole content of `f` from its start, after flushing it; empty for a
// null stream. Leaves the position at the end.
std::string stream_text(FILE* f);

#endif  // MOLK_OUTPUT_OUT_CHANNEL_TESTUTIL_H_
