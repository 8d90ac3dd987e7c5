// builder/reading/build_state_test.cc: a build state reads back as it was
// written, and a state file that is missing, damaged, of another version, of
// other options or beside other tables is told apart and never used.
#include "builder/reading/build_state.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "builder/reading/tokens.h"
#include "platform/platform_testutil.h"

namespace molkdb {

namespace {

constexpr const char* PROGRAM = "molkdb 1.35 test";
constexpr const char* OPTIONS = "prototypes=0\nkeep-first=0\ndrives=C=/;\n";

// Two files: a C file read in full, a Python file only tagged (past a -k
// cut).
struct sample {
  tree_scan scan;
  std::vector<uint8_t> groups;
  std::vector<file_result> files;
  build_command command = {{"--prototypes", "--drive=C=/s"}, {"/s", "/t/x.c"}};
  sample() {
    scan.names = {"main", "helper", "unused", "MAX"};
    groups = {0, 0, 7, 0};
    file_result a;
    a.path = "/s/a.c";
    a.lang = find_language("C");
    a.stamp = {120, 1700000000, 123456789};
    a.tagged = a.scanned = true;
    a.lines = 9;
    a.uses = {{2, 1, PLACE_CODE, USE_CALL},
              {7, 0, PLACE_MEMBER},
              {8, 3, PLACE_MACRO, USE_THROUGH}};
    a.words = {17, 4000000000u};
    file_result b;
    b.path = "/s/b.py";
    b.lang = find_language("Python");
    b.stamp = {7, -5, 0};
    b.tagged = true;
    files = {a, b};
    scan.tags = {
        {{1, 3, true, true, false, false, false, "function", 'F'}, 0, 1},
        {{4, 4, true, false, false, true, false, "macro", 'M'}, 0, 3},
        {{5, 9, true, false, true}, 0, 0},
        {{1, 1, false, false, false, false, false, "function", 'P'}, 1, 2}};
  }
  std::string image() const {
    return state_image(PROGRAM, OPTIONS, scan, groups, files, command);
  }
};

std::string tags_text(const file_result& r) {
  std::string s;
  for (const file_tag& t : r.tags) {
    s += t.name + ":" + std::to_string(t.line) + "-" + std::to_string(t.end) +
         (t.body ? "b" : "") + (t.file_local ? "s" : "") +
         (t.member ? "m" : "") + (t.macro ? "d" : "") + "/" +
         std::to_string(t.group) + "/" + t.kind + "/" + t.role + " ";
  }
  return s;
}

TEST(BuildState, ReadsBackWhatWasWritten) {
  sample s;
  std::string image = s.image();
  build_state back;
  std::string detail;
  ASSERT_EQ(parse_state(image, PROGRAM, OPTIONS, &back, &detail), STATE_USABLE);
  EXPECT_EQ(back.names, s.scan.names);
  EXPECT_EQ(back.groups, s.groups);
  ASSERT_EQ(back.files.size(), 2u);
  const file_result& a = back.files[0];
  EXPECT_EQ(a.path, "/s/a.c");
  EXPECT_EQ(a.lang, find_language("C"));
  EXPECT_EQ(a.stamp, s.files[0].stamp);
  EXPECT_TRUE(a.tagged && a.scanned);
  EXPECT_EQ(a.lines, 9u);
  EXPECT_EQ(tags_text(a),
            "helper:1-3bs/0/function/F MAX:4-4bd/0/macro/M main:5-9bm/0//  ");
  ASSERT_EQ(a.uses.size(), 3u);
  for (size_t i = 0; i < a.uses.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(a.uses[i].line, s.files[0].uses[i].line);
    EXPECT_EQ(a.uses[i].name, s.files[0].uses[i].name);
    EXPECT_EQ(a.uses[i].place, s.files[0].uses[i].place);
    EXPECT_EQ(a.uses[i].call, s.files[0].uses[i].call);
  }
  EXPECT_EQ(a.words, s.files[0].words);
  const file_result& b = back.files[1];
  EXPECT_EQ(b.lang, find_language("Python"));
  EXPECT_EQ(b.stamp.mtime_sec, -5);
  EXPECT_TRUE(b.tagged);
  EXPECT_FALSE(b.scanned);
  EXPECT_EQ(tags_text(b), "unused:1-1/7/function/P ");
}

// The command line is read back whatever program and options wrote the
// state (a plain -u takes it), never from a damaged one.
TEST(BuildState, CommandReadsBackFromAnyProgram) {
  sample s;
  std::string image = s.image();
  build_command back;
  ASSERT_EQ(parse_state_command(image, &back), STATE_USABLE);
  EXPECT_EQ(back, s.command);
  sample none;
  none.command = {};
  ASSERT_EQ(parse_state_command(none.image(), &back), STATE_USABLE);
  EXPECT_EQ(back, build_command{});
  // The language of the .c files comes back from its line of the options.
  std::string cxx = state_image(PROGRAM, std::string(OPTIONS) + "c-files=C++\n",
                                s.scan, s.groups, s.files, s.command);
  ASSERT_EQ(parse_state_command(cxx, &back), STATE_USABLE);
  EXPECT_TRUE(back.c_files_cxx);
  std::string other_version = image;
  other_version[8] = 9;
  EXPECT_EQ(parse_state_command(other_version, &back), STATE_FOREIGN);
  for (size_t n = 0; n < image.size(); n += 7) {
    SCOPED_TRACE(n);
    EXPECT_EQ(parse_state_command(std::string_view(image).substr(0, n), &back),
              STATE_DAMAGED);
  }
}

// With -k the files of a run follow the arguments; the record keeps them in
// path order all the same (an update looks them up by path): the files of
// the sample the other way round give the same bytes.
TEST(BuildState, FilesInPathOrderWhateverTheirOrderInTheRun) {
  sample s;
  sample turned;
  std::swap(turned.files[0], turned.files[1]);
  turned.scan.tags = {
      {{1, 1, false, false, false, false, false, "function", 'P'}, 0, 2},
      {{1, 3, true, true, false, false, false, "function", 'F'}, 1, 1},
      {{4, 4, true, false, false, true, false, "macro", 'M'}, 1, 3},
      {{5, 9, true, false, true}, 1, 0}};
  EXPECT_EQ(turned.image(), s.image());
}

TEST(BuildState, EveryShorterImageIsDamaged) {
  sample s;
  std::string image = s.image();
  for (size_t n = 0; n < image.size(); ++n) {
    SCOPED_TRACE(n);
    build_state back;
    std::string detail;
    EXPECT_EQ(parse_state(std::string_view(image).substr(0, n), PROGRAM,
                          OPTIONS, &back, &detail),
              STATE_DAMAGED);
  }
}

// The header's length and check, made again for a changed body: a state
// that passes the check but does not hold together.
std::string rechecked(std::string image) {
  std::string_view body = std::string_view(image).substr(STATE_BODY_AT);
  uint64_t check = state_check(body);
  for (int i = 0; i < 8; ++i) {
    image[20 + static_cast<size_t>(i)] =
        static_cast<char>((check >> (8 * i)) & 0xFF);
  }
  return image;
}

TEST(BuildState, EachWayOfGoingWrongIsToldApart) {
  sample s;
  std::string image = s.image();
  // The uses of a.c (count 3; line 2, name 1 in code, a call; 5 lines on,
  // name 0 as a member; ...), the name of the second made 4 of 4 names, or
  // its call mark one that is not (its two bits of place hold only places).
  size_t uses = image.find(std::string("\x03\0\0\0\x04\x14\x0a\x01", 8));
  ASSERT_NE(uses, std::string::npos);
  std::string bad_index = image;
  bad_index[uses + 7] = 4 << 4 | PLACE_MEMBER;
  std::string bad_call = image;
  bad_call[uses + 7] = 3 << 2 | PLACE_MEMBER;
  // The kind and role of a.c's first tag (helper, line 1, end 3, flags 3),
  // made one past the kinds and no role.
  size_t tag = image.find(std::string("\x01\0\0\0\x03\0\0\0\x03\0F", 11));
  ASSERT_NE(tag, std::string::npos);
  std::string bad_kind = image;
  bad_kind[tag + 9] = 3;
  std::string bad_role = image;
  bad_role[tag + 10] = 'X';
  // The language of a.c, the byte before its flags (tagged and scanned),
  // made one past the last.
  size_t flags = image.find(std::string("\x15\xcd\x5b\x07\x00\x03", 6));
  ASSERT_NE(flags, std::string::npos);
  std::string bad_language = image;
  bad_language[flags + 4] = static_cast<char>(all_languages().size());
  const struct {
    const char* what;
    std::string bytes;
    const char* program;
    const char* options;
    state_verdict want;
  } cases[] = {
      {"as written", image, PROGRAM, OPTIONS, STATE_USABLE},
      {"a byte of the body changed",
       image.substr(0, STATE_BODY_AT + 12) +
           static_cast<char>(image[STATE_BODY_AT + 12] ^ 1) +
           image.substr(STATE_BODY_AT + 13),
       PROGRAM, OPTIONS, STATE_DAMAGED},
      {"one byte more", image + "x", PROGRAM, OPTIONS, STATE_DAMAGED},
      {"another magic", "X" + image.substr(1), PROGRAM, OPTIONS, STATE_DAMAGED},
      {"the first format version",
       image.substr(0, 8) + '\x01' + image.substr(9), PROGRAM, OPTIONS,
       STATE_FOREIGN},
      {"a first version's header alone", image.substr(0, 8) + '\x01', PROGRAM,
       OPTIONS, STATE_DAMAGED},
      {"written by another program", image, "molkdb 1.36", OPTIONS,
       STATE_FOREIGN},
      {"other options", image, PROGRAM, "prototypes=1\nkeep-first=0\n",
       STATE_OTHER_OPTIONS},
      {"a use of a name that is not there", rechecked(bad_index), PROGRAM,
       OPTIONS, STATE_DAMAGED},
      {"a call mark that is not there", rechecked(bad_call), PROGRAM, OPTIONS,
       STATE_DAMAGED},
      {"a kind that is not there", rechecked(bad_kind), PROGRAM, OPTIONS,
       STATE_DAMAGED},
      {"a role that is not there", rechecked(bad_role), PROGRAM, OPTIONS,
       STATE_DAMAGED},
      {"a language that is not there", rechecked(bad_language), PROGRAM,
       OPTIONS, STATE_DAMAGED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    build_state back;
    std::string detail;
    EXPECT_EQ(parse_state(c.bytes, c.program, c.options, &back, &detail),
              c.want);
    if (c.want != STATE_USABLE) {
      EXPECT_TRUE(back.files.empty());
    }
  }
}

TEST(BuildState, OtherOptionsAreNamed) {
  sample s;
  std::string image = s.image();
  build_state back;
  std::string detail;
  EXPECT_EQ(
      parse_state(image, PROGRAM, "prototypes=1\nkeep-first=0\ndrives=D=/x;\n",
                  &back, &detail),
      STATE_OTHER_OPTIONS);
  EXPECT_EQ(detail, "prototypes, drives");
}

// The writer keeps the files in path order; a record that does not is
// damaged: its second path, /s/b.py, made /s/a.bb, sorts before /s/a.c
// (made /s/b.pz, it still sorts after it).
TEST(BuildState, FilesOutOfPathOrderAreDamaged) {
  const struct {
    const char* rest;
    state_verdict want;
  } cases[] = {{"b.pz", STATE_USABLE}, {"a.bb", STATE_DAMAGED}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rest);
    sample s;
    std::string image = s.image();
    size_t at = image.find("b.py");
    ASSERT_NE(at, std::string::npos);
    image = rechecked(image.replace(at, 4, c.rest));
    build_state back;
    std::string detail;
    EXPECT_EQ(parse_state(image, PROGRAM, OPTIONS, &back, &detail), c.want);
  }
}

TEST(BuildState, MissingFileIsToldFromAnUnreadableOne) {
  temp_dir d;
  const std::vector<std::string> tables = {d.at("FS"), d.at("FD"), d.at("FE"),
                                           d.at("FF")};
  build_state back;
  std::string detail;
  EXPECT_EQ(
      read_state(d.at("QARST.DAT"), tables, PROGRAM, OPTIONS, &back, &detail),
      STATE_MISSING);
  ASSERT_TRUE(make_dir(d.at("QARST.DAT")));
  EXPECT_EQ(
      read_state(d.at("QARST.DAT"), tables, PROGRAM, OPTIONS, &back, &detail),
      STATE_DAMAGED);
}

// The state names the tables it was written with by their sizes, times,
// headers (their first 32 bytes) and checks: a table of its size, time and
// header is trusted unread, any other is read and checked, and beside
// other tables the state is not used.
TEST(BuildState, UsedOnlyBesideItsOwnTables) {
  temp_dir d;
  std::vector<std::string> tables;
  for (const char* t : {"FS", "FD", "FE", "FF", "FN", "FC"}) {
    tables.push_back(d.at(t));
  }
  const std::string header(32, 'h');
  const std::vector<std::string> images = {header + "fs bytes", "fd", "",
                                           "ff bytes",          "fn", "fc"};
  const file_time written = {1700000000, 123456789};
  sample s;
  std::string image = s.image();
  seal_state(images, written, &image);
  ASSERT_TRUE(write_file(d.at("ST"), image));
  auto stamp = [&](const std::string& path) {
    timespec times[2] = {{0, UTIME_OMIT}, {written.sec, written.nsec}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  };
  const struct {
    const char* what;
    size_t table;
    std::string bytes;  // empty with `gone`: no such file
    bool stamped;       // given the recorded time
    state_verdict want;
  } cases[] = {
      {"its own tables", 0, header + "fs bytes", true, STATE_USABLE},
      {"its own bytes at another time", 0, header + "fs bytes", false,
       STATE_USABLE},
      {"other bytes at another time", 0, header + "fs bytez", false,
       STATE_OTHER_TABLES},
      {"other bytes after the header, at its time (unread)", 0,
       header + "fs bytez", true, STATE_USABLE},
      {"another header", 0, "H" + header.substr(1) + "fs bytes", true,
       STATE_OTHER_TABLES},
      {"a table of another size", 3, "ff byte", true, STATE_OTHER_TABLES},
      {"an empty table filled", 2, "x", true, STATE_OTHER_TABLES},
      {"a table missing", 1, "", false, STATE_OTHER_TABLES},
      {"the spellings of other bytes", 4, "fm", false, STATE_OTHER_TABLES},
      {"the call marks missing", 5, "", false, STATE_OTHER_TABLES},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (size_t t = 0; t < tables.size(); ++t) {
      ASSERT_TRUE(write_file(tables[t], images[t]));
      stamp(tables[t]);
    }
    if (c.bytes.empty()) {
      std::filesystem::remove(tables[c.table]);
    } else {
      ASSERT_TRUE(write_file(tables[c.table], c.bytes));
      if (c.stamped) {
        stamp(tables[c.table]);
      }
    }
    build_state back;
    std::string detail;
    EXPECT_EQ(read_state(d.at("ST"), tables, PROGRAM, OPTIONS, &back, &detail),
              c.want);
    EXPECT_EQ(back.files.size(), c.want == STATE_USABLE ? 2u : 0u);
  }
}

TEST(BuildState, OptionsNameWhatShapesTheTables) {
  molkdb_options a, b;
  a.drives = b.drives = {{'C', "/"}};
  a.languages = b.languages = {find_language("C"), find_language("C++")};
  EXPECT_EQ(state_options(a), state_options(b));
  b.jobs = 7;
  b.quiet = true;
  b.update = true;
  EXPECT_EQ(state_options(a), state_options(b)) << "-j, -q and -u do not";
  const struct {
    const char* what;
    void (*change)(molkdb_options*);
  } cases[] = {
      {"-p", [](molkdb_options* o) { o->build.prototypes = true; }},
      {"-k", [](molkdb_options* o) { o->build.keep_first = true; }},
      {"--keep-case", [](molkdb_options* o) { o->keep_case = true; }},
      {"--drive", [](molkdb_options* o) { o->drives[0].root = "/src"; }},
      {"--ctags", [](molkdb_options* o) { o->ctags = "/bin/true"; }},
      {"--languages",
       [](molkdb_options* o) { o->languages.push_back(find_language("Go")); }},
      {"--languages in another order",
       [](molkdb_options* o) { std::swap(o->languages[0], o->languages[1]); }},
      {"--kinds of a class",
       [](molkdb_options* o) { o->kinds.classes[KIND_MACRO] = false; }},
      {"--kinds of a ctags kind",
       [](molkdb_options* o) { o->kinds.kinds.push_back("struct"); }},
      {"--map", [](molkdb_options* o) { o->maps.push_back("--map-C=+.x"); }},
      {".c files as C++", [](molkdb_options* o) { o->c_files_cxx = true; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    molkdb_options o = a;
    c.change(&o);
    EXPECT_NE(state_options(o), state_options(a));
  }
}

}  // namespace

}  // namespace molkdb
