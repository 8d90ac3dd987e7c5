// editor/location_cmd_test.cc: the form filler, printing and running a
// location, and the Y/N/Q prompt fed through standard input.
#include "editor/location_cmd.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "output/out_channel.h"
#include "output/out_channel_testutil.h"
#include "platform/platform_testutil.h"

namespace {

constexpr const char* MAIN_C = "C:\\SRC\\MAIN.C";

// The buffer starts full of 'x', so a text that was not terminated would show stray letters in the
// comparison instead of ending on a zero byte left there by chance.
std::string filled(const char* form, const char* name, int32_t line) {
  char out[LOCATION_TEXT_SIZE];
  memset(out, 'x', sizeof out);
  EXPECT_TRUE(fill_location_form(out, form, name, line));
  return out;
}

TEST(FillLocationForm, RowsAndWorkedExamples) {
  // A form with "%s" or "%d" is used as a format, so "goto %d" gets no name. With neither, a space
  // and the name are appended, which is why the empty form gives a leading space.
  const struct {
    const char* form;
    const char* want;
  } cases[] = {
      {"%s %d", "C:\\SRC\\MAIN.C 120"},
      {"b -m\"goto_line %d\" %s", "b -m\"goto_line 120\" C:\\SRC\\MAIN.C"},
      {"edit", "edit C:\\SRC\\MAIN.C"},
      {"edit %s", "edit C:\\SRC\\MAIN.C"},
      {"%s(%d)", "C:\\SRC\\MAIN.C(120)"},
      {"goto %d", "goto 120"},
      {"%d %s", "120 C:\\SRC\\MAIN.C"},
      // neither: the form is no format, so its percent signs stay
      {"edit 100%%", "edit 100%% C:\\SRC\\MAIN.C"},
      {"50%", "50% C:\\SRC\\MAIN.C"},
      {"%5d", "%5d C:\\SRC\\MAIN.C"},
      {"%", "% C:\\SRC\\MAIN.C"},
      // the form as format: "%%" is one percent sign
      {"%s 100%%", "C:\\SRC\\MAIN.C 100%"},
      {"%d%%", "120%"},
      {"%%d", "%d"},
      {"%%s %d", "%s 120"},
      // only the first "%d" and "%s" take a value; the rest is literal
      {"%d %d %s %s", "120 %d C:\\SRC\\MAIN.C %s"},
      {"%5d %s", "%5d C:\\SRC\\MAIN.C"},
      {"%x %n %p %s", "%x %n %p C:\\SRC\\MAIN.C"},
      {"%s%", "C:\\SRC\\MAIN.C%"},
      {"", " C:\\SRC\\MAIN.C"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.form);
    EXPECT_EQ(filled(c.form, MAIN_C, 120), c.want);
  }
}

TEST(FillLocationForm, LineInFull) {
  // Once written as the signed value of its low 16 bits (40000 gave -25536).
  // clang-format off
  const struct {
    // 32767 is the last value that 16 signed bits hold. Cut to its low 16 bits, 70000 would come
    // out as 70000 - 65536 = 4464.
    int32_t line;
    const char* want;
  } cases[] = {
      {120, "120"},         {32767, "32767"},         {32768, "32768"},
      {40000, "40000"},     {65535, "65535"},         {65536, "65536"},
      {70000, "70000"},     {99999, "99999"},         {100000, "100000"},
      {-1, "-1"},           {INT32_MAX, "2147483647"}, {INT32_MIN, "-2147483648"},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(filled("%d", MAIN_C, c.line), c.want);
  }
}

TEST(FillLocationForm, RefusesMoreThan199Characters) {
  // "100000" is 6 characters: the form's `pad` letters plus 6 fit up to 199.
  for (size_t pad = 180; pad <= 200; ++pad) {
    SCOPED_TRACE(pad);
    std::string form = std::string(pad, 'a') + "%d";
    char out[LOCATION_TEXT_SIZE];
    // A pad of 193 gives 193 + 6 = 199, the last that fits; 194 gives 200 and is refused.
    bool fits = pad + 6 <= 199;
    EXPECT_EQ(fill_location_form(out, form.c_str(), MAIN_C, 100000), fits);
    // A refused text leaves an empty string, not a cut one, so a caller never finds half a command
    // in the buffer.
    EXPECT_EQ(strlen(out), fits ? pad + 6 : 0u);
  }
  // The longest form and name the buffers allow, in every row.
  std::string form(299, 'f');
  std::string name(259, 'n');
  for (const char* tail : {"", "%s", "%d", "%d%s"}) {
    SCOPED_TRACE(tail);
    // The form is shortened to make room for the tail, so its length stays 299: "%d%s" follows 295
    // letters. The letters alone pass 199 in each row, whether or not the name is added.
    std::string f = form.substr(0, 299 - strlen(tail)) + tail;
    char out[LOCATION_TEXT_SIZE];
    EXPECT_FALSE(fill_location_form(out, f.c_str(), name.c_str(), 1));
    EXPECT_STREQ(out, "");
  }
}

TEST(RunLocationCommand, PrintsDosNameAsItStands) {
  temp_dir dir;
  // C: is mapped to a host directory here, yet the wanted texts keep the DOS name: printing
  // neither translates a name nor quotes its spaces and shell characters. An empty form prints
  // nothing, not even a newline.
  env_guard drives("MOLKDRIVES", ("C=" + dir.path).c_str());
  const struct {
    const char* name;
    int32_t line;
    const char* form;
    const char* want;
  } cases[] = {
      {MAIN_C, 120, "%s %d", "C:\\SRC\\MAIN.C 120\n"},
      {MAIN_C, 40000, "%s(%d)", "C:\\SRC\\MAIN.C(40000)\n"},
      {"C:\\MY FILE.C", 1, "%s", "C:\\MY FILE.C\n"},
      {"it's;$(x)", 1, "edit", "edit it's;$(x)\n"},
      {MAIN_C, 120, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.form);
    channel_capture out;
    run_location_command(c.name, c.name, c.line, c.form, false);
    EXPECT_EQ(out.text(), c.want);
  }
}

TEST(RunLocationCommand, OverLongTextIsRefusedWithAMessage) {
  temp_dir dir;
  // The script writes its mark next to itself, so an empty read of mark.sh.ran below shows that
  // the command was not started.
  std::string form = "sh " + dir.at("mark.sh") + " %s";
  ASSERT_TRUE(write_file(dir.at("mark.sh"), "echo ran > \"$0.ran\"\n"));
  // The name has 3 + 200 = 203 characters, so it passes the limit with "%s" alone as the form.
  std::string name = "C:\\" + std::string(200, 'X');
  {
    channel_capture out;
    run_location_command(name.c_str(), name.c_str(), 1, "%s", false);
    EXPECT_EQ(out.text(), "error - batch line for '" + name +
                              "' is longer than 199 characters, not printed\n");
  }
  {
    channel_capture out;
    run_location_command(name.c_str(), name.c_str(), 1, form.c_str(), true);
    EXPECT_EQ(out.text(), "error - command for '" + name +
                              "' is longer than 199 characters, not run\n");
    EXPECT_EQ(read_file(dir.at("mark.sh.ran")), "");
  }
  {
    // Fits as it stands, but not once each quote is written '\''.
    std::string quotes(60, '\'');
    channel_capture out;
    run_location_command(quotes.c_str(), quotes.c_str(), 1, form.c_str(), true);
    EXPECT_EQ(out.text(), "error - command for '" + quotes +
                              "' is longer than 199 characters, not run\n");
    EXPECT_EQ(read_file(dir.at("mark.sh.ran")), "");
  }
}

// A script that records how many arguments it got and each one in <>.
struct argv_recorder {
  temp_dir dir;
  // Members are initialized in the order they are declared, so `dir` must stay above `script`,
  // which is built from it.
  std::string script = dir.at("rec.sh");
  argv_recorder() {
    // The first line of the log is the argument count. The brackets show where each argument
    // starts and ends, so blanks and newlines inside one can be told from a split. "$0.log" puts
    // the log beside the script.
    write_file(script,
               "{ printf '%s\\n' \"$#\"; for a in \"$@\"; do "
               "printf '<%s>\\n' \"$a\"; done; } > \"$0.log\"\n");
  }
  std::string recorded() { return read_file(script + ".log"); }
};

TEST(RunLocationCommand, RunFileNameIsOneArgumentAndRunsNothingElse) {
  argv_recorder rec;
  env_guard drives("MOLKDRIVES", nullptr);
  // This file appears only if the shell takes part of a name as a command of its own.
  std::string pwned = rec.dir.at("pwned");
  const std::string names[] = {
      MAIN_C,  // unmapped drive: the DOS name as it stands
      "a b\tc.c",
      "X;touch " + pwned,
      "X && touch " + pwned,
      "X | touch " + pwned,
      "$(touch " + pwned + ")",
      "`touch " + pwned + "`",
      "it's'; touch " + pwned + "; echo '",
      "X\ntouch " + pwned,
      "*",
      "$HOME",
  };
  // "%r" is a placeholder of this test, replaced by the script's path before the form is used. The
  // two forms cover a name put in at "%s" and a name appended to the form.
  for (const char* form : {"sh %r %s", "sh %r"}) {
    std::string f = form;
    f.replace(f.find("%r"), 2, rec.script);
    for (const std::string& name : names) {
      SCOPED_TRACE(f + " / " + name);
      // Without this, a command that failed to start would leave the log of the round before to be
      // read.
      remove((rec.script + ".log").c_str());
      channel_capture out;
      run_location_command(name.c_str(), name.c_str(), 120, f.c_str(), true);
      EXPECT_EQ(rec.recorded(), "1\n<" + name + ">\n");
      EXPECT_EQ(out.text(), "");
      struct stat st;
      EXPECT_NE(stat(pwned.c_str(), &st), 0) << "a name ran a command";
    }
  }
}

TEST(RunLocationCommand, RunGetsHostNameAndLine) {
  argv_recorder rec;
  std::string c = rec.dir.at("c");
  ASSERT_TRUE(make_dir(c));
  ASSERT_TRUE(make_dir(c + "/Src"));
  // The host names are in mixed case while the DOS name is all capitals, so the expected path
  // proves a lookup that ignores case. The drive letter is given in lower case for the same
  // reason.
  ASSERT_TRUE(write_file(c + "/Src/Main.c", "x"));
  env_guard drives("MOLKDRIVES", ("c=" + c).c_str());
  std::string form = "sh " + rec.script + " -l %d %s";
  run_location_command(MAIN_C, MAIN_C, 40000, form.c_str(), true);
  EXPECT_EQ(rec.recorded(), "3\n<-l>\n<40000>\n<" + c + "/Src/Main.c>\n");
}

// The shown name (the host name of -H) is what is printed, in the text and
// in the messages; the command gets the host name of the DOS name.
TEST(RunLocationCommand, PrintsTheShownNameRunsTheHostName) {
  argv_recorder rec;
  std::string c = rec.dir.at("c");
  // The mapped directory stays empty, so no host file lends its spelling and the command gets
  // SRC/MAIN.C in the capitals of the DOS name.
  ASSERT_TRUE(make_dir(c));
  env_guard drives("MOLKDRIVES", ("C=" + c).c_str());
  const char* shown = "src/main.c";
  {
    channel_capture out;
    run_location_command(MAIN_C, shown, 7, "%s:%d:", false);
    EXPECT_EQ(out.text(), "src/main.c:7:\n");
  }
  {
    channel_capture out;
    std::string form = "sh " + rec.script + " %s";
    run_location_command(MAIN_C, shown, 7, form.c_str(), true);
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(rec.recorded(), "1\n<" + c + "/SRC/MAIN.C>\n");
  }
  // 195 letters and the 10 of "src/main.c" make 205, too long to print. The host name is longer
  // still, so the run is refused too, but its message also gives the shown name.
  std::string long_form(195, 'f');
  long_form += "%s";
  for (bool run_flag : {false, true}) {
    SCOPED_TRACE(run_flag);
    channel_capture out;
    run_location_command(MAIN_C, shown, 7, long_form.c_str(), run_flag);
    EXPECT_EQ(out.text(), std::string("error - ") +
                              (run_flag ? "command" : "batch line") +
                              " for 'src/main.c' is longer than 199 "
                              "characters, not " +
                              (run_flag ? "run" : "printed") + "\n");
  }
}

TEST(RunLocationCommand, CommandInheritsEnvironment) {
  temp_dir dir;
  ASSERT_TRUE(write_file(dir.at("env.sh"),
                         "printf '%s' \"$MOLK_PROBE\" > \"$0.txt\"\n"));
  env_guard probe("MOLK_PROBE", "seen");
  std::string form = "sh " + dir.at("env.sh");
  run_location_command(MAIN_C, MAIN_C, 1, form.c_str(), true);
  EXPECT_EQ(read_file(dir.at("env.sh.txt")), "seen");
}

TEST(RunLocationCommand, ChannelFlushedBeforeTheCommandRuns) {
  temp_dir dir;
  std::string file = dir.at("channel.txt");
  FILE* channel = fopen(file.c_str(), "w");
  ASSERT_NE(channel, nullptr);
  out_stream = channel;
  out_printf("question ");
  // The form has neither "%s" nor "%d", so the name is appended; the closing ":" takes it as an
  // argument and ignores it. Were "question " still in the stream's buffer when X is written, it
  // would later be written from offset 0, over the X.
  std::string form = "printf X >> " + file + "; :";
  run_location_command(MAIN_C, MAIN_C, 1, form.c_str(), true);
  // Puts out_stream back to stdout before the file is closed. out_reset does not close this file,
  // since out_select_file did not open it.
  out_reset();
  fclose(channel);
  EXPECT_EQ(read_file(file), "question X");
}

// Standard input read from a pipe that holds `keys`, for one test.
struct stdin_from {
  // Initialized before the constructor body runs, so it holds the real standard input even if the
  // pipe cannot be made.
  int saved = dup(STDIN_FILENO);
  explicit stdin_from(const std::string& keys) {
    int fds[2];
    if (pipe(fds) != 0) {
      return;
    }
    if (write(fds[1], keys.data(), keys.size()) !=
        static_cast<ssize_t>(keys.size())) {
      ADD_FAILURE() << "keys not written";
    }
    // With no write end left open, the reader meets the end of input after the last key instead of
    // waiting for ever.
    close(fds[1]);
    dup2(fds[0], STDIN_FILENO);
    close(fds[0]);
  }
  ~stdin_from() {
    dup2(saved, STDIN_FILENO);
    close(saved);
  }
};

TEST(AskYesNoQuit, TakesYNQDropsOtherKeysEndIsQ) {
  // The row of high codes holds Y, N, Q and y with 128 added, such as 0x59 + 0x80 = 0xD9; code
  // that dropped the top bit would take them as answers.
  const struct {
    const char* keys;
    int want;
  } cases[] = {
      {"y", 'Y'},
      {"Y", 'Y'},
      {"n", 'N'},
      {"N", 'N'},
      {"q", 'Q'},
      {"Q", 'Q'},
      {"\r\n\x1b 07abxz{`@N", 'N'},
      {"\xd9\xce\xd1\xf9y", 'Y'},  // codes from 128 up are never folded
      {"", 'Q'},
      {"abc\n", 'Q'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    channel_capture out;
    stdin_from keys(c.keys);
    EXPECT_EQ(ask_yes_no_quit(), c.want);
    // The answer is echoed as a capital letter and a newline, also when the end of input stands
    // for Q.
    EXPECT_EQ(out.text(), std::string(1, static_cast<char>(c.want)) + "\n");
  }
}

TEST(AskYesNoQuit, LeavesLaterKeysForTheNextQuestion) {
  channel_capture out;
  // The first call drops x and takes n, the second drops z and takes y, and the third finds the
  // end of input.
  stdin_from keys("xnzy");
  EXPECT_EQ(ask_yes_no_quit(), 'N');
  EXPECT_EQ(ask_yes_no_quit(), 'Y');
  EXPECT_EQ(ask_yes_no_quit(), 'Q');
  EXPECT_EQ(out.text(), "N\nY\nQ\n");
}

TEST(AskYesNoQuit, QuestionIsVisibleBeforeTheKeyIsAwaited) {
  // A child answers y only once the question has reached the file, and n
  // if it never does.
  temp_dir dir;
  std::string file = dir.at("channel.txt");
  FILE* channel = fopen(file.c_str(), "w");
  ASSERT_NE(channel, nullptr);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // The fork comes before the question is printed, so the child has no copy of it in an inherited
  // buffer and can see it only through the file.
  pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    bool seen = false;
    // At most 300 looks 10 ms apart, so a question that is never flushed ends in the answer n
    // after about three seconds, not in a hang.
    for (int ms = 0; ms < 3000 && !seen; ms += 10) {
      seen = read_file(file) == "edit? ";
      usleep(10 * 1000);
    }
    // _exit skips the flushing of inherited streams and the test framework's own shutdown, which
    // belong to the parent.
    _exit(write(fds[1], seen ? "y" : "n", 1) == 1 ? 0 : 1);
  }
  // If the parent kept this end open, a child that died without writing would leave the read below
  // waiting for ever.
  close(fds[1]);
  int saved = dup(STDIN_FILENO);
  dup2(fds[0], STDIN_FILENO);
  close(fds[0]);
  out_stream = channel;
  out_printf("edit? ");
  int answer = ask_yes_no_quit();
  out_reset();
  fclose(channel);
  dup2(saved, STDIN_FILENO);
  close(saved);
  waitpid(child, nullptr, 0);
  EXPECT_EQ(answer, 'Y');
  EXPECT_EQ(read_file(file), "edit? Y\n");
}

}  // namespace
