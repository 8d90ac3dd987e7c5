// output/out_channel_testutil.cc: the channel and stderr captures of the
// unit tests.
#include "output/out_channel_testutil.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "output/out_channel.h"

channel_capture::channel_capture() : file(tmpfile()) {
  if (file == nullptr) {
    ADD_FAILURE() << "no temp file for the output channel";
    return;
  }
  out_stream = file;
}

channel_capture::~channel_capture() {
  // The channel goes back to stdout first, so out_stream never points to a closed file.
  out_reset();
  if (file != nullptr) {
    fclose(file);
  }
}

std::string channel_capture::text() { return stream_text(file); }

stderr_capture::stderr_capture() : file(tmpfile()), saved(-1) {
  // Text still buffered goes to the old descriptor, not into the capture.
  fflush(stderr);
  if (file == nullptr) {
    ADD_FAILURE() << "no temp file for standard error";
    return;
  }
  saved = dup(STDERR_FILENO);
  if (saved < 0 || dup2(fileno(file), STDERR_FILENO) < 0) {
    ADD_FAILURE() << "standard error not redirected";
  }
}

stderr_capture::~stderr_capture() {
  // Must come before descriptor 2 is put back, or buffered text would escape the capture.
  fflush(stderr);
  if (saved >= 0) {
    dup2(saved, STDERR_FILENO);
    close(saved);
  }
  if (file != nullptr) {
    fclose(file);
  }
}

std::string stderr_capture::text() {
  fflush(stderr);
  return stream_text(file);
}

std::string stream_text(FILE* f) {
  std::string text;
  if (f == nullptr) {
    return text;
  }
  // The flush brings buffered text into the file before it is read; reading to the end leaves the
  // position where later writes continue.
  fflush(f);
  rewind(f);
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) {
    text.append(buf, n);
  }
  return text;
}
