// tests/windows/windows_e2e_test.cc: what only the Windows build of molk
// does, run under wine (tests/windows/wine.cmake): lines in CR LF, keys
// from a pipe as raw bytes, the editor started through cmd.exe with its
// file name quoted or refused, DOS names that are host names, MOLKDRIVES
// mapping a drive to a folder, host names (-H) shown from the current
// folder, the database found above it, the lock of a replacement, and the
// exit status that cmd.exe sees.
// Wine's drive Z: is the root of this machine, so Z:\tmp\... names a file
// that the test writes under /tmp.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "e2e_db.h"

namespace {

const std::string ASK_FOO = "'FOO' found - edit? (Y[es] N[o] Q[uit]) ";
// 15 June 1995 13:45:30 Greenwich time.
constexpr long long MTIME = 803223930;

db_rows defined_in(const ff_row& file) {
  return {.fs = {{"FOO", 1}}, .fd = {{1, 120}}, .ff = {file}};
}

// The path of a file of this machine as a DOS name on wine's drive Z:.
std::string dos_name_on_z(const std::string& path) {
  std::string name = "Z:" + path;
  for (char& c : name) {
    c = c == '/' ? '\\' : c;
  }
  return name;
}

// The FF row of a file written at `path` (under /tmp) with `mtime`: found
// through drive Z:, with the size and time the database would record.
ff_row on_z(const std::string& path, long long ftime, long long size) {
  std::string dos = dos_name_on_z(path);
  size_t last = dos.rfind('\\');
  return {.fname = dos.substr(last + 1),
          .path = dos.substr(2, last - 1),
          .drive = "Z",
          .ftime = ftime,
          .size = size};
}

// molk.exe through the launcher, its bytes as it wrote them.
run_result run_raw(const std::vector<std::string>& args,
                   const run_options& options = {}) {
  std::vector<std::string> argv = {getenv("MOLK_E2E_LAUNCHER"), molk_path()};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_program(argv, options);
}

}  // namespace

TEST(WindowsE2e, LinesEndInCrLf) {
  temp_dir dir;
  const std::string base = write_database(
      dir, make_database(defined_in({"MAIN.C", "\\SRC\\", "C"})));
  const run_options with_base = {.env = {{"MOLKBASE", base}}};
  run_result r = run_raw({"FOO"}, with_base);
  EXPECT_EQ(r.out, "FOO: C:\\SRC\\MAIN.C(120)\r\n");
  EXPECT_EQ(r.status, 101);
  // The message without a line end gets none.
  r = run_raw({"BAR"}, with_base);
  EXPECT_EQ(r.out, "'BAR' not found");
  EXPECT_EQ(r.status, 100);
  // The -o file is written in text mode too.
  const std::string out_file = dir.at("molk.out");
  r = run_raw({"-o" + out_file, "-b", "FOO"}, with_base);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(file_content(out_file), "C:\\SRC\\MAIN.C 120\r\n");
  // A CR of the database is a byte like any other: CR CR LF.
  temp_dir cr_dir;
  const std::string cr_base = write_database(
      cr_dir, make_database(defined_in({"A\r.C", "\\SRC\\", "C"})));
  r = run_raw({"-F"}, {.env = {{"MOLKBASE", cr_base}}});
  EXPECT_EQ(r.out, "C:\\SRC\\A\r.C\r\n");
}

TEST(WindowsE2e, KeysFromAPipeAreRawBytes) {
  temp_dir work;
  const std::string editor = write_recording_editor(work);
  const std::string missing = "error, file 'C:\\SRC\\MAIN.C' not found\n";
  const std::string edited = "[C:\\SRC\\MAIN.C][120]\n";
  // clang-format off
  const struct {
    const char* name;
    std::string input;
    std::string out;
  } cases[] = {
      {"y", "y", ASK_FOO + "Y\n" + missing + edited},
      {"CR and LF are dropped like any other key", "\r\n\ry",
       ASK_FOO + "Y\n" + missing + edited},
      {"Ctrl+Z is a key, not the end of input", "\x1ay",
       ASK_FOO + "Y\n" + missing + edited},
      {"a NUL byte is dropped", std::string("\0y", 2),
       ASK_FOO + "Y\n" + missing + edited},
      {"0xE0 from a pipe is a byte, not an extended key", "\xe0yn",
       ASK_FOO + "Y\n" + missing + edited},
      {"n", "n", ASK_FOO + "N\n"},
      {"q", "Q", ASK_FOO + "Q\n"},
      {"the end of input counts as Q", "", ASK_FOO + "Q\n"},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    run_result r = run_on_rows(defined_in({"MAIN.C", "\\SRC\\", "C"}),
                               {"-E" + editor + " %s %d", "-e", "FOO"},
                               {.input = c.input, .cwd = work.path});
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 101);
  }
}

TEST(WindowsE2e, EditorGetsTheNameAsOneArgumentThroughCmd) {
  temp_dir work;
  const std::string editor = write_recording_editor(work);
  // A program whose own path holds a blank, quoted in the form: the line
  // that cmd.exe gets starts with a quote and holds more than two.
  make_dir(work.at("my tools"));
  const std::string quoted_editor =
      "\"" + write_recording_editor(work, "my tools/ed.sh") + "\"";
  // clang-format off
  const struct {
    const char* name;
    std::string fname;
    std::string editor;
    std::string edited;  // what the editor got
  } cases[] = {
      {"a blank", "MY FILE.C", editor, "[C:\\SRC\\MY FILE.C][120]\n"},
      {"an ampersand runs nothing else", "A&ECHO PWNED&.C", editor,
       "[C:\\SRC\\A&ECHO PWNED&.C][120]\n"},
      {"a pipe and redirections", "A|FIND X>OUT.TXT<IN.C", editor,
       "[C:\\SRC\\A|FIND X>OUT.TXT<IN.C][120]\n"},
      {"the other operators", "(A),B;C=D!E^F.C", editor,
       "[C:\\SRC\\(A),B;C=D!E^F.C][120]\n"},
      {"a plain name goes as it stands", "$A'B`C~.C", editor,
       "[C:\\SRC\\$A'B`C~.C][120]\n"},
      {"a backslash before the closing quote stays one", "MY DIR\\", editor,
       "[C:\\SRC\\MY DIR\\][120]\n"},
      {"a quoted program with a blank in its path", "MY FILE.C", quoted_editor,
       "[C:\\SRC\\MY FILE.C][120]\n"},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    run_result r = run_on_rows(defined_in({c.fname, "\\SRC\\", "C"}),
                               {"-E" + c.editor + " %s %d", "-e", "FOO"},
                               {.input = "y", .cwd = work.path});
    EXPECT_EQ(r.out, ASK_FOO + "Y\nerror, file 'C:\\SRC\\" + c.fname +
                         "' not found\n" + c.edited);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 101);
  }
  EXPECT_EQ(file_content(work.at("OUT.TXT")), "<missing>");
}

TEST(WindowsE2e, NameThatCmdCannotTakeIsRefused) {
  temp_dir work;
  const std::string editor = write_recording_editor(work);
  const struct {
    const char* name;
    std::string fname;
  } cases[] = {
      {"a percent sign", "100%.C"},
      {"a variable", "%PATH%.C"},
      {"a double quote", "A\" & ECHO PWNED & \".C"},
      {"a tab", "A\tB.C"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string shown = "C:\\SRC\\" + c.fname;
    const db_rows rows = defined_in({c.fname, "\\SRC\\", "C"});
    run_result r = run_on_rows(rows, {"-E" + editor + " %s %d", "-e", "FOO"},
                               {.input = "y", .cwd = work.path});
    EXPECT_EQ(r.out, ASK_FOO + "Y\nerror, file '" + shown + "' not found\n" +
                         "error - command for '" + shown +
                         "' cannot pass the file name literally, not run\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 101);
    // Batch mode prints the name all the same.
    r = run_on_rows(rows, {"-b", "FOO"}, {.cwd = work.path});
    EXPECT_EQ(r.out, shown + " 120\n");
  }
  // The editor never ran.
  EXPECT_EQ(file_content(editor + ".log"), "<missing>");
}

TEST(WindowsE2e, DosNamesAreHostNames) {
  temp_dir tree;
  const std::string main_c =
      write_source(tree, "SRC/MAIN.C", "int main;\n", MTIME);
  const long long ftime = ftime_of(MTIME);
  ff_row same = on_z(main_c, ftime, 10);
  auto with = [&](long long ft, long long size) {
    ff_row f = same;
    f.ftime = ft;
    f.size = size;
    return f;
  };
  ff_row lower_case = same;
  lower_case.fname = "main.c";
  const std::string dos = dos_name_on_z(main_c);
  // clang-format off
  const struct {
    const char* name;
    ff_row file;
    int status;
  } cases[] = {
      {"unchanged", same, 101},
      {"an hour off still matches", with(ftime - 3600, 10), 101},
      {"another size", with(ftime, 11), 102},
      {"six seconds later", with(ftime + 6, 10), 102},
      {"letter case does not matter", lower_case, 101},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const db_rows rows = defined_in(c.file);
    std::string shown = dos_name_on_z(tree.path) + "\\SRC\\" + c.file.fname;
    run_result r = run_on_rows(rows, {"-b", "FOO"});
    EXPECT_EQ(r.out, shown + " 120\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, c.status);
    // An inherited time zone does not shift the file's time.
    r = run_on_rows(rows, {"-b", "FOO"}, {.env = {{"TZ", "EST5EDT"}}});
    EXPECT_EQ(r.status, c.status);
  }
  // Editor mode finds the file, unchanged: no message, and the editor gets
  // the DOS name.
  temp_dir work;
  const std::string editor = write_recording_editor(work);
  run_result r =
      run_on_rows(defined_in(same), {"-E" + editor + " %s %d", "-e", "FOO"},
                  {.input = "y", .cwd = work.path});
  EXPECT_EQ(r.out, ASK_FOO + "Y\n[" + dos + "][120]\n");
}

TEST(WindowsE2e, MolkdrivesMapsADriveToAFolder) {
  temp_dir tree;
  write_source(tree, "old d/SRC/MAIN.C", "int main;\n", MTIME);
  const std::string folder = dos_name_on_z(tree.path) + "\\old d";
  const long long ftime = ftime_of(MTIME);
  const ff_row on_d = {"MAIN.C", "\\SRC\\", "D", ftime, 10};
  ff_row changed = on_d;
  changed.size = 99;
  // clang-format off
  const struct {
    const char* name;
    std::string drives;
    ff_row file;
    int status;
  } cases[] = {
      {"the mapped file, unchanged", "D=" + folder, on_d, 101},
      {"the mapped file, changed", "D=" + folder, changed, 102},
      {"a separator at the folder's end", "D=" + folder + "\\", changed, 102},
      {"another drive's entry leaves D: alone: no such file", "E=" + folder,
       changed, 101},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    run_result r = run_on_rows(defined_in(c.file), {"-b", "FOO"},
                               {.env = {{"MOLKDRIVES", c.drives}}});
    EXPECT_EQ(r.out, "D:\\SRC\\MAIN.C 120\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, c.status);
  }
  // The editor gets the folder's name with the rest of the DOS name.
  temp_dir work;
  const std::string editor = write_recording_editor(work);
  run_result r = run_on_rows(
      defined_in(on_d), {"-E" + editor + " %s %d", "-e", "FOO"},
      {.env = {{"MOLKDRIVES", "D=" + folder}}, .input = "y", .cwd = work.path});
  EXPECT_EQ(r.out, ASK_FOO + "Y\n[" + folder + "\\SRC\\MAIN.C][120]\n");
}

// Of a drive record beside the database molk.exe takes the lines whose
// folder is a Windows path: the POSIX folders that molkdb wrote are passed
// over, so that those drives are the drives themselves.
TEST(WindowsE2e, DriveRecordLinesOfWindowsFoldersOnly) {
  temp_dir tree;
  write_source(tree, "old d/SRC/MAIN.C", "int main;\n", MTIME);
  const std::string folder = dos_name_on_z(tree.path) + "\\old d";
  const ff_row changed = {"MAIN.C", "\\SRC\\", "D", ftime_of(MTIME), 99};
  temp_dir dir;
  const std::string base =
      write_database(dir, make_database(defined_in(changed)));
  const struct {
    const char* name;
    std::string record;
    int status;  // 102: the file was found, and its size differs
  } cases[] = {
      {"a Windows folder beside a POSIX one",
       "MOLK DRIVES 1\nC=/home/me\nD=" + folder + "\n", 102},
      {"POSIX folders only: D: is the drive itself", "MOLK DRIVES 1\nD=/tmp\n",
       101},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(write_file(dir.at("QARDR.TXT"), c.record));
    run_result r = run_molk({"-b", "FOO"}, {.env = {{"MOLKBASE", base}}});
    EXPECT_EQ(r.out, "D:\\SRC\\MAIN.C 120\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, c.status);
  }
}

// -H on Windows: a host name is the DOS name itself (or, for a drive that
// MOLKDRIVES maps, the folder and the rest of the DOS name), shown relative
// to the current folder where it lies inside it, with backslashes and the
// DOS name's letter case; -D takes a host path written either way.
TEST(WindowsE2e, HostNamesFromTheCurrentFolder) {
  temp_dir t;
  char buf[PATH_MAX];
  const std::string root = realpath(t.path.c_str(), buf);
  write_source(t, "proj/src/Main.c", "int main;\n", MTIME);
  write_source(t, "other/lib.c", "int lib;\n", MTIME);
  const std::string proj = dos_name_on_z(root + "/proj");
  const std::string other = dos_name_on_z(root + "/other");
  const long long ftime = ftime_of(MTIME);
  // FF 1 MAIN.C inside proj, 2 LIB.C outside it, 3 UTIL.C on drive D
  // (mapped to proj; no such file), 4 X.C on a drive of no machine.
  const db_rows rows{
      .fs = {{"MAIN", 1}, {"LIB", 2}, {"UTIL", 3}, {"XQ", 4}},
      .fd = {{1, 10}, {2, 20}, {3, 30}, {4, 40}},
      .ff = {{"MAIN.C", proj.substr(2) + "\\SRC\\", "Z", ftime, 10},
             {"LIB.C", other.substr(2) + "\\", "Z", ftime, 9},
             {"UTIL.C", "\\SRC\\", "D"},
             {"X.C", "\\", "Q"}}};
  const std::string lib = other + "\\LIB.C";
  const std::string drives = "D=" + proj;
  temp_dir work;
  const std::string editor = write_recording_editor(work);
  const std::string ask = "' found - edit? (Y[es] N[o] Q[uit]) Y\n";
  // clang-format off
  const struct {
    const char* name;
    std::string cwd;
    std::string drives;
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {"batch lines: inside, outside, mapped, another drive", root + "/proj",
       drives, {"-H", "-b%s:%d: ", "*"},
       "SRC\\MAIN.C:10: \n" + lib + ":20: \nSRC\\UTIL.C:30: \nQ:\\X.C:40: \n"},
      {"-F", root + "/proj", drives, {"-H", "-F"},
       "SRC\\MAIN.C\n" + lib + "\nSRC\\UTIL.C\nQ:\\X.C\n"},
      {"from the folder above", root, drives, {"-H", "-b", "MAIN"},
       "proj\\SRC\\MAIN.C 10\n"},
      {"from a subfolder, its letter case another", root + "/proj/src", drives,
       {"-H", "-b", "MAIN"}, "MAIN.C 10\n"},
      {"from elsewhere: absolute", root + "/other", drives, {"-H", "-b", "MAIN"},
       proj + "\\SRC\\MAIN.C 10\n"},
      {"a relative MOLKDRIVES folder", root, "D=proj\\.\\src\\..",
       {"-H", "-b", "UTIL"}, "proj\\SRC\\UTIL.C 30\n"},
      {"without -H the DOS names", root + "/proj", drives, {"-b", "UTIL"},
       "D:\\SRC\\UTIL.C 30\n"},
      {"-D with a host path", root + "/proj", drives, {"-Dsrc\\main.c"},
       "MAIN\t10\n"},
      {"-D with slashes", root + "/proj", drives, {"-Dsrc/MAIN.C"}, "MAIN\t10\n"},
      {"-D outside the current folder", root + "/proj", drives,
       {"-D..\\other\\lib.c"}, "LIB\t20\n"},
      {"the editor's message shows it, the editor gets the host name",
       root + "/proj", drives, {"-H", "-E" + editor + " %s %d", "-e", "UTIL"},
       "'UTIL" + ask + "error, file 'SRC\\UTIL.C' not found\n[" + proj +
           "\\SRC\\UTIL.C][30]\n"},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    run_result r = run_on_rows(
        rows, c.args,
        {.env = {{"MOLKDRIVES", c.drives}}, .input = "y", .cwd = c.cwd});
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 101);
  }
}

// A database in a folder above is read whoever may write to that folder:
// on Windows its access control list says that, not its mode.
TEST(WindowsE2e, DatabaseAboveIsReadFromAnyFolder) {
  temp_dir t;
  ASSERT_TRUE(make_dir(t.at("shared")) && make_dir(t.at("shared/sub")));
  write_database(t, make_database(defined_in({"MAIN.C", "\\SRC\\", "C"})),
                 "shared/QAR");
  ASSERT_EQ(chmod(t.at("shared").c_str(), 01777), 0);
  run_result r = run_molk({"FOO"}, {.cwd = t.at("shared/sub")});
  EXPECT_EQ(r.out, "FOO: C:\\SRC\\MAIN.C(120)\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 101);
}

// While another Windows program holds the exclusive lock of a replacement
// on the FS table, a lookup waits two seconds for it and then says that
// the database is being replaced; a journal left by a replacement stopped
// halfway says the same at once.
TEST(WindowsE2e, DatabaseBeingReplaced) {
  temp_dir dir;
  const std::string base = write_database(
      dir, make_database(defined_in({"MAIN.C", "\\SRC\\", "C"})));
  const run_options with_base = {.env = {{"MOLKBASE", base}}};
  const std::string replaced = "error: database file " + base +
                               "FS.DBF is being replaced\n"
                               "error opening database\n";
  const std::string log = dir.at("hold.log");
  const int pid =
      start_program({getenv("MOLK_E2E_LAUNCHER"),
                     beside_target("hold_lock.exe"), base + "FS.DBF", "4000"},
                    {}, log);
  for (int i = 0;
       i < 500 && file_content(log).find("held") == std::string::npos; ++i) {
    usleep(10000);
  }
  ASSERT_NE(file_content(log).find("held"), std::string::npos)
      << file_content(log);
  const auto start = std::chrono::steady_clock::now();
  run_result r = run_molk({"FOO"}, with_base);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(r.out, replaced);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 100);
  EXPECT_EQ(wait_program(pid), 0);
  r = run_molk({"FOO"}, with_base);
  EXPECT_EQ(r.out, "FOO: C:\\SRC\\MAIN.C(120)\n");
  EXPECT_EQ(r.status, 101);

  ASSERT_TRUE(write_file(base + "FS.DBF.journal", ".tmp1\n"));
  r = run_molk({"FOO"}, with_base);
  EXPECT_EQ(r.out, replaced);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 100);
}

TEST(WindowsE2e, CmdSeesTheExitStatus) {
  temp_dir dir;
  const std::string base = write_database(
      dir, make_database(defined_in({"MAIN.C", "\\SRC\\", "C"})));
  const struct {
    const char* name;
    std::string args;
    std::string shown;  // what `echo !ERRORLEVEL!` printed
  } cases[] = {
      {"found", "FOO", "101"},
      {"not found", "BAR", "100"},
      {"no pattern", "-a", "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Delayed expansion reads ERRORLEVEL after molk.exe has ended.
    run_result r = run_program(
        {getenv("MOLK_E2E_LAUNCHER"), "cmd", "/v:on", "/c",
         std::string(molk_path()) + " " + c.args + " >NUL & echo !ERRORLEVEL!"},
        {.env = {{"MOLKBASE", base}}});
    EXPECT_EQ(lf_lines(r.out), c.shown + "\n");
  }
}
