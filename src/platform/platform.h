// platform/platform.h: what the tool asks of the operating system: one key
// from the console, one command line for the command processor, the status
// and host name of a source file named by its DOS name (drive letter,
// backslashes), host paths (the current folder, the folders above it, a
// name as shown from where the user stands), the file locks that keep
// lookups and database builds apart, database files opened only when they
// are regular files, reads at an offset of an open table file, mapped
// files, large blocks and the Greenwich date of a time. Each system has
// its own files, chosen by the build: *_posix.cc, *_win.cc.
#ifndef MOLK_PLATFORM_PLATFORM_H_
#define MOLK_PLATFORM_PLATFORM_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

// ---- Time basis (time_posix.cc, time_win.cc, civil_time.cc) ----

// Puts "TZ=`zone`" into the process's environment, replacing any TZ entry,
// and makes the time conversions take it up at once.
void set_time_zone(const char* zone);

// The Greenwich date and time of `stamp` (seconds since 1970-01-01 00:00
// GMT) in `broken`: tm_sec, tm_min, tm_hour, tm_mday, tm_mon, tm_year,
// tm_wday and tm_yday. False, `broken` untouched, when the year does not
// fit an int.
bool utc_broken_down(int64_t stamp, tm* broken);

// The same by arithmetic alone, for a C library whose own conversion
// covers fewer years (Windows: from 1970 to 3000 only).
bool utc_broken_down_by_arithmetic(int64_t stamp, tm* broken);

// ---- Open files (file_posix.cc, file_win.cc) ----

// Opens the file `path` for reading, in binary mode and not inherited by
// the commands that the process starts, without waiting for anything: a
// FIFO that no program writes, a device or a folder is opened only so far
// as to see what it is, and closed again. The descriptor of a regular
// file, else -1 (errno EINVAL for one that is no regular file).
int file_open_regular(const char* path);

// The same as a stream ("rb"); null on failure.
FILE* file_open_regular_stream(const char* path);

// True when `fd` is open on a regular file.
bool file_is_regular(int fd);

// Reads up to `n` bytes from `offset` of the file open as `fd` (in binary
// mode) into `buf`, leaving the file's position where it was. The number
// of bytes read, 0 at the end of the file, -1 on a read error; an
// interrupted read is tried again.
int64_t file_read_at(int fd, void* buf, size_t n, uint64_t offset);

// ---- Mapped files (file_view_posix.cc, file_view_win.cc) ----

// The bytes of a whole file, read-only, as they were when it was mapped.
// After the last byte at least the `slack` asked for follow, all 0. A file
// that another program cuts short while it is mapped may end the process
// (SIGBUS on POSIX) when its lost bytes are read.
struct file_view {
  const uint8_t* bytes = nullptr;
  uint64_t size = 0;  // the file's bytes
  size_t span = 0;    // what was mapped, slack included
};

// Maps the first `size` bytes of the open file `fd` (its size) into
// `view`. False, `view` untouched, for an empty file or when the host
// cannot map it; the caller then reads the file as before.
bool file_view_open(int fd, uint64_t size, size_t slack, file_view* view);
// Unmaps a view that file_view_open filled; an empty view is accepted.
void file_view_close(file_view* view);

// ---- Large blocks (big_block_posix.cc, big_block_win.cc) ----

// A zero-filled block of `size` bytes on pages that the host may back with
// huge pages, so that filling it takes few page faults: for the indexes of
// large tables. Null for size 0 or when the host has none to give.
void* big_block_new(size_t size);
// Gives back a block of big_block_new with the size it was asked for; null
// is accepted.
void big_block_free(void* block, size_t size);

// ---- Keys (keys_posix.cc, keys_win.cc) ----

// What key_read_fd returns at the end of input or on a read error.
constexpr int KEY_END = -1;

// One key from `fd` as a byte value 0..255. POSIX: a terminal is read in
// non-canonical mode without echo, so no Enter is needed; its settings are
// restored before the call returns, and also when a SIGINT, SIGTERM or
// SIGHUP arrives meanwhile (restored first, then the signal takes its
// course). Windows: a console gives one key without echo and without
// Enter, an extended key's two codes dropped. Anything else gives one
// byte, never translated. KEY_END at end of input or on a read error.
int key_read_fd(int fd);
// key_read_fd on standard input.
int key_read();

// ---- Command processor (command_posix.cc, command_win.cc, shell_word.cc,
// cmd_word.cc) ----

// Runs `text` through the system's command processor and waits until it
// ends: `/bin/sh -c text` on POSIX, `cmd.exe /c` on Windows. The command
// inherits the environment and the standard streams; its exit status is not
// looked at, and a command that cannot be started is not reported. While it
// runs, the keyboard's interrupt (POSIX: SIGINT and SIGQUIT; Windows:
// Ctrl+C and Ctrl+Break) goes to the command only, as with an interactive
// shell.
void command_run(const char* text);

// `name` as one argument of the system's command processor in `word`:
// shell_word on POSIX, always true; cmd_word on Windows. False, `word`
// untouched, when the name cannot be written so.
bool command_word(const char* name, std::string* word);

// `name` as one word of /bin/sh. A name made only of ASCII letters, digits
// and _ - . , / : @ % + = comes back unchanged; any other (the empty name
// too) is wrapped in single quotes, each single quote inside written '\''.
std::string shell_word(const char* name);

// `name` as one argument of cmd.exe and of the program it starts. A name
// without a blank and without any of & | < > ^ ( ) , ; = ! comes back
// unchanged; any other (the empty name too) is wrapped in double quotes,
// with the backslashes at its end doubled so that the closing quote stays
// one. A name holding '"', '%' or a control character (0x01 to 0x1F, 0x7F)
// has no such form: false, `word` untouched.
bool cmd_word(const char* name, std::string* word);

// ---- DOS names on the host (drive_map.cc, host_path_posix.cc,
// host_path_win.cc) ----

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

// The drives of the run: what host_name_of and file_status_of map. Until
// host_drives_use is called, and after host_drives_end, they are those of
// the environment's MOLKDRIVES at each call and nothing is kept. In
// between, each DOS name's host name and each folder's entries are looked
// up once and kept, as no lookup renames sources: a list names each file
// once, whatever its length.
void host_drives_use(const drive_map& drives);
void host_drives_end();

// The drives that host_name_of maps now: the run's, else MOLKDRIVES read
// into `scratch`. `scope` is 0 outside a run's drives, else a number that
// each host_drives_use changes: what the host_path files keep is kept for
// one scope.
const drive_map& host_drives_now(drive_map* scratch, uint32_t* scope);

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

// The host path of the parts on POSIX. Each component of `rest` is taken
// as it stands when that entry exists, else as the first directory entry
// in byte order that equals it with ASCII letters compared without regard
// to case. From the first component that matches nothing the text is kept
// as it is.
std::string host_match_components(const host_name_parts& parts);

// The host name of a DOS name under the drives of the run
// (host_drives_use, else MOLKDRIVES). POSIX: false when its drive is not
// mapped. Windows: a DOS name is a name of the host, so an unmapped drive
// is the drive itself, never false; a mapped one is its directory, a
// backslash and the rest with its backslashes.
bool host_name_of(const char* dos_name, std::string* host);

// host_shown_name of the host name of a DOS name (host_name_of), in
// `shown`: false, `shown` untouched, when host_name_of is. Within the
// drives of a run, what the names of one DOS folder share (its host path,
// its place against the current folder) is found once, so that -H on a
// long list costs little more than the list.
bool host_shown_name_of(const char* dos_name, std::string* shown);

// ---- Small files (small_file_posix.cc, small_file_win.cc) ----

// How host_read_small_file came out.
enum class small_file {
  READ,     // `text` holds the whole file
  MISSING,  // no such file
  REFUSED,  // not a regular file, longer than the limit, or unreadable
};

// The bytes of the regular file `path` when there are at most `limit`,
// read without waiting on a FIFO or a device; `text` is untouched unless
// READ.
small_file host_read_small_file(const char* path, size_t limit,
                                std::string* text);

// ---- Host paths, the current folder and those above it
// (host_folder_posix.cc, host_folder_win.cc) ----
//
// On Windows a path is written with backslashes (slashes are read as
// separators too), its root is a drive's ("C:\") or a share's
// ("\\server\share\"), "\src" starts from the root of the current
// folder's drive, and paths are compared without regard to ASCII letter
// case. There is one name of the current folder, and every folder above it
// is FOLDER_TRUSTED (host_folder_win.cc says why).

// `path` made absolute against the absolute folder `folder` when it is
// relative, in lexical form: no empty or "." component, each ".." taking
// away the component before it (none above the root), no trailing slash
// but for the root "/" itself. Nothing is looked up.
std::string host_path_absolute(const std::string& path,
                               const std::string& folder);

// True when `path` names the same entry from any current folder: it starts
// with "/" on POSIX, with a drive and a separator ("C:\") or a share
// ("\\server\share") on Windows.
bool host_path_is_absolute(const std::string& path);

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

// The status of the file that a DOS name names on the host (host_name_of).
// False when there is no host name or the file's status cannot be read;
// `st` is then untouched.
bool file_status_of(const char* dos_name, file_status* st);

// The status of the file open as `fd` (file_posix.cc, file_win.cc).
// False, `st` untouched, when it cannot be read.
bool file_status_at(int fd, file_status* st);

// ---- Locks on database files (file_lock_posix.cc, file_lock_win.cc) ----
//
// Advisory whole-file locks, as the local file systems of the host keep them:
// a lock belongs to the open file and goes with the process that holds it,
// however that process ends. A lookup holds a shared lock on the FS table
// while it opens the four tables; molkdb holds exclusive locks on the old
// and the new FS table while it renames, and one on the database's folder
// for its whole run. Windows has the file locks (on one byte past the end of
// any table, so that reads are never kept out), but no folder locks: there
// folder_lock_try gives UNLOCKED.

// How an attempt at a lock came out.
enum class lock_result {
  HELD,      // the lock is held
  MOVED,     // the path names another file (or none) now; nothing is held
  BUSY,      // another process held it for longer than the wait; nothing
             // is held (but a folder stays open, for folder_lock_wait)
  UNLOCKED,  // no such file or folder, no regular file (a FIFO, a device),
             // or the file system keeps no such locks; nothing is held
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

// Opens the file `path` names without locking it, so that it can be locked
// after another file has been renamed over its name: false when it cannot
// be opened or is no regular file.
bool file_open_to_lock(const char* path, exclusive_lock* lock);
// Takes an exclusive lock on the file that `lock` holds open (by
// file_open_to_lock), waiting at most `wait_ms` milliseconds for the
// shared locks of lookups to go: HELD, BUSY or UNLOCKED.
lock_result file_lock_opened(exclusive_lock* lock, int wait_ms);

// Tries an exclusive lock on the folder `dir` without waiting: HELD, BUSY
// (another process holds it; the folder stays open in `lock`) or UNLOCKED.
lock_result folder_lock_try(const char* dir, exclusive_lock* lock);
// Waits as long as it takes for the lock of a folder that folder_lock_try
// found BUSY. False, with nothing held, when the wait fails.
bool folder_lock_wait(exclusive_lock* lock);

// Drops the lock and closes its file; nothing when none is held.
void lock_release(exclusive_lock* lock);

#endif  // MOLK_PLATFORM_PLATFORM_H_
