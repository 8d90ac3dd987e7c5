// builder/writing/db_write.cc: the claim on the database's folder, temporary
// files (the tables and the build state), the signal handler that removes them
// (and the parts of a set being written) on an interrupt, the journal and
// the renames under the FS locks, and the finishing of a replacement that a
// killed run left halfway.
#include "builder/writing/db_write.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iterator>

#include "builder/jobs.h"
#include "builder/sources/dos_names.h"
#include "xref/call_marks.h"
#include "xref/db_set.h"
#include "xref/drive_record.h"
#include "xref/index_image.h"
#include "xref/side_index.h"
#include "xref/spellings.h"

namespace molkdb {

namespace {

constexpr int TABLE_COUNT = 4;
// The four tables, the build state, the drive record, the spellings table,
// the call marks table and the index, in database_file_names.
constexpr int FILE_COUNT = TABLE_COUNT + 5;
constexpr int FS_INDEX = 0;
constexpr int STATE_INDEX = TABLE_COUNT;
constexpr int DRIVES_INDEX = TABLE_COUNT + 1;
constexpr int SPELLINGS_INDEX = TABLE_COUNT + 2;
constexpr int CALLS_INDEX = TABLE_COUNT + 3;
constexpr int IX_INDEX = TABLE_COUNT + 4;
// FS last: the order of the renames.
constexpr int RENAME_ORDER[FILE_COUNT] = {
    1,           2,        3,       STATE_INDEX, DRIVES_INDEX, SPELLINGS_INDEX,
    CALLS_INDEX, IX_INDEX, FS_INDEX};
constexpr const char* RENAME_STEPS[FILE_COUNT] = {
    "renamed-fd", "renamed-fe", "renamed-ff", "renamed-st", "renamed-dr",
    "renamed-fn", "renamed-fc", "renamed-ix", "renamed-fs"};
// The files and the journal.
constexpr int TEMP_COUNT = FILE_COUNT + 1;
constexpr const char* STATE_SUFFIX = "ST.DAT";
constexpr const char* STATE_DEFAULT_NAME = "QARST.DAT";
constexpr size_t TEMP_NAME_SIZE = 512;
constexpr const char* TEMP_MARK = ".tmp";
// The most a journal holds: its one line, TEMP_MARK, a process id, LF.
constexpr size_t JOURNAL_MAX = 32;
constexpr int CAUGHT_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// Held back, not caught, while the tables are renamed, so that a job
// stopped from the terminal does not stop holding the FS lock.
constexpr int STOP_SIGNALS[] = {SIGTSTP, SIGTTIN, SIGTTOU};
// How long the renames wait for lookups to let go of the old FS; each
// holds it for microseconds.
constexpr int LOOKUP_WAIT_MS = 10000;

// The temporary files that exist; read by the signal handler.
char temp_names[TEMP_COUNT][TEMP_NAME_SIZE];
volatile sig_atomic_t temp_count = 0;
// A folder of parts being written, and its temporary set file, that the
// signal handler removes too: empty when there is none.
char partial_folder[TEMP_NAME_SIZE];
char partial_file[TEMP_NAME_SIZE];
volatile sig_atomic_t partial_count = 0;  // 0, 1 (the folder) or 2 (both)
// Folders below a partial folder: part n's, and any a later layout adds.
constexpr int PARTIAL_DEPTH = 4;
// Passes over a partial folder before the handler gives up: a job that is
// still writing may add an entry behind a pass.
constexpr int PARTIAL_PASSES = 100;

#ifdef MOLKDB_STEP_HOOK
// Test builds only: MOLKDB_STEP_HOOK=STEP:kill (or STEP:stop) makes the
// run send itself SIGKILL (or SIGSTOP) at STEP, so that a test can reach
// every moment of a replacement.
void at_step(const char* step) {
  const char* hook = getenv("MOLKDB_STEP_HOOK");
  size_t n = strlen(step);
  if (hook != nullptr && strncmp(hook, step, n) == 0 && hook[n] == ':') {
    raise(strcmp(hook + n + 1, "stop") == 0 ? SIGSTOP : SIGKILL);
  }
}
#else
void at_step(const char*) {}
#endif

// Removes the entry `name` of the folder open as `parent`, and when it is a
// folder everything in it down to `depth` folders below, with calls that a
// signal handler may make. True when it is gone.
bool remove_tree_at(int parent, const char* name, int depth) {
  if (unlinkat(parent, name, 0) == 0 || errno == ENOENT) {
    return true;
  }
  int fd = depth > 0 ? openat(parent, name,
                              O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                     : -1;
  if (fd < 0) {
    return errno == ENOENT;
  }
  alignas(8) char entries[2048];
  for (ssize_t n; (n = getdents64(fd, entries, sizeof entries)) > 0;) {
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const dirent64*>(entries + at);
      at += e->d_reclen;
      if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) {
        remove_tree_at(fd, e->d_name, depth - 1);
      }
    }
  }
  close(fd);
  return unlinkat(parent, name, AT_REMOVEDIR) == 0 || errno == ENOENT;
}

void remove_partial() {
  if (partial_count > 1) {
    unlink(partial_file);
  }
  for (int pass = 0; partial_count > 0 && pass < PARTIAL_PASSES; ++pass) {
    if (remove_tree_at(AT_FDCWD, partial_folder, PARTIAL_DEPTH)) {
      break;
    }
  }
}

void remove_temps_and_die(int sig) {
  for (int i = 0; i < temp_count; ++i) {
    unlink(temp_names[i]);
  }
  remove_partial();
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
      sigemptyset(&sa.sa_mask);  // one handler at a time on a thread
      for (int s : CAUGHT_SIGNALS) {
        sigaddset(&sa.sa_mask, s);
      }
      sigaction(CAUGHT_SIGNALS[i], &sa, nullptr);
    }
  }
}

void hold_signals(bool hold, sigset_t* old) {
  sigset_t set;
  sigemptyset(&set);
  for (int s : CAUGHT_SIGNALS) {
    sigaddset(&set, s);
  }
  for (int s : STOP_SIGNALS) {
    sigaddset(&set, s);
  }
  sigprocmask(hold ? SIG_BLOCK : SIG_SETMASK, hold ? &set : old,
              hold ? old : nullptr);
}

// "WHAT NAME: " and the text of errno.
std::string failure(const std::string& what, const std::string& name) {
  const char* why = strerror(errno);
  return what + " " + name + ": " + why;
}

// Creates the file `name` (or empties it): its descriptor, or -1 with
// `error` set. A FIFO or a device of that name is refused without waiting
// for it.
int create_file(const char* name, std::string* error) {
  int fd =
      open(name, O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
  int flags = fd < 0 ? -1 : fcntl(fd, F_GETFL);
  if (fd >= 0 && !file_is_regular(fd)) {
    close(fd);
    fd = -1;
    errno = EINVAL;
  } else if (fd >= 0 &&
             (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)) {
    int err = errno;
    close(fd);
    fd = -1;
    errno = err;
  }
  if (fd < 0) {
    *error = failure("cannot write", name);
  }
  return fd;
}

// Writes `bytes` to the new file `fd`; on failure closes it.
bool write_bytes(int fd, const char* name, const std::string& bytes,
                 std::string* error) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      *error = failure("cannot write", name);
      close(fd);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// Forces the written file `fd` to the disk and closes it.
bool sync_and_close(int fd, const char* name, std::string* error) {
  if (fsync(fd) != 0 || close(fd) != 0) {
    *error = failure("cannot write", name);
    return false;
  }
  return true;
}

// Writes `bytes` to the new file `fd`, gives it the modification time
// `mtime` unless that is negative, forces it to the disk and closes it.
bool write_whole(int fd, const char* name, const std::string& bytes,
                 std::string* error, int64_t mtime = -1) {
  if (!write_bytes(fd, name, bytes, error)) {
    return false;
  }
  const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(mtime), 0}};
  if (mtime >= 0 && futimens(fd, times) != 0) {
    *error = failure("cannot write", name);
    close(fd);
    return false;
  }
  return sync_and_close(fd, name, error);
}

// Gives the open file `fd` the modification time of `plan`. A file system
// that cannot keep it leaves the table to be read and checked by the next
// update, which is all the time is for: it is no failure.
void stamp_open(int fd, const write_plan& plan) {
  timespec times[2] = {{0, UTIME_OMIT}, plan.mtime};
  futimens(fd, times);
}

// Gives the file `name` in place the modification time of `plan`, as
// stamp_open does.
void stamp_file(const std::string& name, const write_plan& plan) {
  timespec times[2] = {{0, UTIME_OMIT}, plan.mtime};
  utimensat(AT_FDCWD, name.c_str(), times, 0);
}

bool rename_into(const std::string& from, const std::string& to,
                 std::string* error) {
  if (rename(from.c_str(), to.c_str()) == 0) {
    return true;
  }
  const char* why = strerror(errno);
  *error = "cannot rename " + from + " to " + to + ": " + why;
  return false;
}

std::string journal_name(const std::vector<std::string>& names) {
  return names[FS_INDEX] + DB_JOURNAL_SUFFIX;
}

// Writes the temporary files of the database files in `slots` (of
// database_file_names), from `images` (one per file, by its place there),
// side by side, then the journal that names their suffix; then forces them
// all to the disk at once, so that the waits overlap in one round. Each file
// is made on this thread before any is written, so that the signal handler,
// on whichever thread it runs, removes every file there is.
bool write_temps(const std::vector<std::string>& names,
                 const std::vector<const std::string*>& images,
                 const std::vector<size_t>& slots, const std::string& suffix,
                 const write_plan& plan, std::string* error) {
  size_t count = slots.size();
  auto kept = [&](size_t i) {
    return slots[i] < plan.in_place.size() && plan.in_place[slots[i]];
  };
  std::vector<std::string> files;
  for (size_t slot : slots) {
    files.push_back(names[slot]);
  }
  files.push_back(journal_name(names));
  std::vector<int> fds;
  bool ok = true;
  for (size_t i = 0; i < files.size() && ok; ++i) {
    std::string temp = files[i] + suffix;
    if (temp.size() >= TEMP_NAME_SIZE) {
      *error = "database file name too long: " + files[i];
      ok = false;
      break;
    }
    strcpy(temp_names[i], temp.c_str());
    temp_count = static_cast<sig_atomic_t>(i + 1);
    if (i < count && kept(i)) {
      fds.push_back(-1);  // the file in place, stamped below
    } else if (i < count) {
      fds.push_back(create_file(temp_names[i], error));
      ok = fds.back() >= 0;
    }
  }
  if (!ok) {
    for (int fd : fds) {
      if (fd >= 0) {
        close(fd);
      }
    }
    return false;
  }
  // Written, then synced, each on a thread of its own; a file that fails
  // is closed at once, the others at the end.
  std::vector<std::string> errors(count + 1);
  std::vector<char> written(count, 0);
  run_shared(
      static_cast<unsigned>(count), count,
      [&](size_t i, unsigned) {
        if (kept(i)) {
          if (plan.stamped) {
            stamp_file(files[i], plan);
          }
          written[i] = 1;
          return;
        }
        written[i] =
            write_bytes(fds[i], temp_names[i], *images[slots[i]], &errors[i]);
        if (written[i] && plan.stamped) {
          stamp_open(fds[i], plan);
        }
      },
      [] {});
  size_t failed = count;
  for (size_t i = 0; i < count; ++i) {
    if (!written[i] && failed == count) {
      failed = i;
    }
  }
  if (failed == count) {
    at_step("tables-written");
    int journal = create_file(temp_names[count], error);
    if (journal < 0 ||
        !write_bytes(journal, temp_names[count], suffix + "\n", error)) {
      failed = count + 1;  // all of the tables' files still open
    } else {
      fds.push_back(journal);
      written.push_back(1);
    }
  }
  std::vector<char> synced(fds.size(), 0);
  run_shared(
      static_cast<unsigned>(fds.size()), fds.size(),
      [&](size_t i, unsigned) {
        if (!written[i] || fds[i] < 0) {
          synced[i] = 1;
          return;  // closed when its write failed, or kept in place
        }
        synced[i] = failed != count
                        ? static_cast<char>(close(fds[i]) == 0)
                        : sync_and_close(fds[i], temp_names[i], &errors[i]);
      },
      [] {});
  if (failed < count) {
    *error = errors[failed];
    return false;
  }
  if (failed > count) {
    return false;  // `error` names the journal
  }
  for (size_t i = 0; i < fds.size(); ++i) {
    if (!synced[i]) {
      *error = errors[i];
      return false;
    }
  }
  return true;
}

// Locks the old FS and the new one, so that no lookup opens tables while
// they are renamed (without `new_lock`, the old one alone). False when
// another program keeps the old one locked for too long.
bool lock_both(const std::string& fs, const std::string& new_fs,
               exclusive_lock* old_lock, exclusive_lock* new_lock,
               std::string* error) {
  if (file_lock_exclusive(fs.c_str(), LOOKUP_WAIT_MS, old_lock) ==
          lock_result::BUSY ||
      (new_lock != nullptr &&
       file_lock_exclusive(new_fs.c_str(), LOOKUP_WAIT_MS, new_lock) ==
           lock_result::BUSY)) {
    *error = "cannot replace the database: " + fs +
             " stayed locked by another program for " +
             std::to_string(LOOKUP_WAIT_MS / 1000) + " s";
    return false;
  }
  return true;
}

// Puts the journal in place, renames the files in `slots` that were
// written (not those that `plan` kept in place), removes the journal. A
// failure before the first table leaves the old database; one after it
// leaves the journal and the remaining temporary files (`keep` set).
bool rename_all(const std::vector<std::string>& names,
                const std::vector<size_t>& slots, const std::string& suffix,
                const write_plan& plan, bool* keep, std::string* error) {
  std::string journal = journal_name(names);
  if (!rename_into(journal + suffix, journal, error)) {
    return false;
  }
  at_step("journal");
  bool renamed = false;
  for (int k = 0; k < FILE_COUNT; ++k) {
    size_t i = static_cast<size_t>(RENAME_ORDER[k]);
    if (std::find(slots.begin(), slots.end(), i) == slots.end() ||
        (i < plan.in_place.size() && plan.in_place[i])) {
      continue;
    }
    const std::string& name = names[i];
    if (!rename_into(name + suffix, name, error)) {
      if (!renamed) {
        unlink(journal.c_str());
      } else {
        *keep = true;
        *error +=
            "; the database is half replaced until the next molkdb "
            "run on it finishes the replacement";
      }
      return false;
    }
    renamed = true;
    at_step(RENAME_STEPS[k]);
  }
  if (unlink(journal.c_str()) != 0) {
    *keep = true;
    *error = failure("cannot remove", journal);
    return false;
  }
  at_step("replaced");
  return true;
}

// Renames under the locks, with the stopping signals held back meanwhile.
// Afterwards only the temporary files that are still to be removed are
// left for the signal handler.
bool replace_tables(const std::vector<std::string>& names,
                    const std::vector<size_t>& slots, const std::string& suffix,
                    const write_plan& plan, std::string* error) {
  exclusive_lock old_fs, new_fs;
  // An FS kept in place is the old one and the new one.
  bool fs_kept = !plan.in_place.empty() && plan.in_place[FS_INDEX];
  bool ok =
      lock_both(names[FS_INDEX], names[FS_INDEX] + (fs_kept ? "" : suffix),
                &old_fs, fs_kept ? nullptr : &new_fs, error);
  if (ok) {
    sigset_t old;
    hold_signals(true, &old);
    at_step("locked");
    bool keep = false;
    ok = rename_all(names, slots, suffix, plan, &keep, error);
    if (ok || keep) {
      temp_count = 0;
    }
    hold_signals(false, &old);
  }
  lock_release(&new_fs);
  lock_release(&old_fs);
  return ok;
}

// The suffix that the journal names, or "" when it holds no such line (or
// is no regular file, or longer than such a line can be).
std::string journal_suffix(const std::string& journal) {
  char text[JOURNAL_MAX + 1];
  int fd = file_open_regular(journal.c_str());
  int64_t got = fd < 0 ? -1 : file_read_at(fd, text, sizeof text, 0);
  if (fd >= 0) {
    close(fd);
  }
  const void* end =
      got > 0 ? memchr(text, '\n', static_cast<size_t>(got)) : nullptr;
  std::string line =
      end != nullptr
          ? std::string(
                text, static_cast<size_t>(static_cast<const char*>(end) - text))
          : "";
  if (line.rfind(TEMP_MARK, 0) != 0 || line.size() == strlen(TEMP_MARK) ||
      line.find_first_not_of("0123456789", strlen(TEMP_MARK)) !=
          std::string::npos) {
    return "";
  }
  return line;
}

// Renames the temporary tables (and build state and drive record) that a
// killed run left
// behind its journal, then removes the journal. Done under the FS lock, so that
// a replacement that is still under way is waited for rather than finished
// twice.
bool finish_replacement(const std::vector<std::string>& names,
                        std::string* error) {
  std::string journal = journal_name(names);
  exclusive_lock fs;
  if (file_lock_exclusive(names[FS_INDEX].c_str(), LOOKUP_WAIT_MS, &fs) ==
      lock_result::BUSY) {
    *error =
        "cannot finish the replacement of the database: " + names[FS_INDEX] +
        " stayed locked";
    return false;
  }
  bool ok = true;
  if (path_exists(journal.c_str())) {
    std::string suffix = journal_suffix(journal);
    ok = !suffix.empty();
    if (!ok) {
      *error = "cannot read " + journal +
               ", the journal of a replacement that was stopped halfway";
    }
    for (int k = 0; k < FILE_COUNT && ok; ++k) {
      const std::string& name = names[static_cast<size_t>(RENAME_ORDER[k])];
      if (path_exists((name + suffix).c_str())) {
        ok = rename_into(name + suffix, name, error);
        at_step("finishing");
      }
    }
    if (ok && unlink(journal.c_str()) != 0) {
      *error = failure("cannot remove", journal);
      ok = false;
    }
    if (ok) {
      fprintf(stderr,
              "molkdb: finished replacing the database %s, which an earlier "
              "run had left halfway\n",
              names[FS_INDEX].c_str());
    }
  }
  lock_release(&fs);
  return ok;
}

// True for NAME.tmpDIGITS, the temporary name of `name`.
bool is_temp_of(const std::string& entry, const std::string& name) {
  std::string mark = name + TEMP_MARK;
  return entry.size() > mark.size() &&
         entry.compare(0, mark.size(), mark) == 0 &&
         entry.find_first_not_of("0123456789", mark.size()) ==
             std::string::npos;
}

// Removes the temporary files of the tables, the build state and the
// journal that runs killed before their renames left; the caller holds the
// folder, so no other run is writing them.
void remove_left_temps(const std::vector<std::string>& names) {
  std::vector<std::string> files;
  for (const std::string& n : names) {
    files.push_back(std::filesystem::path(n).filename().string());
  }
  files.push_back(files[FS_INDEX] + DB_JOURNAL_SUFFIX);
  std::error_code ec;
  std::filesystem::directory_iterator it(folder_of(names[FS_INDEX]), ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    std::string entry = it->path().filename().string();
    for (const std::string& f : files) {
      if (is_temp_of(entry, f)) {
        std::filesystem::remove(it->path(), ec);
        ec.clear();
      }
    }
  }
}

}  // namespace

std::vector<std::string> database_file_names(const std::string& base) {
  return {table_file_name(base, FS_DEFAULT_NAME, FS_SUFFIX),
          table_file_name(base, FD_DEFAULT_NAME, FD_SUFFIX),
          table_file_name(base, FE_DEFAULT_NAME, FE_SUFFIX),
          table_file_name(base, FF_DEFAULT_NAME, FF_SUFFIX),
          table_file_name(base, STATE_DEFAULT_NAME, STATE_SUFFIX),
          table_file_name(base, DR_DEFAULT_NAME, DR_SUFFIX),
          table_file_name(base, FN_DEFAULT_NAME, FN_SUFFIX),
          table_file_name(base, FC_DEFAULT_NAME, FC_SUFFIX),
          table_file_name(base, IX_DEFAULT_NAME, IX_SUFFIX)};
}

bool claim_database(const std::string& base, database_claim* claim,
                    std::string* error) {
  std::vector<std::string> names = database_file_names(base);
  std::string folder = folder_of(names[FS_INDEX]);
  lock_result r = folder_lock_try(folder.c_str(), &claim->folder);
  if (r == lock_result::BUSY) {
    fprintf(stderr, "molkdb: waiting for the molkdb run that writes into %s\n",
            folder.c_str());
    r = folder_lock_wait(&claim->folder) ? lock_result::HELD
                                         : lock_result::UNLOCKED;
  }
  if (!finish_replacement(names, error)) {
    return false;
  }
  if (r == lock_result::HELD) {
    remove_left_temps(names);
  }
  at_step("claimed");
  return true;
}

void reach_step(const char* step) { at_step(step); }

std::string folder_of(const std::string& file) {
  std::string dir = std::filesystem::path(file).parent_path().string();
  return dir.empty() ? "." : dir;
}

std::string temp_suffix() { return TEMP_MARK + std::to_string(getpid()); }

bool is_temp_name(const std::string& entry, const std::string& name) {
  return is_temp_of(entry, name);
}

bool write_new_file(const std::string& name, const std::string& bytes,
                    std::string* error, int64_t mtime) {
  int fd = create_file(name.c_str(), error);
  return fd >= 0 && write_whole(fd, name.c_str(), bytes, error, mtime);
}

bool remove_on_stop(const std::string& folder, const std::string& file) {
  if (folder.size() >= TEMP_NAME_SIZE || file.size() >= TEMP_NAME_SIZE) {
    return false;
  }
  sigset_t old;
  hold_signals(true, &old);
  if (partial_count == 0) {
    catch_signals(true);
  }
  strcpy(partial_folder, folder.c_str());
  strcpy(partial_file, file.c_str());
  partial_count = file.empty() ? 1 : 2;
  hold_signals(false, &old);
  return true;
}

bool rename_partial(const std::string& from, const std::string& to) {
  sigset_t old;
  hold_signals(true, &old);
  bool ok = rename(from.c_str(), to.c_str()) == 0;
  int err = errno;
  if (ok && partial_count > 0) {
    partial_count = 0;
    catch_signals(false);
  }
  hold_signals(false, &old);
  errno = err;
  return ok;
}

void forget_partial(bool remove) {
  sigset_t old;
  hold_signals(true, &old);
  if (partial_count > 0) {
    if (remove) {
      remove_partial();
    }
    partial_count = 0;
    catch_signals(false);
  }
  hold_signals(false, &old);
}

bool write_database(const std::string& base, std::vector<std::string> images,
                    std::string* error, const write_plan& plan) {
  std::vector<std::string> names = database_file_names(base);
  std::string suffix = temp_suffix();
  size_t count = std::min<size_t>(images.size(), IX_INDEX);
  bool index_made = images.size() > IX_INDEX && plan.stamped;
  std::string index = index_made ? std::move(images[IX_INDEX]) : "";
  // The images are written from where they are: a copy of them all (tens
  // of megabytes on a large tree) would cost its time and memory.
  const std::string none;
  std::vector<const std::string*> all(FILE_COUNT, &none);
  std::vector<size_t> slots;
  for (size_t i = 0; i < count; ++i) {
    all[i] = &images[i];
    slots.push_back(i);
  }
  // Every file bears one time; the index, of these tables with this time,
  // goes in with them.
  write_plan stamped = plan;
  if (!stamped.stamped) {
    stamped.stamped = true;
    stamped.mtime = {time(nullptr), 0};
  }
  if (count >= TABLE_COUNT) {
    if (!index_made) {
      index =
          index_image(images[0], images[1], images[2], images[3],
                      static_cast<int64_t>(stamped.mtime.tv_sec), &plan.last);
    }
    all[IX_INDEX] = &index;
    if (!index.empty()) {
      slots.push_back(IX_INDEX);
    }
  }
  catch_signals(true);
  bool ok = write_temps(names, all, slots, suffix, stamped, error);
  if (ok) {
    at_step("written");
    ok = replace_tables(names, slots, suffix, stamped, error);
  }
  sigset_t old;
  hold_signals(true, &old);
  remove_temps();
  hold_signals(false, &old);
  catch_signals(false);
  return ok;
}

}  // namespace molkdb
