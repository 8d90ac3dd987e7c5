// builder/reading/build_state.h: the record of a build that the next update
// reads: one file beside the tables (QARST.DAT for the base QAR), written and
// renamed with them under the journal (builder/writing/db_write.h). It holds
// the results of every file, so that an update reads again only the files whose
// size, modification time or language has changed, and the size and check of
// each table it was written with, so that it is not trusted beside tables of
// another build, and the command line that made it, which a plain `molkdb -u`
// takes back. Only tags of known names are kept: the others count for nothing.
// A table whose size, modification time and header are those recorded is
// trusted unread; any other is read and its check compared.
//
// Layout, numbers little-endian; str is a u32 length and the bytes, var a
// u32 in LEB128 (7 bits a byte, lowest first, high bit on all but the
// last):
//   0   8  magic "MOLKDBST"
//   8   4  u32 format version, BUILD_STATE_VERSION
//   12  8  u64 length of the body
//   20  8  u64 check of the body (state_check)
//   28 360 per table, FS, FD, FE, FF, FN, FC: u64 size, u64 check of its
//          bytes, i64 modification time in seconds, u32 nanoseconds, its
//          first 32 bytes (its dBASE header; zeros past its end)
//   388    the body:
//          str the program that wrote it (molkdb's version, size and time)
//          str the options that shape the tables (state_options)
//          u32 option count, then per option: str (build_command's
//            options, as molkdb takes them)
//          u32 path count, then per path: str (build_command's paths)
//          u32 name count, then per name: u8 language group, str name
//          u32 kind count, then per kind: str its ctags name (the kinds
//            of the tags, each once)
//          u32 file count, then per file, in path order:
//            var bytes shared with the last file's path, str the rest of
//            the path, u64 size, i64 mtime seconds, u32 nanoseconds,
//            u8 language (its place in all_languages()),
//            u8 flags (1: tagged, 2: scanned), u32 lines,
//            u32 tag count; per tag: u32 name (index into names; its
//                group is the tag's), u32 line, u32 end, u8 flags
//                (1: body, 2: file_local, 4: member, 8: macro,
//                16: a struct, union, enum or C++ class), u8 kind
//                (index into kinds), u8 role (a ROLE_* letter)
//            u32 use count; per use: var line step from the last use
//                (zigzag: twice the step, or twice its complement plus 1
//                when it goes back), var name (index into names) times
//                16, plus the use_call times 4, plus the use_place (below
//                PLACE_C_CODE)
//            u32 word count; per word: u32 word_hash
//            u32 include count; per include: str its operand, with its
//                quotes or angle brackets
#ifndef MOLK_BUILDER_READING_BUILD_STATE_H_
#define MOLK_BUILDER_READING_BUILD_STATE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "builder/model/tree.h"
#include "builder/options.h"
#include "builder/reading/file_result.h"

namespace molkdb {

constexpr uint32_t BUILD_STATE_VERSION = 5;

// The tables the state records: FS, FD, FE, FF, then the spellings table
// FN and the call marks table FC.
constexpr size_t STATE_TABLES = 6;

// Where the body of a state file begins: the table stamps lie before it.
constexpr size_t STATE_BODY_AT = 388;

// A modification time, as the file system gives it.
struct file_time {
  int64_t sec = 0;
  uint32_t nsec = 0;
};

// The command line of a build, as the state records it: the options that
// shape the tables, in the form that molkdb takes back, and the PATH
// operands, absolute (builder/reading/build_command.h makes both).
struct build_command {
  std::vector<std::string> options;
  std::vector<std::string> paths;
  // The .c files were read as C++ (state_options's "c-files=C++" line).
  bool c_files_cxx = false;
  bool operator==(const build_command&) const = default;
};

struct build_state {
  std::vector<std::string> names;  // what the uses of `files` index
  std::vector<uint8_t> groups;     // the language group of each name
  std::vector<file_result> files;  // in path order
  // The checks of the STATE_TABLES it was written with (read_state).
  std::vector<uint64_t> checks;
};

// The indices of `files` (each path once) in path order: the order of the
// record, whatever the order of the run's files (with -k, that of the
// arguments).
std::vector<size_t> in_path_order(const std::vector<file_result>& files);

// Why a state cannot be used.
enum state_verdict {
  STATE_USABLE,
  STATE_MISSING,        // no such file
  STATE_DAMAGED,        // not a state file, cut short, or its check fails
  STATE_FOREIGN,        // another format version or another molkdb program
  STATE_OTHER_OPTIONS,  // made with options that give other tables
  STATE_OTHER_TABLES,   // the tables are not those it was written with
};

// The options that shape the tables, one "name=value" a line: -p, -k,
// --keep-case, the drives, the ctags program (its path, size and time),
// --languages (in order), --kinds, each --map option (in order), and
// "c-files=C++" when the .c files are read as C++ (c_files_cxx).
std::string state_options(const molkdb_options& opt);

// What names the program that runs: molkdb's version and the size and time
// of its executable, so that another build of it does not trust the record.
std::string state_program();

// The state file's image: the stamps, languages, lines, uses, words and
// include operands of `files`, in path order, the names (of the language
// groups `groups`) and the tags of `scan`, whose files they are, and the
// command line. Its table stamps are zero until seal_state.
std::string state_image(const std::string& program, const std::string& options,
                        const tree_scan& scan,
                        const std::vector<uint8_t>& groups,
                        const std::vector<file_result>& files,
                        const build_command& command = {});

// Records in `image` the size, check and header of each of `tables` (the
// images of the STATE_TABLES that are written with it) and `written`, the
// modification time that the files of the tables are given; the checks
// are made on up to `jobs` threads, but for a table whose check `known`
// gives (not null): that of a table the last build wrote as it is.
void seal_state(const std::vector<std::string>& tables, file_time written,
                std::string* image, unsigned jobs = 1,
                const std::vector<const uint64_t*>& known = {});

// Reads the state file `path`, whose tables are the files `tables` (the
// STATE_TABLES). STATE_USABLE fills `out`; with STATE_OTHER_OPTIONS `detail`
// names the options that differ. With `bytes` not empty, they are taken
// for the file's bytes (read_state_command's, of the same file), and used
// up.
state_verdict read_state(const std::string& path,
                         const std::vector<std::string>& tables,
                         const std::string& program, const std::string& options,
                         build_state* out, std::string* detail,
                         std::string* bytes = nullptr);

// The command line recorded in the state file `path`, whatever program and
// options wrote it: STATE_USABLE fills `out`; else STATE_MISSING,
// STATE_DAMAGED, or STATE_FOREIGN for another format version. With
// `bytes`, the file's bytes are left there when it is usable (for
// read_state).
state_verdict read_state_command(const std::string& path, build_command* out,
                                 std::string* bytes = nullptr);

// The same from the bytes of a state file.
state_verdict parse_state_command(std::string_view bytes, build_command* out);

// The same from the bytes of a state file, its tables unchecked.
state_verdict parse_state(std::string_view bytes, const std::string& program,
                          const std::string& options, build_state* out,
                          std::string* detail);

// The check stored in the header: a 64-bit mix of the body's bytes.
uint64_t state_check(std::string_view body);

}  // namespace molkdb

#endif  // MOLK_BUILDER_READING_BUILD_STATE_H_
