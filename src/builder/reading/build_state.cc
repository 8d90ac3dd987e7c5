// builder/reading/build_state.cc: writes and reads the build state. Nothing
// read from the file is trusted: every count and index is checked against the
// bytes that are there before it is used.
#include "builder/reading/build_state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "builder/jobs.h"
#include "platform/platform.h"
#include "platform/version.h"

namespace molkdb {

namespace {

constexpr char STATE_MAGIC[] = "MOLKDBST";
constexpr size_t MAGIC_SIZE = 8;
constexpr size_t OFF_VERSION = 8;  // u32
constexpr size_t OFF_LENGTH = 12;  // u64
constexpr size_t OFF_CHECK = 20;   // u64
constexpr size_t OFF_TABLES = 28;  // per table: its stamp
// A table's stamp: u64 size, u64 check, i64 seconds, u32 nanoseconds, the
// header.
constexpr size_t STAMP_OFF_CHECK = 8;
constexpr size_t STAMP_OFF_SECONDS = 16;
constexpr size_t STAMP_OFF_NANOSECONDS = 24;
constexpr size_t STAMP_OFF_HEADER = 28;
constexpr size_t TABLE_HEADER_SIZE = 32;  // a dBASE table's fixed header
constexpr size_t TABLE_STAMP_SIZE = STAMP_OFF_HEADER + TABLE_HEADER_SIZE;
constexpr size_t HEADER_SIZE = OFF_TABLES + STATE_TABLES * TABLE_STAMP_SIZE;
static_assert(HEADER_SIZE == STATE_BODY_AT);
// The fewest bytes a file record, a tag, a use, a word and a name take,
// and the most a number in LEB128 takes.
constexpr size_t FILE_RECORD_MIN = 47;
constexpr size_t TAG_RECORD_SIZE = 15;
constexpr size_t USE_RECORD_MIN = 2;
constexpr size_t VARINT_MAX = 5;  // a u32
constexpr size_t WORD_SIZE = 4;
constexpr size_t NAME_RECORD_MIN = 5;
constexpr size_t STRING_RECORD_MIN = 4;
constexpr uint8_t FILE_TAGGED = 1;
constexpr uint8_t FILE_SCANNED = 2;
constexpr uint8_t TAG_BODY = 1;
constexpr uint8_t TAG_FILE_LOCAL = 2;
constexpr uint8_t TAG_MEMBER = 4;
constexpr uint8_t TAG_MACRO = 8;
constexpr uint8_t TAG_TYPE_TAG = 16;
// A use's name, call mark and place share one number: the name times 16,
// plus the call mark times 4, plus the place.
constexpr uint32_t PLACE_BITS = 2;
// PLACE_CODE, PLACE_MEMBER, PLACE_MACRO, PLACE_TAG (PLACE_C_CODE is given
// after the scan and never recorded)
constexpr uint32_t PLACE_COUNT = 4;
// And its call mark, in the two bits above the place.
constexpr uint32_t CALL_BITS = 2;
constexpr uint32_t CALL_COUNT = 3;  // USE_PLAIN, USE_CALL, USE_THROUGH
// The roles a tag may have (xref/spellings.h).
constexpr std::string_view ROLES = " FPMDTVKRO";
constexpr uint64_t CHECK_MULTIPLIER = 0x9E3779B97F4A7C15u;
constexpr const char* MOLKDB_VERSION = "molkdb " MOLK_VERSION;

// --- writing -------------------------------------------------------------

void put_u8(std::string& out, uint8_t v) { out += static_cast<char>(v); }

void put_u32(std::string& out, uint32_t v) {
  char b[4];
  for (int i = 0; i < 4; ++i) {
    b[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  }
  out.append(b, sizeof b);
}

void put_u64(std::string& out, uint64_t v) {
  char b[8];
  for (int i = 0; i < 8; ++i) {
    b[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  }
  out.append(b, sizeof b);
}

// A u32 in LEB128: 7 bits a byte, the lowest first, the high bit set on
// all bytes but the last.
void put_varint(std::string& out, uint32_t v) {
  while (v >= 0x80) {
    out += static_cast<char>((v & 0x7F) | 0x80);
    v >>= 7;
  }
  out += static_cast<char>(v);
}

// The bytes that `a` and `b` begin with alike.
size_t common_prefix(std::string_view a, std::string_view b) {
  size_t n = 0;
  while (n < a.size() && n < b.size() && a[n] == b[n]) {
    ++n;
  }
  return n;
}

void put_str(std::string& out, std::string_view s) {
  put_u32(out, static_cast<uint32_t>(s.size()));
  out.append(s);
}

// A u32 count and the strings.
void put_strings(std::string& out, const std::vector<std::string>& list) {
  put_u32(out, static_cast<uint32_t>(list.size()));
  for (const std::string& s : list) {
    put_str(out, s);
  }
}

// The place of `lang` in all_languages().
uint8_t language_index(const language* lang) {
  return static_cast<uint8_t>(lang - all_languages().data());
}

// One file's record; its tags are `tags` (those of scan.tags that are its).
// `kinds` gives each kind text its place in the kind list of the state.
void put_file(std::string& out, const file_result& r,
              std::string_view last_path, const tag_site* tags,
              size_t tag_count,
              const std::unordered_map<const char*, uint8_t>& kinds) {
  size_t same = common_prefix(last_path, r.path);
  put_varint(out, static_cast<uint32_t>(same));
  put_str(out, std::string_view(r.path).substr(same));
  put_u64(out, r.stamp.size);
  put_u64(out, static_cast<uint64_t>(r.stamp.mtime_sec));
  put_u32(out, r.stamp.mtime_nsec);
  put_u8(out, language_index(r.lang));
  put_u8(out, static_cast<uint8_t>((r.tagged ? FILE_TAGGED : 0) |
                                   (r.scanned ? FILE_SCANNED : 0)));
  put_u32(out, r.lines);
  put_u32(out, static_cast<uint32_t>(tag_count));
  for (size_t i = 0; i < tag_count; ++i) {
    const tag_site& t = tags[i];
    put_u32(out, t.name);
    put_u32(out, t.line);
    put_u32(out, t.end);
    put_u8(out, static_cast<uint8_t>((t.body ? TAG_BODY : 0) |
                                     (t.file_local ? TAG_FILE_LOCAL : 0) |
                                     (t.member ? TAG_MEMBER : 0) |
                                     (t.macro ? TAG_MACRO : 0) |
                                     (t.type_tag ? TAG_TYPE_TAG : 0)));
    put_u8(out, kinds.at(t.kind));
    put_u8(out, static_cast<uint8_t>(t.role));
  }
  put_u32(out, static_cast<uint32_t>(r.uses.size()));
  uint32_t line = 0;
  for (const file_use& u : r.uses) {
    // Uses go in text order: the line grows by small steps, or stays.
    uint32_t step = u.line - line;
    put_varint(out, u.line >= line ? step << 1 : ~step << 1 | 1);
    put_varint(out, (u.name << CALL_BITS | u.call) << PLACE_BITS | u.place);
    line = u.line;
  }
  put_u32(out, static_cast<uint32_t>(r.words.size()));
  for (uint32_t w : r.words) {
    put_u32(out, w);
  }
  put_strings(out, r.includes);
}

size_t include_bytes(const file_result& r) {
  size_t n = 0;
  for (const std::string& s : r.includes) {
    n += STRING_RECORD_MIN + s.size();
  }
  return n;
}

// The bytes that put_file writes for `r` with `tag_count` tags.
size_t file_size(const file_result& r, size_t tag_count) {
  return FILE_RECORD_MIN + VARINT_MAX + r.path.size() +
         TAG_RECORD_SIZE * tag_count + 2 * VARINT_MAX * r.uses.size() +
         WORD_SIZE * r.words.size() + include_bytes(r);
}

// --- reading -------------------------------------------------------------

uint32_t get_u32le(const char* p) {
  return static_cast<uint32_t>(static_cast<unsigned char>(p[0])) |
         static_cast<uint32_t>(static_cast<unsigned char>(p[1])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(p[2])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(p[3])) << 24;
}

uint64_t get_u64le(const char* p) {
  return get_u32le(p) | static_cast<uint64_t>(get_u32le(p + 4)) << 32;
}

// Reads the body; `ok` falls at the first value that is not there.
struct cursor {
  std::string_view b;
  size_t at = 0;
  bool ok = true;

  bool has(uint64_t n) {
    ok = ok && n <= b.size() - at;
    return ok;
  }
  uint8_t u8() {
    if (!has(1)) {
      return 0;
    }
    return static_cast<uint8_t>(b[at++]);
  }
  uint32_t u32() {
    if (!has(4)) {
      return 0;
    }
    uint32_t v = get_u32le(b.data() + at);
    at += 4;
    return v;
  }
  uint64_t u64() {
    if (!has(8)) {
      return 0;
    }
    uint64_t v = get_u64le(b.data() + at);
    at += 8;
    return v;
  }
  uint32_t varint() {
    uint32_t v = 0;
    for (int shift = 0; shift < 35; shift += 7) {
      uint8_t byte = u8();
      v |= static_cast<uint32_t>(byte & 0x7F) << shift;
      if ((byte & 0x80) == 0) {
        return v;
      }
    }
    ok = false;  // longer than a u32
    return 0;
  }
  std::string_view str() {
    uint32_t n = u32();
    if (!has(n)) {
      return {};
    }
    std::string_view s = b.substr(at, n);
    at += n;
    return s;
  }
  // A count of records of at least `least` bytes each that can be there.
  uint32_t count(size_t least) {
    uint32_t n = u32();
    ok = ok && n <= (b.size() - at) / least;
    return ok ? n : 0;
  }
  // A u32 count and the strings (put_strings).
  std::vector<std::string> strings() {
    std::vector<std::string> list(count(STRING_RECORD_MIN));
    for (std::string& s : list) {
      s = str();
    }
    return list;
  }
};

// `kinds` holds the kind texts of the state's kind list.
bool get_file(cursor& c, const build_state& state, std::string_view last_path,
              const std::vector<const char*>& kinds, file_result* r) {
  const std::vector<std::string>& names = state.names;
  uint32_t same = c.varint();
  c.ok = c.ok && same <= last_path.size();
  std::string_view rest = c.str();
  if (!c.ok) {
    return false;
  }
  r->path.reserve(same + rest.size());
  r->path.assign(last_path.substr(0, same));
  r->path.append(rest);
  r->stamp.size = c.u64();
  r->stamp.mtime_sec = static_cast<int64_t>(c.u64());
  r->stamp.mtime_nsec = c.u32();
  uint8_t lang = c.u8();
  c.ok = c.ok && lang < all_languages().size();
  r->lang = c.ok ? &all_languages()[lang] : nullptr;
  uint8_t flags = c.u8();
  r->tagged = (flags & FILE_TAGGED) != 0;
  r->scanned = (flags & FILE_SCANNED) != 0;
  r->lines = c.u32();
  r->tags.resize(c.count(TAG_RECORD_SIZE));
  for (file_tag& t : r->tags) {
    uint32_t name = c.u32();
    c.ok = c.ok && name < names.size();
    t.name = c.ok ? names[name] : std::string();
    t.group = c.ok ? state.groups[name] : 0;
    t.line = c.u32();
    t.end = c.u32();
    uint8_t tf = c.u8();
    t.body = (tf & TAG_BODY) != 0;
    t.file_local = (tf & TAG_FILE_LOCAL) != 0;
    t.member = (tf & TAG_MEMBER) != 0;
    t.macro = (tf & TAG_MACRO) != 0;
    t.type_tag = (tf & TAG_TYPE_TAG) != 0;
    uint8_t kind = c.u8();
    char role = static_cast<char>(c.u8());
    c.ok = c.ok && kind < kinds.size() && role != '\0' &&
           ROLES.find(role) != std::string_view::npos;
    t.kind = c.ok ? kinds[kind] : "";
    t.role = role;
  }
  r->uses.resize(c.count(USE_RECORD_MIN));
  uint32_t line = 0;
  for (file_use& u : r->uses) {
    uint32_t step = c.varint();
    line += (step & 1) != 0 ? ~(step >> 1) : step >> 1;
    u.line = line;
    uint32_t name_place = c.varint();
    u.name = name_place >> PLACE_BITS >> CALL_BITS;
    u.place = static_cast<uint8_t>(name_place & ((1u << PLACE_BITS) - 1));
    u.call = static_cast<uint8_t>((name_place >> PLACE_BITS) &
                                  ((1u << CALL_BITS) - 1));
    c.ok = c.ok && u.name < names.size() && u.place < PLACE_COUNT &&
           u.call < CALL_COUNT;
  }
  r->words.resize(c.count(WORD_SIZE));
  for (uint32_t& w : r->words) {
    w = c.u32();
  }
  r->includes = c.strings();
  return c.ok;
}

// The names of the "name=value" lines that differ between two option texts.
std::string options_that_differ(std::string_view a, std::string_view b) {
  auto lines = [](std::string_view s) {
    std::vector<std::string_view> out;
    for (size_t nl; (nl = s.find('\n')) != std::string_view::npos;
         s.remove_prefix(nl + 1)) {
      out.push_back(s.substr(0, nl));
    }
    return out;
  };
  std::vector<std::string_view> la = lines(a), lb = lines(b);
  std::string names;
  for (size_t i = 0; i < la.size() || i < lb.size(); ++i) {
    std::string_view x = i < la.size() ? la[i] : "";
    std::string_view y = i < lb.size() ? lb[i] : "";
    if (x != y) {
      std::string_view line = x.empty() ? y : x;
      names += (names.empty() ? "" : ", ") +
               std::string(line.substr(0, line.find('=')));
    }
  }
  return names;
}

// "PATH SIZE SECONDS.NANOSECONDS" of a file, or "" when it is not there.
std::string file_identity(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    return "";
  }
  char buf[64];
  snprintf(buf, sizeof buf, " %jd %jd.%09ld", static_cast<intmax_t>(st.st_size),
           static_cast<intmax_t>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec);
  return path + buf;
}

// The program that `name` runs: itself when it holds a slash, else the
// first executable of that name in PATH.
std::string program_identity(const std::string& name) {
  if (name.find('/') != std::string::npos) {
    std::string id = file_identity(name);
    return id.empty() ? name : id;
  }
  const char* path = getenv("PATH");
  std::string_view dirs = path != nullptr ? path : "";
  for (;;) {
    size_t colon = dirs.find(':');
    std::string dir(dirs.substr(0, colon));
    std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) {
      std::string id = file_identity(candidate);
      if (!id.empty()) {
        return id;
      }
    }
    if (colon == std::string_view::npos) {
      return name;
    }
    dirs.remove_prefix(colon + 1);
  }
}

// Reads the `n` bytes of the open `fd` from `offset` into `buf`. 0, or the
// errno of the failure (EIO when the file is cut short while read).
int read_at(int fd, uint64_t offset, char* buf, size_t n) {
  size_t done = 0;
  while (done < n) {
    int64_t got = file_read_at(fd, buf + done, n - done, offset + done);
    if (got <= 0) {
      return got == 0 ? EIO : errno;
    }
    done += static_cast<size_t>(got);
  }
  return 0;
}

// Opens `path` as a regular file (a FIFO or a device is refused without
// waiting for it) and gives its size. The descriptor, or -1 with `*err` the
// errno of the failure.
int open_sized(const std::string& path, uint64_t* size, int* err) {
  int fd = file_open_regular(path.c_str());
  struct stat st;
  if (fd >= 0 && (fstat(fd, &st) != 0 || st.st_size < 0)) {
    close(fd);
    fd = -1;
  }
  *err = fd < 0 ? errno : 0;
  if (fd >= 0) {
    *size = static_cast<uint64_t>(st.st_size);
  }
  return fd;
}

// Reads the file `path` whole into `bytes` when it holds `size` bytes. 0,
// or the errno of the failure (EFBIG for another size, before anything is
// read).
int read_whole(const std::string& path, uint64_t size, std::string* bytes) {
  uint64_t has = 0;
  int err = 0;
  int fd = open_sized(path, &has, &err);
  if (fd < 0) {
    return err;
  }
  err = has != size ? EFBIG : 0;
  if (err == 0) {
    bytes->resize(static_cast<size_t>(size));
    err = read_at(fd, 0, bytes->data(), bytes->size());
  }
  close(fd);
  return err;
}

// Reads the state file `path`: its header, and the body only when the
// header's length is that of the rest of the file, so that a file of any
// other size is never read whole (it is damaged, or foreign when its
// header says so). 0, or the errno of the failure.
int read_state_file(const std::string& path, std::string* bytes) {
  uint64_t size = 0;
  int err = 0;
  int fd = open_sized(path, &size, &err);
  if (fd < 0) {
    return err;
  }
  bytes->resize(static_cast<size_t>(std::min<uint64_t>(size, HEADER_SIZE)));
  err = read_at(fd, 0, bytes->data(), bytes->size());
  if (err == 0 && bytes->size() == HEADER_SIZE &&
      bytes->compare(0, MAGIC_SIZE, STATE_MAGIC, MAGIC_SIZE) == 0 &&
      get_u64le(bytes->data() + OFF_LENGTH) == size - HEADER_SIZE) {
    bytes->resize(static_cast<size_t>(size));
    err = read_at(fd, HEADER_SIZE, bytes->data() + HEADER_SIZE,
                  bytes->size() - HEADER_SIZE);
  }
  close(fd);
  return err;
}

// True when the file `path` has the size, modification time and first
// bytes of `stamp`: it is trusted unread.
bool stamp_holds(const std::string& path, const char* stamp) {
  uint64_t size = 0;
  int err = 0;
  int fd = open_sized(path, &size, &err);
  if (fd < 0) {
    return false;
  }
  struct stat st;
  char header[TABLE_HEADER_SIZE] = {};
  size_t n = static_cast<size_t>(std::min<uint64_t>(size, sizeof header));
  bool holds = fstat(fd, &st) == 0 && size == get_u64le(stamp) &&
               st.st_mtim.tv_sec ==
                   static_cast<time_t>(get_u64le(stamp + STAMP_OFF_SECONDS)) &&
               static_cast<uint32_t>(st.st_mtim.tv_nsec) ==
                   get_u32le(stamp + STAMP_OFF_NANOSECONDS) &&
               read_at(fd, 0, header, n) == 0 &&
               memcmp(header, stamp + STAMP_OFF_HEADER, sizeof header) == 0;
  close(fd);
  return holds;
}

// True when the tables at `paths` (the STATE_TABLES) are those that the
// state `bytes` recorded: each by its stamp, or else by its size and check.
bool tables_match(std::string_view bytes,
                  const std::vector<std::string>& paths) {
  std::string table;
  for (size_t t = 0; t < STATE_TABLES; ++t) {
    const char* stamp = bytes.data() + OFF_TABLES + t * TABLE_STAMP_SIZE;
    if (t < paths.size() && stamp_holds(paths[t], stamp)) {
      continue;
    }
    if (t >= paths.size() ||
        read_whole(paths[t], get_u64le(stamp), &table) != 0 ||
        state_check(table) != get_u64le(stamp + STAMP_OFF_CHECK)) {
      return false;
    }
  }
  return true;
}

// The body of the state `bytes` when its magic, version, length and check
// are right: STATE_USABLE, else STATE_DAMAGED, or STATE_FOREIGN for another
// format version.
state_verdict checked_body(std::string_view bytes, std::string_view* body) {
  if (bytes.size() < OFF_VERSION + 4 ||
      bytes.substr(0, MAGIC_SIZE) !=
          std::string_view(STATE_MAGIC, MAGIC_SIZE)) {
    return STATE_DAMAGED;
  }
  if (get_u32le(bytes.data() + OFF_VERSION) != BUILD_STATE_VERSION) {
    return STATE_FOREIGN;
  }
  if (bytes.size() < HEADER_SIZE) {
    return STATE_DAMAGED;
  }
  *body = bytes.substr(HEADER_SIZE);
  if (get_u64le(bytes.data() + OFF_LENGTH) != body->size() ||
      get_u64le(bytes.data() + OFF_CHECK) != state_check(*body)) {
    return STATE_DAMAGED;
  }
  return STATE_USABLE;
}

}  // namespace

uint64_t state_check(std::string_view body) {
  uint64_t h = body.size() * CHECK_MULTIPLIER;
  size_t i = 0;
  for (; i + 8 <= body.size(); i += 8) {
    h = (h ^ get_u64le(body.data() + i)) * CHECK_MULTIPLIER;
    h ^= h >> 32;
  }
  uint64_t tail = 0;
  for (size_t k = body.size(); k > i; --k) {
    tail = (tail << 8) | static_cast<unsigned char>(body[k - 1]);
  }
  h = (h ^ tail) * CHECK_MULTIPLIER;
  return h ^ (h >> 32);
}

std::string state_options(const molkdb_options& opt) {
  std::string s;
  s += std::string("prototypes=") + (opt.build.prototypes ? "1" : "0") + "\n";
  s += std::string("keep-first=") + (opt.build.keep_first ? "1" : "0") + "\n";
  s += std::string("keep-case=") + (opt.keep_case ? "1" : "0") + "\n";
  s += "drives=";
  for (const drive_map& d : opt.drives) {
    s += std::string(1, d.letter) + "=" + d.root + ";";
  }
  s += "\n";
  s += "ctags=" + program_identity(opt.ctags) + "\n";
  // The first language takes the files named on the command line that no
  // language takes: the order counts.
  s += "languages=";
  for (const language* l : opt.languages) {
    s += std::string(l == opt.languages[0] ? "" : ",") + l->name;
  }
  s += "\nkinds=";
  for (size_t k = 0; k < KIND_CLASS_COUNT; ++k) {
    s += opt.kinds.classes[k] ? "1" : "0";
  }
  std::vector<std::string> kinds = opt.kinds.kinds;
  std::sort(kinds.begin(), kinds.end());
  for (const std::string& k : kinds) {
    s += "," + k;
  }
  s += "\n";
  for (const std::string& m : opt.maps) {
    s += "map=" + m + "\n";  // in order: ctags takes them so
  }
  if (opt.c_files_cxx) {
    s += "c-files=C++\n";
  }
  return s;
}

std::vector<size_t> in_path_order(const std::vector<file_result>& files) {
  std::vector<size_t> order(files.size());
  for (size_t i = 0; i < order.size(); ++i) {
    order[i] = i;
  }
  auto by_path = [&](size_t x, size_t y) {
    return files[x].path < files[y].path;
  };
  if (!std::is_sorted(order.begin(), order.end(), by_path)) {
    std::sort(order.begin(), order.end(), by_path);  // with -k, say
  }
  return order;
}

std::string state_program() {
  std::string id = file_identity("/proc/self/exe");
  return std::string(MOLKDB_VERSION) + (id.empty() ? "" : " " + id);
}

std::string state_image(const std::string& program, const std::string& options,
                        const tree_scan& scan,
                        const std::vector<uint8_t>& groups,
                        const std::vector<file_result>& files,
                        const build_command& command) {
  // Where each file's tags begin in scan.tags (which go in file order).
  std::vector<size_t> first_tag(files.size() + 1, scan.tags.size());
  for (size_t i = scan.tags.size(); i > 0; --i) {
    first_tag[scan.tags[i - 1].file] = i - 1;
  }
  for (size_t f = files.size(); f > 0; --f) {
    first_tag[f - 1] = std::min(first_tag[f - 1], first_tag[f]);
  }
  // Reserved whole: the record of a large tree is megabytes, and a string
  // grown by doubling would take up to twice that.
  size_t size =
      3 * NAME_RECORD_MIN + program.size() + options.size() + NAME_RECORD_MIN;
  for (const std::vector<std::string>* list :
       {&command.options, &command.paths}) {
    size += NAME_RECORD_MIN;
    for (const std::string& a : *list) {
      size += NAME_RECORD_MIN + a.size();
    }
  }
  for (const std::string& n : scan.names) {
    size += NAME_RECORD_MIN + n.size();
  }
  // The kinds of the tags, each once, as the tags give them.
  std::unordered_map<const char*, uint8_t> kind_of;
  std::vector<std::string> kinds;
  for (const tag_site& t : scan.tags) {
    if (kind_of.try_emplace(t.kind, static_cast<uint8_t>(kinds.size()))
            .second) {
      kinds.emplace_back(t.kind);
      size += NAME_RECORD_MIN + kinds.back().size();
    }
  }
  for (size_t f = 0; f < files.size(); ++f) {
    size += file_size(files[f], first_tag[f + 1] - first_tag[f]);
  }
  // The header first, its checks filled in once the body is there.
  std::string out(STATE_MAGIC, MAGIC_SIZE);
  out.reserve(HEADER_SIZE + size);
  put_u32(out, BUILD_STATE_VERSION);
  out.append(HEADER_SIZE - out.size(), '\0');
  put_str(out, program);
  put_str(out, options);
  put_strings(out, command.options);
  put_strings(out, command.paths);
  put_u32(out, static_cast<uint32_t>(scan.names.size()));
  for (size_t i = 0; i < scan.names.size(); ++i) {
    put_u8(out, groups[i]);
    put_str(out, scan.names[i]);
  }
  put_strings(out, kinds);
  put_u32(out, static_cast<uint32_t>(files.size()));
  std::string_view last_path;
  for (size_t f : in_path_order(files)) {
    put_file(out, files[f], last_path, scan.tags.data() + first_tag[f],
             first_tag[f + 1] - first_tag[f], kind_of);
    last_path = files[f].path;
  }
  std::string_view written = std::string_view(out).substr(HEADER_SIZE);
  std::string checks;
  put_u64(checks, written.size());
  put_u64(checks, state_check(written));
  out.replace(OFF_LENGTH, checks.size(), checks);
  return out;  // the table stamps are zero until seal_state
}

void seal_state(const std::vector<std::string>& tables, file_time written,
                std::string* image, unsigned jobs,
                const std::vector<const uint64_t*>& known) {
  std::vector<uint64_t> checks(STATE_TABLES, 0);
  run_shared(
      jobs, std::min(tables.size(), STATE_TABLES),
      [&](size_t t, unsigned) {
        checks[t] = t < known.size() && known[t] != nullptr
                        ? *known[t]
                        : state_check(tables[t]);
      },
      [] {});
  std::string stamps;
  for (size_t t = 0; t < STATE_TABLES; ++t) {
    std::string_view table =
        t < tables.size() ? std::string_view(tables[t]) : std::string_view();
    put_u64(stamps, table.size());
    put_u64(stamps, checks[t]);
    put_u64(stamps, static_cast<uint64_t>(written.sec));
    put_u32(stamps, written.nsec);
    std::string header(table.substr(0, TABLE_HEADER_SIZE));
    header.resize(TABLE_HEADER_SIZE, '\0');
    stamps += header;
  }
  image->replace(OFF_TABLES, stamps.size(), stamps);
}

state_verdict parse_state(std::string_view bytes, const std::string& program,
                          const std::string& options, build_state* out,
                          std::string* detail) {
  std::string_view body;
  state_verdict v = checked_body(bytes, &body);
  if (v != STATE_USABLE) {
    return v;
  }
  cursor c{body};
  std::string_view writer = c.str();
  std::string_view made_with = c.str();
  c.strings();  // the command line, which read_state_command reads
  c.strings();
  if (!c.ok) {
    return STATE_DAMAGED;
  }
  if (writer != program) {
    return STATE_FOREIGN;
  }
  if (made_with != options) {
    *detail = options_that_differ(made_with, options);
    return STATE_OTHER_OPTIONS;
  }
  *out = build_state();
  out->names.resize(c.count(NAME_RECORD_MIN));
  out->groups.resize(out->names.size());
  for (size_t i = 0; i < out->names.size(); ++i) {
    out->groups[i] = c.u8();
    out->names[i] = c.str();
  }
  std::vector<const char*> kinds;
  for (const std::string& k : c.strings()) {
    kinds.push_back(kind_text(k));
  }
  c.ok = c.ok && kinds.size() <= UINT8_MAX + 1u;
  out->files.resize(c.count(FILE_RECORD_MIN));
  for (size_t i = 0; i < out->files.size() && c.ok; ++i) {
    c.ok =
        get_file(c, *out, i == 0 ? std::string_view() : out->files[i - 1].path,
                 kinds, &out->files[i]) &&
        (i == 0 || out->files[i - 1].path < out->files[i].path);
  }
  if (!c.ok || c.at != body.size()) {
    *out = build_state();
    return STATE_DAMAGED;
  }
  return STATE_USABLE;
}

state_verdict parse_state_command(std::string_view bytes, build_command* out) {
  std::string_view body;
  state_verdict v = checked_body(bytes, &body);
  if (v != STATE_USABLE) {
    return v;
  }
  cursor c{body};
  c.str();  // the program
  std::string_view made_with = c.str();
  build_command command;
  command.c_files_cxx =
      made_with.find("\nc-files=C++\n") != std::string_view::npos;
  command.options = c.strings();
  command.paths = c.strings();
  if (!c.ok) {
    return STATE_DAMAGED;
  }
  *out = std::move(command);
  return STATE_USABLE;
}

state_verdict read_state_command(const std::string& path, build_command* out,
                                 std::string* bytes_out) {
  std::string bytes;
  int err = read_state_file(path, &bytes);
  if (err != 0) {
    return err == ENOENT ? STATE_MISSING : STATE_DAMAGED;
  }
  state_verdict v = parse_state_command(bytes, out);
  if (v == STATE_USABLE && bytes_out != nullptr) {
    *bytes_out = std::move(bytes);
  }
  return v;
}

state_verdict read_state(const std::string& path,
                         const std::vector<std::string>& tables,
                         const std::string& program, const std::string& options,
                         build_state* out, std::string* detail,
                         std::string* given) {
  std::string bytes;
  if (given != nullptr && !given->empty()) {
    bytes = std::move(*given);
    given->clear();
  } else if (int err = read_state_file(path, &bytes); err != 0) {
    return err == ENOENT ? STATE_MISSING : STATE_DAMAGED;
  }
  // The tables are read and checked beside the parse.
  bool match = false;
  state_verdict v;
  {
    side_job check([&] {
      match = bytes.size() >= HEADER_SIZE && tables_match(bytes, tables);
    });
    v = parse_state(bytes, program, options, out, detail);
  }
  if (v == STATE_USABLE && !match) {
    *out = build_state();
    return STATE_OTHER_TABLES;
  }
  for (size_t t = 0; t < STATE_TABLES && v == STATE_USABLE; ++t) {
    out->checks.push_back(get_u64le(bytes.data() + OFF_TABLES +
                                    t * TABLE_STAMP_SIZE + STAMP_OFF_CHECK));
  }
  return v;
}

}  // namespace molkdb
