// xref/set_file.h: the set file, the small text file that lists the parts
// of a database held as a set of parts (xref/db_parts.h opens one): its
// name from a base, its lines and keywords, the reading of its text and
// the writing of it, and the lines of its two indexes.
//
// The set file, each line ended by LF (a CR before the LF is dropped):
//
//   MOLK SET 1          the format and its version; no other version is read
//   SORTED              optional: every part's FS table is in NAME order
//                       (byte order of the names), so a search of NAME for
//                       a whole name or a beginning halves its way there
//   NAMES QAR.SET.1/NAMES  optional: the names index, relative as a PART
//                       line: "MOLK NAMES 1", then per item name in byte
//                       order the name, a tab and the numbers of the parts
//                       that define it ("KMALLOC<TAB>3,7"), a line each
//   FILES QAR.SET.1/FILES  optional: the files index, as the names index
//                       with "MOLK FILES 1" and the FNAMEs of the parts'
//                       own files in capitals ("X86.C<TAB>2,9")
//   PART QAR.SET.1/1/   one line per part, in part order: the part's base,
//   PART QAR.SET.1/2/   as MOLKBASE takes one (a base ending in / or \ gets
//                       QAR), relative to the set file's folder unless it
//                       begins with / or \ or names a drive (X:)
//   END 2               the number of parts; nothing follows
//
// A set file is replaced only by renaming a complete one over it, so one
// open of it reads one set. It is read under a shared lock that stays until
// db_close_all, so that the program that replaced it can tell when no
// lookup uses the old parts any more.
#ifndef MOLK_XREF_SET_FILE_H_
#define MOLK_XREF_SET_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr const char* SET_EXTENSION = ".SET";
// The set file when no base names one: beside QARFS.DBF.
constexpr const char* SET_DEFAULT_NAME = "QAR.SET";
// Longest set file name: drive 2 + directory 255 + name 255 + extension
// 255, and the NUL.
constexpr size_t SET_PATH_SIZE = 2 + 255 + 255 + 255 + 1;
// Parts a set may hold, and characters of a part's base (joined with the
// set file's folder, QAR appended), as MOLKBASE may have.
constexpr size_t SET_PARTS_MAX = 9999;
constexpr size_t SET_BASE_MAX = 299;
// A set file longer than this is not read.
constexpr size_t SET_FILE_MAX = 64 + SET_PARTS_MAX * (SET_BASE_MAX + 8);

// The lines and keywords of the set file, and the head lines of its two
// indexes.
constexpr const char* SET_HEAD_LINE = "MOLK SET 1";
// After the first line: every part's FS table is in NAME order.
constexpr const char* SET_SORTED_LINE = "SORTED";
// After it: the names index of the set, which begins with its own line.
constexpr const char* SET_NAMES_KEYWORD = "NAMES ";
constexpr const char* NAMES_INDEX_HEAD = "MOLK NAMES 1\n";
// And the files index.
constexpr const char* SET_FILES_KEYWORD = "FILES ";
constexpr const char* FILES_INDEX_HEAD = "MOLK FILES 1\n";
// Beside the names index, in its folder, the index of the parts that hold
// an item of a name at all (defining it or referring to it): this head
// line, the number of parts and LF, then lines as the names index's.
constexpr const char* REFS_INDEX_NAME = "REFS";
constexpr const char* REFS_INDEX_HEAD = "MOLK REFS 1 ";
constexpr const char* SET_PART_KEYWORD = "PART ";
constexpr const char* SET_END_KEYWORD = "END ";
// What a part's base that ends in a separator gets, as MOLKBASE does.
constexpr const char* SET_DEFAULT_BASE_NAME = "QAR";

// Writes into `dest` (SET_PATH_SIZE bytes) the set file of `base`: the base
// itself when its extension is .SET in any letter case; else its drive,
// folder and whole name part followed by .SET; SET_DEFAULT_NAME when `base`
// is null or its name part is empty. Turns the backslashes of `base` into
// slashes (split_path).
void db_set_file_of(char* base, char* dest);

// The set file of `base` (empty: none), as molk finds it: the base with
// .SET in place of its extension, QAR.SET in the base's folder when it
// names none (a base that ends in a separator names a folder).
std::string set_file_name(const std::string& base);

// The part lines of a set file's text (`size` bytes, NULs included), each
// as it stands after "PART ", and in `options` (when not null) the SORTED
// and NAMES lines. False when the text is not a set file of version 1:
// another first line, a line that is neither PART with a base nor the END
// line (but SORTED, NAMES and FILES, in that order, right after the
// first), no part,
// more than SET_PARTS_MAX, an END count that is not the number of parts, a last
// line without its LF, anything after END.
struct set_options {
  bool sorted = false;  // the SORTED line
  std::string names;    // the names index of the NAMES line, as written
  std::string files;    // the files index of the FILES line, as written
};
bool set_parse(const char* text, size_t size, std::vector<std::string>* lines,
               set_options* options = nullptr);

// The file that `line` of the set file `set_path` (a PART, NAMES or FILES
// line, after its keyword) names: relative to the set file's folder unless
// it begins with a separator or names a drive.
std::string set_line_path(const char* set_path, const std::string& line);

// The base of the part on `line` of the set file `set_path`: relative
// lines joined with the set file's folder, QAR appended to one that ends in
// a separator. False when that holds more than SET_BASE_MAX characters.
bool set_part_base(const char* set_path, const std::string& line,
                   std::string* base);

// The text of a set file of version 1 that lists the part `bases` in
// order, with the SORTED line when `options.sorted`, and the NAMES and the
// FILES line of the indexes that `options` names (none when empty).
std::string set_text(const set_options& options,
                     const std::vector<std::string>& bases);

// Builds the text of an index (NAMES_INDEX_HEAD or FILES_INDEX_HEAD): its
// head line, then one line per name in byte order, the name, a tab and the
// numbers (from 1, rising, comma-separated) of its parts:
// "KMALLOC\t3,7\n". The names come in byte order, each name's parts rising;
// a part given twice for a name in a row is written once.
class set_index_writer {
 public:
  explicit set_index_writer(const char* head) : out_(head) {}
  void reserve(size_t bytes) { out_.reserve(bytes); }
  void add(std::string_view name, uint32_t part);
  // The whole text; the writer is spent.
  std::string finish();

 private:
  std::string out_;
  std::string last_;
  uint32_t last_part_ = 0;
  bool any_ = false;
};

#endif  // MOLK_XREF_SET_FILE_H_
