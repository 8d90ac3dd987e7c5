// tests/fuzz/fuzz_text.cc: the pieces that take text from outside: the
// option reader with its 300-byte buffers, the pattern normalisation, the
// path splitting and table file names, the location form, the DOS name
// translation, the lexical form of host paths and the set file's text. Byte 0
// picks the piece; the rest feeds it. Every text that a piece writes lives in a
// heap block of exactly its documented size, so that a write past it is caught.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "driver/options.h"
#include "driver/pattern.h"
#include "editor/location_cmd.h"
#include "fuzz_db.h"
#include "fuzz_support.h"
#include "output/out_channel.h"
#include "platform/platform.h"
#include "run/run_state.h"
#include "xref/db_parts.h"
#include "xref/db_set.h"

namespace {

constexpr size_t MAX_ARGS = 12;
constexpr size_t MAX_TEXT = 700;  // longer than every buffer

void check(bool ok) {
  if (!ok) {
    __builtin_trap();
  }
}

// A heap copy of `text` with its NUL and nothing more.
struct heap_text {
  char* p;
  explicit heap_text(const std::string& text) {
    p = static_cast<char*>(malloc(text.size() + 1));
    memcpy(p, text.c_str(), text.size() + 1);
  }
  ~heap_text() { free(p); }
  heap_text(const heap_text&) = delete;
  heap_text& operator=(const heap_text&) = delete;
};

// A heap block of `size` bytes, filled with a byte that is no NUL.
struct heap_buf {
  char* p;
  size_t size;
  explicit heap_buf(size_t n) : p(static_cast<char*>(malloc(n))), size(n) {
    memset(p, 'Z', n);
  }
  ~heap_buf() { free(p); }
  heap_buf(const heap_buf&) = delete;
  heap_buf& operator=(const heap_buf&) = delete;
  bool holds_text() const { return strnlen(p, size) < size; }
};

void check_run_texts() {
  for (const char* buf : {run.editor_cmd, run.batch_form, run.item_arg,
                          run.base_buf, run.base_text}) {
    check(strnlen(buf, TEXT_BUF_SIZE) < TEXT_BUF_SIZE);
  }
}

void table_paths() {
  for (size_t i = 0; i < FUZZ_TABLES; ++i) {
    heap_buf dest(DB_PATH_SIZE);
    dest.p[0] = '\0';
    db_table_path(dest.p, "QARXX.DBF", fuzz_suffix(i));
    check(dest.holds_text());
  }
}

void setenv_or_unset(FuzzedDataProvider& in, const char* name) {
  if (in.ConsumeBool()) {
    setenv(name, in.ConsumeRandomLengthString(MAX_TEXT).c_str(), 1);
  } else {
    unsetenv(name);
  }
}

// The environment and the options, then what the driver does with them up
// to the opening of the tables. An -o value is replaced: the reader would
// create any file it names.
void options(FuzzedDataProvider& in) {
  setenv_or_unset(in, "MOLKEDIT");
  setenv_or_unset(in, "MOLKBASE");
  std::vector<std::string> args = {"molk"};
  while (args.size() < MAX_ARGS && in.remaining_bytes() > 0) {
    std::string arg = in.ConsumeRandomLengthString(MAX_TEXT);
    if (arg.size() >= 2 && arg[0] == '-' && arg[1] == 'o') {
      arg = "-o" + fuzz_path("OUT");
    }
    args.push_back(arg);
  }
  std::vector<heap_text*> texts;
  std::vector<char*> argv;
  for (const std::string& a : args) {
    texts.push_back(new heap_text(a));
    argv.push_back(texts.back()->p);
  }
  argv.push_back(nullptr);
  reset_run_state();
  option_result r = read_environment();
  if (r == OPTIONS_READ) {
    r = read_options(static_cast<int>(args.size()), argv.data());
  }
  check_run_texts();
  if (r == OPTIONS_READ) {
    size_t before = strlen(run.search_pattern);
    match_mode mode = normalize_pattern(run.search_pattern);
    check(mode <= MATCH_SUBSTRING && strlen(run.search_pattern) <= before);
    if (complete_base()) {
      check_run_texts();
      table_paths();
    }
  }
  out_close_file();
  for (heap_text* t : texts) {
    delete t;
  }
}

void pattern(FuzzedDataProvider& in) {
  std::string text = in.ConsumeRemainingBytesAsString();
  heap_text p(text);
  size_t before = strlen(p.p);
  match_mode mode = normalize_pattern(p.p);
  check(mode <= MATCH_SUBSTRING && strlen(p.p) <= before);
  heap_text q(text);
  check(trim_blanks(q.p) == q.p && strlen(q.p) <= before);
}

void paths(FuzzedDataProvider& in) {
  std::string text = in.ConsumeRemainingBytesAsString();
  heap_text path(text);
  heap_buf drive(SPLIT_DRIVE_SIZE);
  heap_buf dir(SPLIT_PART_SIZE);
  heap_buf name(SPLIT_PART_SIZE);
  heap_buf ext(SPLIT_PART_SIZE);
  split_path(path.p, drive.p, dir.p, name.p, ext.p);
  check(drive.holds_text() && dir.holds_text() && name.holds_text() &&
        ext.holds_text());
  check(strchr(path.p + (path.p[0] != '\0' && path.p[1] == ':' ? 2 : 0),
               '\\') == nullptr);
  reset_run_state();
  heap_text base(text);
  run.db_base = base.p;
  table_paths();
  run.db_base = nullptr;
}

void location_form(FuzzedDataProvider& in) {
  int32_t line = in.ConsumeIntegral<int32_t>();
  bool run_flag = in.ConsumeBool();
  heap_text form(in.ConsumeRandomLengthString(MAX_TEXT));
  heap_text file_name(in.ConsumeRemainingBytesAsString());
  char out[LOCATION_TEXT_SIZE];
  memset(out, 'Z', sizeof out);
  bool fits = fill_location_form(out, form.p, file_name.p, line);
  size_t len = strnlen(out, sizeof out);
  check(len < sizeof out && (fits || len == 0));
  reset_run_state();
  if (run_flag) {
    // Run: the name is looked up on the host, so it must stay in our
    // directory (drive C) and never lead out of it.
    std::string name = std::string("C:\\") + file_name.p;
    if (name.find("..") == std::string::npos) {
      run_location_command(name.c_str(), file_name.p, line, form.p, true);
    }
  } else {
    run_location_command(file_name.p, file_name.p, line, form.p, false);
  }
}

// The drive letters are mapped as the text says, but the directory that a
// name is looked up in is always ours: its names are not the host's.
void dos_names(FuzzedDataProvider& in) {
  drive_map drives =
      drive_map_parse(in.ConsumeRandomLengthString(MAX_TEXT).c_str());
  std::string dos_name = in.ConsumeRemainingBytesAsString();
  host_name_parts parts;
  if (!dos_name_split(drives, dos_name.c_str(), &parts)) {
    return;
  }
  check(parts.rest.find('\\') == std::string::npos);
  if (parts.rest.find("..") != std::string::npos) {
    return;  // it could lead out of our directory
  }
  parts.dir = fuzz_path("host");
  host_match_components(parts);
  shell_word(dos_name.c_str());
}

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() &&
         s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Host paths in lexical form: absolute, no empty, "." or ".." component,
// unchanged by a second pass, and below a folder only as a path that the
// rest leads back to.
void host_paths(FuzzedDataProvider& in) {
  std::string folder =
      host_path_absolute(in.ConsumeRandomLengthString(MAX_TEXT), "/");
  std::string path = in.ConsumeRemainingBytesAsString();
  std::string abs = host_path_absolute(path, folder);
  check(abs[0] == '/' && (abs == "/" || abs.back() != '/'));
  check(abs.find("//") == std::string::npos &&
        abs.find("/./") == std::string::npos &&
        abs.find("/../") == std::string::npos && !ends_with(abs, "/.") &&
        !ends_with(abs, "/.."));
  check(host_path_absolute(abs, "/") == abs);
  std::string rel;
  if (host_path_below(abs, folder, &rel)) {
    check(!rel.empty() && rel[0] != '/');
    check(host_path_absolute(rel, folder) == abs);
  }
}

// A set file's name from a base, then a set file's text: the lines it
// takes hold a base each, within the limits, joined with a set file's
// folder within SET_BASE_MAX.
void set_files(FuzzedDataProvider& in) {
  std::string set_path = in.ConsumeRandomLengthString(MAX_TEXT);
  heap_text base(set_path);
  heap_buf dest(SET_PATH_SIZE);
  db_set_file_of(base.p, dest.p);
  check(dest.holds_text());
  std::string text = in.ConsumeRemainingBytesAsString();
  std::vector<std::string> lines;
  if (!set_parse(text.data(), text.size(), &lines)) {
    return;
  }
  check(!lines.empty() && lines.size() <= SET_PARTS_MAX);
  for (const std::string& line : lines) {
    check(!line.empty() && line.find('\n') == std::string::npos);
    std::string joined;
    if (set_part_base(set_path.c_str(), line, &joined)) {
      check(joined.size() <= SET_BASE_MAX);
    }
  }
}

using piece = void (*)(FuzzedDataProvider&);
constexpr piece PIECES[] = {options,   pattern,    paths,    location_form,
                            dos_names, host_paths, set_files};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet_stdout();
  // A small tree for the case-blind lookup of the DOS name components.
  fuzz_make_dir(fuzz_path("host/Src/lib"));
  fuzz_make_dir(fuzz_path("host/SRC"));
  fuzz_write(fuzz_path("host/Src/Main.c"), std::string("x"));
  fuzz_write(fuzz_path("host/readme"), std::string("x"));
  setenv("MOLKDRIVES",
         ("C=" + fuzz_path("host") + ";d=" + fuzz_path("host/Src")).c_str(), 1);
  if (chdir(fuzz_dir().c_str()) != 0) {
    abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) {
    return 0;
  }
  FuzzedDataProvider in(data + 1, size - 1);
  PIECES[data[0] % (sizeof PIECES / sizeof PIECES[0])](in);
  return 0;
}
