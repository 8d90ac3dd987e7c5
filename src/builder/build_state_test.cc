// builder/build_state_test.cc: a build state reads back as it was written,
// and a state file that is missing, damaged, of another version or of
// other options is told apart and never used.
#include "builder/build_state.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace molkdb {

namespace {

// Builds a small scan result in memory, has state_image turn it into bytes and hands these, whole
// or altered, to parse_state, which answers with a verdict, the state and a detail text. The tests
// share the sample and these two constants, the program text and options text that a reader must
// present again; a mismatch in either has its own verdict. read_state is tried on real paths, one
// missing and one a directory. state_options is tested apart, by comparing the texts it makes of
// different option sets.
constexpr const char* PROGRAM = "molkdb 1.35 test";
constexpr const char* OPTIONS = "prototypes=0\nkeep-first=0\ndrives=C=/;\n";

// Two files: one read in full, one only tagged (past a -k cut).
struct sample {
  tree_scan scan;
  std::vector<file_result> files;
  sample() {
    scan.names = {"main", "helper", "unused"};
    file_result a;
    a.path = "/s/a.c";
    a.stamp = {120, 1700000000, 123456789};
    a.tagged = a.scanned = true;
    a.lines = 9;
    a.uses = {{2, 1}, {7, 0}};
    // 4000000000 needs all 32 bits, so a hash stored any narrower would not come back equal.
    a.words = {17, 4000000000u};
    file_result b;
    b.path = "/s/b.c";
    // A time before 1970: the seconds are signed and must keep their sign.
    b.stamp = {7, -5, 0};
    b.tagged = true;
    files = {a, b};
    scan.tags = {{0, 1, 1, 3, true, true},
                 {0, 0, 5, 9, true, false},
                 {1, 2, 1, 1, false, false}};
  }
};

// Puts the tags of a file in one string, so that one comparison covers their order, number and
// fields; "b" marks a body, "s" a file-local tag, and a space ends each.
std::string tags_text(const file_result& r) {
  std::string s;
  for (const file_tag& t : r.tags) {
    s += t.name + ":" + std::to_string(t.line) + "-" + std::to_string(t.end) +
         (t.body ? "b" : "") + (t.file_local ? "s" : "") + " ";
  }
  return s;
}

TEST(BuildState, ReadsBackWhatWasWritten) {
  sample s;
  std::string image = state_image(PROGRAM, OPTIONS, s.scan, s.files);
  build_state back;
  std::string detail;
  ASSERT_EQ(parse_state(image, PROGRAM, OPTIONS, &back, &detail), STATE_USABLE);
  EXPECT_EQ(back.names, s.scan.names);
  ASSERT_EQ(back.files.size(), 2u);
  const file_result& a = back.files[0];
  EXPECT_EQ(a.path, "/s/a.c");
  EXPECT_EQ(a.stamp, s.files[0].stamp);
  EXPECT_TRUE(a.tagged && a.scanned);
  EXPECT_EQ(a.lines, 9u);
  // The tags were given only in scan.tags, by index; they come back inside their file with the
  // names filled in.
  EXPECT_EQ(tags_text(a), "helper:1-3bs main:5-9b ");
  ASSERT_EQ(a.uses.size(), 2u);
  EXPECT_EQ(a.uses[1].line, 7u);
  EXPECT_EQ(a.uses[1].name, 0u);
  EXPECT_EQ(a.words, s.files[0].words);
  const file_result& b = back.files[1];
  EXPECT_EQ(b.stamp.mtime_sec, -5);
  EXPECT_TRUE(b.tagged);
  EXPECT_FALSE(b.scanned);
  EXPECT_EQ(tags_text(b), "unused:1-1 ");
}

TEST(BuildState, EveryShorterImageIsDamaged) {
  sample s;
  std::string image = state_image(PROGRAM, OPTIONS, s.scan, s.files);
  // Goes from the empty image to one byte short of the whole, so cuts inside the header must also
  // count as damage, not as another version or program.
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
  // The body starts at byte 28 and the check covers the body alone; the check's eight bytes stand
  // just before it, at 20 to 27, lowest byte first. A change that keeps the body's size therefore
  // needs no other header field made again.
  std::string_view body = std::string_view(image).substr(28);
  uint64_t check = state_check(body);
  for (int i = 0; i < 8; ++i) {
    image[20 + static_cast<size_t>(i)] =
        static_cast<char>((check >> (8 * i)) & 0xFF);
  }
  return image;
}

TEST(BuildState, EachWayOfGoingWrongIsToldApart) {
  sample s;
  std::string image = state_image(PROGRAM, OPTIONS, s.scan, s.files);
  // The two uses of a.c (count 2; line 2, name 1; 5 lines on, name 0), the
  // name of the second made 3 of 3 names.
  size_t uses = image.find(std::string("\x02\0\0\0\x04\x01\x0a\x00", 8));
  // Without this stop a failed search would make uses + 7 wrap round to 6, and the change would
  // hit the header instead.
  ASSERT_NE(uses, std::string::npos);
  std::string bad_index = image;
  // Offset 7 passes the four bytes of the count, then line, name and line of one byte each. Names
  // run from 0 to 2, so 3 is the first index out of range.
  bad_index[uses + 7] = 3;
  const struct {
    const char* what;
    std::string bytes;
    const char* program;
    const char* options;
    state_verdict want;
  } cases[] = {
      {"as written", image, PROGRAM, OPTIONS, STATE_USABLE},
      {"a byte of the body changed",
       image.substr(0, 40) + static_cast<char>(image[40] ^ 1) +
           image.substr(41),
       PROGRAM, OPTIONS, STATE_DAMAGED},
      {"one byte more", image + "x", PROGRAM, OPTIONS, STATE_DAMAGED},
      {"another magic", "X" + image.substr(1), PROGRAM, OPTIONS, STATE_DAMAGED},
      {"another format version", image.substr(0, 8) + '\x02' + image.substr(9),
       PROGRAM, OPTIONS, STATE_FOREIGN},
      {"written by another program", image, "molkdb 1.36", OPTIONS,
       STATE_FOREIGN},
      {"other options", image, PROGRAM, "prototypes=1\nkeep-first=0\n",
       STATE_OTHER_OPTIONS},
      {"a use of a name that is not there", rechecked(bad_index), PROGRAM,
       OPTIONS, STATE_DAMAGED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    build_state back;
    std::string detail;
    EXPECT_EQ(parse_state(c.bytes, c.program, c.options, &back, &detail),
              c.want);
    // A refused state must hand back no files, so that a caller cannot go on with half of one.
    if (c.want != STATE_USABLE) {
      EXPECT_TRUE(back.files.empty());
    }
  }
}

TEST(BuildState, OtherOptionsAreNamed) {
  sample s;
  std::string image = state_image(PROGRAM, OPTIONS, s.scan, s.files);
  build_state back;
  std::string detail;
  EXPECT_EQ(
      parse_state(image, PROGRAM, "prototypes=1\nkeep-first=0\ndrives=D=/x;\n",
                  &back, &detail),
      STATE_OTHER_OPTIONS);
  // keep-first is the same on both sides and so is not listed; the names come in the order of the
  // options text.
  EXPECT_EQ(detail, "prototypes, drives");
}

TEST(BuildState, FilesOutOfPathOrderAreDamaged) {
  sample s;
  // Only the paths change places, giving b.c before a.c. The image is otherwise well formed, so it
  // is the order itself that the reader must refuse.
  std::swap(s.files[0].path, s.files[1].path);
  std::string image = state_image(PROGRAM, OPTIONS, s.scan, s.files);
  build_state back;
  std::string detail;
  EXPECT_EQ(parse_state(image, PROGRAM, OPTIONS, &back, &detail),
            STATE_DAMAGED);
}

TEST(BuildState, MissingFileIsToldFromAnUnreadableOne) {
  char tmpl[] = "/tmp/molkdb_state_XXXXXX";
  std::filesystem::path dir = mkdtemp(tmpl);
  build_state back;
  std::string detail;
  EXPECT_EQ(read_state((dir / "QARST.DAT").string(), PROGRAM, OPTIONS, &back,
                       &detail),
            STATE_MISSING);
  // A directory under the state's name exists but cannot be read as a file, even by root, whom
  // file permissions would not stop.
  std::filesystem::create_directory(dir / "QARST.DAT");
  EXPECT_EQ(read_state((dir / "QARST.DAT").string(), PROGRAM, OPTIONS, &back,
                       &detail),
            STATE_DAMAGED);
  std::filesystem::remove_all(dir);
}

TEST(BuildState, OptionsNameWhatShapesTheTables) {
  molkdb_options a, b;
  a.drives = b.drives = {{'C', "/"}};
  EXPECT_EQ(state_options(a), state_options(b));
  // These settings change how a run goes, not what it finds; if they were in the text, a mere
  // change of -j would make a state unusable.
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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a fresh copy of `a`, so exactly one option differs and a difference in
    // the text can come from that one alone.
    molkdb_options o = a;
    c.change(&o);
    EXPECT_NE(state_options(o), state_options(a));
  }
}

}  // namespace

}  // namespace molkdb
