// platform/platform.h: what the tool asks of the operating system: one key
// from the console, one command line for the command processor, the status
// and host name of a source file named by its DOS name (drive letter,
// backslashes), host paths (the current folder, the folders above it, a
// name as shown from where the user stands), and the file locks that keep
// lookups and database builds apart.
#ifndef MOLK_PLATFORM_PLATFORM_H_
#define MOLK_PLATFORM_PLATFORM_H_

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// ---- Time basis (time_posix.cc) ----

// Puts "TZ=`zone`" into the process's environment, replacing any TZ entry,
// and makes the time conversions take it up at once.
void set_time_zone(const char* zone);

// ---- Keys (keys_posix.cc) ----

// What key_read_fd returns at the end of input or on a read error.
constexpr int KEY_END = -1;

// One key from `fd` as a byte value 0..255. A terminal is read in
// non-canonical mode without echo, so no Enter is needed; its settings are
// restored before the call returns, and also when a SIGINT, SIGTERM or
// SIGHUP arrives meanwhile (restored first, then the signal takes its
// course). Anything else gives one byte. KEY_END at end of input or on a
// read error.
int key_read_fd(int fd);
// key_read_fd on standard input.
int key_read();

// ---- Command processor (command_posix.cc, shell_word.cc) ----

// Runs `text` as `/bin/sh -c text` and waits until it ends. The command
// inherits the environment and the standard streams; its exit status is not
// looked at, and a command that cannot be started is not reported. While it
// runs, SIGINT and SIGQUIT go to the command only, as with an interactive
// shell.
void command_run(const char* text);

// `name` as one word of /bin/sh. A name made only of ASCII letters, digits
// and _ - . , / : @ % + = comes back unchanged; any other (the empty name
// too) is wrapped in single quotes, each single quote inside written '\''.
std::string shell_word(const char* name);

// ---- DOS names on the host (drive_map.cc, host_path_posix.cc) ----

// The drive mappings of MOLKDRIVES: `dir[0]` for A up to `dir[25]` for Z;
// an empty text is an unmapped drive.
struct drive_map {
  std::string dir[26];
  // The entries that could not be read, as written, each text once, in
  // the order met.
  std::vector<std::string> unreadable;
};

// Reads "LETTER=DIR;LETTER=DIR...", letter case ignored. An entry without
// '=', with anything but one ASCII letter before it, or with an empty DIR
// maps nothing and is noted in `unreadable`; an empty entry (";;", a ';' at
// the end) is passed over. Of two entries for one letter the first counts.
// Null or empty text maps nothing. Blanks are part of the directory.
drive_map drive_map_parse(const char* text);

// drive_map_parse of the MOLKDRIVES of the environment.
drive_map drive_map_of_environment();

// A DOS name split for the host. `dir` is the mapped directory, taken as
// the user wrote it (empty when the name had no drive); `rest` is the part
// that came from the DOS name, with every backslash turned into a slash,
// whose components are matched against the directory entries.
struct host_name_parts {
  std::string dir;
  std::string rest;
};

// "X:rest" with X mapped: dir is X's directory and rest loses its leading
// separators (rest empty means the directory itself). A leading ':' (an
// empty drive) is dropped. Any other name is all rest. False, with `parts`
// untouched, when the drive letter is not mapped: there is no host file.
bool dos_name_split(const drive_map& drives, const char* dos_name,
                    host_name_parts* parts);

// The host path of the parts. Each component of `rest` is taken as it
// stands when that entry exists, else as the first directory entry in byte
// order that equals it with ASCII letters compared without regard to case.
// From the first component that matches nothing the text is kept as it is.
std::string host_match_components(const host_name_parts& parts);

// The host name of a DOS name under the MOLKDRIVES of the environment.
// False when its drive is not mapped.
bool host_name_of(const char* dos_name, std::string* host);

// ---- Host paths, the current folder and those above it
// (host_folder_posix.cc) ----

// `path` made absolute against the absolute folder `folder` when it is
// relative, in lexical form: no empty or "." component, each ".." taking
// away the component before it (none above the root), no trailing slash
// but for the root "/" itself. Nothing is looked up.
std::string host_path_absolute(const std::string& path,
                               const std::string& folder);

// True when the lexical absolute `path` is `folder` (also lexical and
// absolute) or lies below it; `relative` is then the rest, without a
// leading "./" ("src/main.c"), or "." for `folder` itself.
bool host_path_below(const std::string& path, const std::string& folder,
                     std::string* relative);

// The names of the current folder, in lexical form: first PWD when it is
// absolute and names the same folder as "." (the name the user's shell
// shows), then the name getcwd gives when it differs. Empty when neither
// can be read.
std::vector<std::string> host_current_folders();

// How -H shows the host name `host`: relative to the current folder (under
// either of its names) when it is that folder or lies below it, else
// absolute; lexical in both cases, with a trailing slash of `host` kept.
std::string host_shown_name(const std::string& host);

// `path` as the file system spells it: host_path_absolute against
// `folder`, then each component matched as host_match_components does
// (the exact entry, else the first that equals it without regard to ASCII
// letter case; the rest as written from the first that matches nothing).
std::string host_path_on_disk(const std::string& path,
                              const std::string& folder);

// Whether a folder above the current one may hold a database that is read
// without being named.
enum folder_trust {
  FOLDER_TRUSTED,       // this user owns it and others may not write to it
  FOLDER_OTHERS_WRITE,  // others may write to it (as /tmp)
  FOLDER_OTHER_OWNER,   // another user owns it
};

// A folder above the current one.
struct parent_folder {
  std::string relative;  // its name from the current folder: "../", "../../"
  std::string name;      // its absolute name, for messages
  folder_trust trust;
};

// The folders above the current one, nearest first, up to the root or to
// the last one that lies on the current folder's file system. Empty when
// the current folder cannot be read.
std::vector<parent_folder> parent_folders();

// True when `path` names something that exists.
bool host_file_exists(const char* path);

// True when `a` and `b` both exist and are one file (the same device and
// file number), as two names through a symbolic link are.
bool host_same_file(const std::string& a, const std::string& b);

// Status of a file.
struct file_status {
  uint64_t size;  // bytes
  int64_t mtime;  // modification time, seconds since 1970-01-01 00:00 GMT
};

// The status of the file that a DOS name names on the host. False when the
// drive is not mapped or the file cannot be statted; `st` is then untouched.
bool file_status_of(const char* dos_name, file_status* st);

// ---- Locks on database files (file_lock_posix.cc) ----
//
// Advisory whole-file locks, as the local file systems of the host keep them:
// a lock belongs to the open file and goes with the process that holds it,
// however that process ends. A lookup holds a shared lock on the FS table
// while it opens the four tables; molkdb holds exclusive locks on the old
// and the new FS table while it renames, and one on the database's folder
// for its whole run.

// How an attempt at a lock came out.
enum class lock_result {
  HELD,      // the lock is held
  MOVED,     // the path names another file (or none) now; nothing is held
  BUSY,      // another process held it for longer than the wait; nothing
             // is held (but a folder stays open, for folder_lock_wait)
  UNLOCKED,  // no such file or folder, or the file system keeps no such
             // locks; nothing is held
};

// Takes a shared lock on the file open as `f`, waiting at most `wait_ms`
// milliseconds while another process holds it exclusively; then MOVED
// unless `path` still names that file.
lock_result file_lock_shared(FILE* f, const char* path, int wait_ms);
// Drops the lock that the open file `f` holds, if any.
void file_unlock(FILE* f);
// True when `path` names a directory entry of any kind.
bool path_exists(const char* path);

// An exclusive lock of molkdb; `fd` is -1 while none is held.
struct exclusive_lock {
  int fd = -1;
};

// Opens the file `path` names and takes an exclusive lock on it, waiting
// at most `wait_ms` milliseconds for the shared locks of lookups to go;
// when the name has been moved to another file meanwhile, that file is
// taken instead. HELD, BUSY or UNLOCKED.
lock_result file_lock_exclusive(const char* path, int wait_ms,
                                exclusive_lock* lock);

// Tries an exclusive lock on the folder `dir` without waiting: HELD, BUSY
// (another process holds it; the folder stays open in `lock`) or UNLOCKED.
lock_result folder_lock_try(const char* dir, exclusive_lock* lock);
// Waits as long as it takes for the lock of a folder that folder_lock_try
// found BUSY. False, with nothing held, when the wait fails.
bool folder_lock_wait(exclusive_lock* lock);

// Drops the lock and closes its file; nothing when none is held.
void lock_release(exclusive_lock* lock);

#endif  // MOLK_PLATFORM_PLATFORM_H_
