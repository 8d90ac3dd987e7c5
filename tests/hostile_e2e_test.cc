// tests/hostile_e2e_test.cc: databases whose FNAME, PATH or NAME hold shell
// syntax, control characters, NUL bytes, 0xFF bytes or the longest values
// the fields take: every query prints them as stored, editor mode hands a
// file name to the command processor as one word and runs nothing else,
// and no buffer is overrun (the sanitizer build runs these too).
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e_db.h"

namespace {

const std::string ASK_FOO = "'FOO' found - edit? (Y[es] N[o] Q[uit]) ";

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// One definition, FOO at line 120, in the given source file, with one
// reference at line 7 that lies in the same file.
db_rows defined_in(const std::string& fname, const std::string& path) {
  return {.fs = {{"FOO", 1}},
          .fd = {{1, 120}},
          .fe = {{"E", 1, 1, 7}},
          .ff = {{fname, path, "C"}}};
}

}  // namespace

TEST(HostileE2e, FileNamesArePrintedAsStoredAndNeverRun) {
  temp_dir work;  // the working directory of every run
  const std::string editor = write_recording_editor(work);
  const std::string long_path = "\\" + std::string(253, 'P') + "\\";
  // clang-format off
  const struct {
    const char* name;
    std::string fname;
    std::string path;
    std::string shown;  // the full file name as every line shows it
    bool cmd_refuses = false;  // cmd.exe cannot take it literally
  } cases[] = {
      {"a semicolon", "x; touch pwned; y.c", "\\SRC\\", "C:\\SRC\\x; touch pwned; y.c"},
      {"a command substitution", "$(touch pwned).c", "\\SRC\\", "C:\\SRC\\$(touch pwned).c"},
      {"backquotes", "`touch pwned`.c", "\\SRC\\", "C:\\SRC\\`touch pwned`.c"},
      {"single quotes", "it's '$(touch pwned)'.c", "\\SRC\\",
       "C:\\SRC\\it's '$(touch pwned)'.c"},
      {"double quotes and redirections", "\"a\" && touch pwned || >pwned <b.c", "\\SRC\\",
       "C:\\SRC\\\"a\" && touch pwned || >pwned <b.c", true},
      {"a variable and a glob", "$HOME*?[a].c", "\\SRC\\", "C:\\SRC\\$HOME*?[a].c"},
      {"conversion directives", "%s%d%n%%%99999s.c", "\\SRC\\",
       "C:\\SRC\\%s%d%n%%%99999s.c", true},
      {"control characters", "a\x01\x07\t\x1b[1m\r\nb.c", "\\SRC\\",
       "C:\\SRC\\a\x01\x07\t\x1b[1m\r\nb.c", true},
      {"shell syntax in PATH", "MAIN.C", "\\$(touch pwned);`touch pwned`\\",
       "C:\\$(touch pwned);`touch pwned`\\MAIN.C"},
      {"a NUL byte ends the text", std::string("GOOD.C\0; touch pwned", 20), "\\SRC\\",
       "C:\\SRC\\GOOD.C"},
      {"255 characters", std::string(255, 'N'), "\\SRC\\",
       "C:\\SRC\\" + std::string(255, 'N')},
      {"255 bytes 0xFF", std::string(255, '\xff'), "\\SRC\\",
       "C:\\SRC\\" + std::string(255, '\xff')},
      {"255 characters in PATH and in FNAME", std::string(255, 'F'), long_path,
       "C:" + long_path + std::string(255, 'F')},
      {"0xFF bytes in PATH", "X.C", "\\" + std::string(200, '\xff') + "\\",
       "C:\\" + std::string(200, '\xff') + "\\X.C"},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const db_rows rows = defined_in(c.fname, c.path);
    const run_options in_work = {.input = "y", .cwd = work.path};
    // The short names fit a batch line and a command of 199 characters,
    // the long ones neither.
    const bool fits = c.shown.size() < 100;

    run_result r = run_on_rows(rows, {"-F"}, in_work);
    EXPECT_EQ(r.out, c.shown + "\n");
    EXPECT_EQ(r.status, 101);

    r = run_on_rows(rows, {"FOO"}, in_work);
    EXPECT_EQ(r.out, "FOO: " + c.shown + "(120)\n");
    EXPECT_EQ(r.status, 101);

    r = run_on_rows(rows, {"-RFOO"}, in_work);
    EXPECT_EQ(r.out, c.shown + "\t7\n");
    EXPECT_EQ(r.status, 101);

    if (c.shown.size() <= 299 && argument_reaches_target(c.shown)) {
      r = run_on_rows(rows, {"-D" + c.shown}, in_work);
      EXPECT_EQ(r.out, "FOO\t120\n");
      EXPECT_EQ(r.status, 101);
    }

    // A line that does not fit 199 characters is refused, never cut.
    r = run_on_rows(rows, {"-b", "FOO"}, in_work);
    EXPECT_EQ(r.out,
              fits ? c.shown + " 120\n"
                   : "error - batch line for '" + c.shown +
                         "' is longer than 199 characters, not printed\n");
    EXPECT_EQ(r.status, 101);

    // The drive is not mapped: the DOS name goes to the editor as one
    // argument, and the shell finds nothing else to run. A name that
    // cmd.exe cannot take literally is not handed to it at all.
    std::string edited =
        windows_target() && c.cmd_refuses
            ? "error - command for '" + c.shown +
                  "' cannot pass the file name literally, not run\n"
        : fits ? "[" + c.shown + "][120]\n"
               : "error - command for '" + c.shown +
                     "' is longer than 199 characters, not run\n";
    r = run_on_rows(rows, {"-E" + editor + " %s %d", "-e", "FOO"}, in_work);
    EXPECT_EQ(r.out, ASK_FOO + "Y\nerror, file '" + c.shown + "' not found\n" +
                         edited);
    EXPECT_EQ(r.status, 101);
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(exists(work.at("pwned")));
  }
}

TEST(HostileE2e, NulFilledFileNameIsEmpty) {
  const db_rows rows = defined_in(std::string(255, '\0'), "\\SRC\\");
  // clang-format off
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {"the list shows the location alone", {"-F"}, "C:\\SRC\\\n"},
      {"the lookup passes it over", {"FOO"}, ""},
      {"so does batch mode", {"-b", "FOO"}, ""},
      {"and editor mode asks nothing", {"-e", "FOO"}, ""},
      {"the cross-reference list shows the location", {"-RFOO"}, "C:\\SRC\\\t7\n"},
      {"the contents list finds it by its location", {"-Dc:\\src\\"}, "FOO\t120\n"},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    run_result r = run_on_rows(rows, c.args, {.input = "y"});
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 101);
  }
}

TEST(HostileE2e, ExistingFileWithShellSyntaxIsEditedAsOneArgument) {
  temp_dir work;
  const std::string editor = write_recording_editor(work);
  const long long mtime = 803223930;  // 15 June 1995 13:45:30 Greenwich time
  const std::string fname = "it's $(touch pwned); `touch pwned`.c";
  // The drive's directory holds blanks and shell syntax of its own (no
  // semicolon: it separates the entries of MOLKDRIVES).
  const std::string drive_dir = "drive c $(touch pwned) 'x'";
  write_source(work, drive_dir + "/SRC/" + fname, "int x;\n", mtime);
  db_rows rows = defined_in(fname, "\\SRC\\");
  rows.ff[0].ftime = ftime_of(mtime);
  rows.ff[0].size = 7;
  run_result r =
      run_on_rows(rows, {"-E" + editor + " %s %d", "-e", "FOO"},
                  {.env = {{"MOLKDRIVES", "C=" + work.at(drive_dir)}},
                   .input = "y",
                   .cwd = work.path});
  // Found on the host, unchanged: no message, no second question.
  EXPECT_EQ(r.out, ASK_FOO + "Y\n[" +
                       mapped_host_name(work.at(drive_dir), "SRC/" + fname) +
                       "][120]\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 101);
  EXPECT_FALSE(exists(work.at("pwned")));
  EXPECT_FALSE(exists(work.at(drive_dir + "/SRC/pwned")));
}

TEST(HostileE2e, ItemNamesArePrintedAsStored) {
  const struct {
    const char* name;
    std::string item;  // upper case, so that -R can name it
  } cases[] = {
      {"shell syntax", "$(TOUCH PWNED);`TOUCH PWNED`'\"X"},
      {"control characters", "\x01\x1b[2J\r\n\t\x7f"},
      {"80 bytes 0xFF", std::string(80, '\xff')},
      {"80 characters", std::string(80, 'N')},
      {"percent signs", "%S%D%N%%"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    temp_dir work;
    db_rows rows = defined_in("MAIN.C", "\\SRC\\");
    rows.fs[0].name = c.item;
    const std::string editor = write_recording_editor(work);
    const run_options in_work = {.input = "y", .cwd = work.path};
    // clang-format off
    const struct {
      std::vector<std::string> args;
      std::string out;
    } runs[] = {
        {{"*"}, c.item + ": C:\\SRC\\MAIN.C(120)\n"},
        {{"-a", "*"}, c.item + "\n"},
        {{"-B", "*"}, c.item + "\t1\n"},
        {{"-b", "*"}, "C:\\SRC\\MAIN.C 120\n"},
        {{"-R" + c.item}, "C:\\SRC\\MAIN.C\t7\n"},
        {{"-DC:\\SRC\\MAIN.C"}, c.item + "\t120\n"},
        {{"-E" + editor + " %s %d", "-e", "*"},
         "'" + c.item + "' found - edit? (Y[es] N[o] Q[uit]) Y\n"
         "error, file 'C:\\SRC\\MAIN.C' not found\n[C:\\SRC\\MAIN.C][120]\n"},
    };
    // clang-format on
    for (const auto& run : runs) {
      SCOPED_TRACE(run.args.front());
      if (!argument_reaches_target(run.args.front())) {
        continue;
      }
      run_result r = run_on_rows(rows, run.args, in_work);
      EXPECT_EQ(r.out, run.out);
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.status, 101);
    }
    EXPECT_FALSE(exists(work.at("pwned")));
  }
}
