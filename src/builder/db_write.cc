// builder/db_write.cc: temporary files, the signal handler that removes them
// on an interrupt, and the renames.
#include "builder/db_write.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>

#include "builder/dos_names.h"
#include "table/db_set.h"

namespace molkdb {

namespace {

// Writes each image to a temporary file beside its target, then renames them all with the caught
// signals blocked. The names of the temporary files are kept in a fixed array with a count, shared
// by the writing code, the cleanup and the signal handler. write_database sets the order: handlers
// in, files written, signals held, renames, cleanup, signals released, old handlers back.
constexpr int FILE_COUNT_MAX = 5;  // the four tables and the build state
constexpr size_t TEMP_NAME_SIZE = 512;
constexpr int CAUGHT_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr const char* STATE_SUFFIX = "ST.DAT";
constexpr const char* STATE_DEFAULT_NAME = "QARST.DAT";

// The temporary files that exist; read by the signal handler.
char temp_names[FILE_COUNT_MAX][TEMP_NAME_SIZE];
// Entries below the count are complete names. The type lets the handler read the count in one
// piece, whenever it interrupts.
volatile sig_atomic_t temp_count = 0;

// Keeps to calls that are allowed in a signal handler. Raising the signal again under its default
// action ends the process by that signal, so the parent sees the true cause.
void remove_temps_and_die(int sig) {
  for (int i = 0; i < temp_count; ++i) {
    unlink(temp_names[i]);
  }
  signal(sig, SIG_DFL);
  raise(sig);
}

void remove_temps() {
  for (int i = 0; i < temp_count; ++i) {
    unlink(temp_names[i]);
  }
  temp_count = 0;
}

// Catches the signals that stop a run, except those that the run was told to
// ignore (a background job ignores SIGINT); `on` false restores them.
void catch_signals(bool on) {
  // Filled by the call with `on` true and read by the one with false, so the calls must come in
  // pairs, in that order.
  static struct sigaction saved[std::size(CAUGHT_SIGNALS)];
  for (size_t i = 0; i < std::size(CAUGHT_SIGNALS); ++i) {
    if (!on) {
      sigaction(CAUGHT_SIGNALS[i], &saved[i], nullptr);
      continue;
    }
    sigaction(CAUGHT_SIGNALS[i], nullptr, &saved[i]);
    if (saved[i].sa_handler != SIG_IGN) {
      struct sigaction sa = {};
      sa.sa_handler = remove_temps_and_die;
      sigaction(CAUGHT_SIGNALS[i], &sa, nullptr);
    }
  }
}

// `old` is filled when holding and read when releasing; putting back the whole mask keeps blocked
// what the caller had blocked.
void hold_signals(bool hold, sigset_t* old) {
  sigset_t set;
  sigemptyset(&set);
  for (int s : CAUGHT_SIGNALS) {
    sigaddset(&set, s);
  }
  sigprocmask(hold ? SIG_BLOCK : SIG_SETMASK, hold ? &set : old,
              hold ? old : nullptr);
}

bool write_whole(const char* name, const std::string& bytes,
                 std::string* error) {
  int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) {
    *error = std::string("cannot write ") + name + ": " + strerror(errno);
    return false;
  }
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    // A write may take only part of the bytes, hence the loop; 0 counts as failure, or the loop
    // might never end.
    if (n <= 0) {
      *error = std::string("cannot write ") + name + ": " + strerror(errno);
      close(fd);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  // The bytes must be on disk before the rename, or a crash could leave the final name on an
  // incomplete file.
  if (fsync(fd) != 0 || close(fd) != 0) {
    *error = std::string("cannot write ") + name + ": " + strerror(errno);
    return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> database_file_names(const std::string& base) {
  // The order must match that of the images, which are paired with these names by index.
  return {table_file_name(base, FS_DEFAULT_NAME, FS_SUFFIX),
          table_file_name(base, FD_DEFAULT_NAME, FD_SUFFIX),
          table_file_name(base, FE_DEFAULT_NAME, FE_SUFFIX),
          table_file_name(base, FF_DEFAULT_NAME, FF_SUFFIX),
          table_file_name(base, STATE_DEFAULT_NAME, STATE_SUFFIX)};
}

bool write_database(const std::string& base,
                    const std::vector<std::string>& images,
                    std::string* error) {
  std::vector<std::string> names = database_file_names(base);
  std::string suffix = ".tmp" + std::to_string(getpid());
  int count = static_cast<int>(std::min<size_t>(images.size(), FILE_COUNT_MAX));
  catch_signals(true);
  bool ok = true;
  for (int i = 0; i < count && ok; ++i) {
    std::string temp = names[i] + suffix;
    // 511 characters is the longest name that fits, as strcpy adds a terminating zero.
    if (temp.size() >= TEMP_NAME_SIZE) {
      *error = "database file name too long: " + names[i];
      ok = false;
      break;
    }
    strcpy(temp_names[i], temp.c_str());
    // Raised after the name is copied and before the file is created, so an interrupt at any point
    // of the write finds a valid name to remove.
    temp_count = i + 1;
    ok = write_whole(temp_names[i], images[i], error);
  }
  sigset_t old;
  hold_signals(true, &old);
  for (int i = 0; i < count && ok; ++i) {
    if (rename(temp_names[i], names[i].c_str()) != 0) {
      *error = "cannot rename " + std::string(temp_names[i]) + " to " +
               names[i] + ": " + strerror(errno);
      ok = false;
    }
  }
  if (ok) {
    // After the renames the temporary names are gone, so the cleanup has nothing to do.
    temp_count = 0;
  }
  remove_temps();
  // A signal that came during the renames is delivered here, while the handler is still in place
  // and the count is 0: it ends the run and removes nothing.
  hold_signals(false, &old);
  catch_signals(false);
  return ok;
}

}  // namespace molkdb
