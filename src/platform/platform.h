// platform/platform.h: what the tool asks of the operating system: one key
// from the console, one command line for the command processor, and the
// status of a source file named by its DOS name (drive letter, backslashes).
#ifndef MOLK_PLATFORM_PLATFORM_H_
#define MOLK_PLATFORM_PLATFORM_H_

#include <cstddef>
#include <cstdint>
#include <string>

// ---- Time basis (time_posix.cc) ----

// Puts "TZ=`zone`" into the process's environment, replacing any TZ entry,
// and makes the time conversions take it up at once.
void set_time_zone(const char* zone);

// ---- Mapped files (file_view_posix.cc) ----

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

// ---- Large blocks (big_block_posix.cc) ----

// A zero-filled block of `size` bytes on pages that the host may back with
// huge pages, so that filling it takes few page faults: for the indexes of
// large tables. Null for size 0 or when the host has none to give.
void* big_block_new(size_t size);
// Gives back a block of big_block_new with the size it was asked for; null
// is accepted.
void big_block_free(void* block, size_t size);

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
};

// Reads "LETTER=DIR;LETTER=DIR...", letter case ignored. An entry without
// '=', with anything but one ASCII letter before it, or with an empty DIR
// is skipped; of two entries for one letter the first counts. Null or empty
// text maps nothing. Blanks are part of the directory.
drive_map drive_map_parse(const char* text);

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

// Status of a file.
struct file_status {
  uint64_t size;  // bytes
  int64_t mtime;  // modification time, seconds since 1970-01-01 00:00 GMT
};

// The status of the file that a DOS name names on the host. False when the
// drive is not mapped or the file cannot be statted; `st` is then untouched.
bool file_status_of(const char* dos_name, file_status* st);

#endif  // MOLK_PLATFORM_PLATFORM_H_
