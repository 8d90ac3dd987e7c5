// driver/options_test.cc: the option reader's effect on the run state, for
// settings that no query shows yet, and the number rule of -r.
#include "driver/options.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "output/out_channel_testutil.h"
#include "platform/platform_testutil.h"
#include "run/run_state.h"

namespace {

// Runs the option reader on `args` (without the program name) after the
// environment defaults; returns what the channel received.
struct option_run {
  option_result result;
  std::string output;
};

// Runs the three reading steps in order and goes on to the next one only while the result is
// OPTIONS_READ, so a refusal is returned together with its message. complete_base is not among
// them: a test that wants a completed base calls it after this.
option_run read(std::vector<std::string> arguments) {
  // The run state points into the arguments (the pattern), so they live
  // until the next call.
  static std::vector<std::string> args;
  // The strings of the previous call die here, and run.search_pattern may still point into one of
  // them until the reset on the next line replaces it.
  args = std::move(arguments);
  reset_run_state();
  channel_capture out;
  // The program name may be cast from a literal because read_options starts at index 1. No null
  // pointer is added at the end, since the loop goes by argc alone.
  std::vector<char*> argv{const_cast<char*>("molk")};
  for (auto& a : args) {
    argv.push_back(a.data());
  }
  // editor_form_given lives outside the run state, so the reset does not clear it. This call sets
  // it anew; otherwise an -E from an earlier read would still keep VISUAL and EDITOR from being
  // used.
  option_result r = read_environment();
  if (r == OPTIONS_READ) {
    r = read_options(static_cast<int>(argv.size()), argv.data());
  }
  if (r == OPTIONS_READ) {
    r = settle_editor_form();
  }
  return {r, out.text()};
}

// The user's editor variables unset for one test, put back after it.
struct no_user_editor {
  env_guard visual{"VISUAL", nullptr};
  env_guard editor{"EDITOR", nullptr};
};

}  // namespace

// The sum wraps modulo 2^32: 4294967297 is 2^32 + 1 and gives 1, while 2147483648 is 2^31 and
// lands on INT32_MIN with or without the minus sign. Digits must follow the sign at once, so "- 3"
// gives 0.
TEST(ParseRecordNumber, BlanksSignDigitsWrap) {
  // clang-format off
  const struct {
    const char* text;
    int32_t want;
  } cases[] = {
      {"7", 7},
      {" \t 42x", 42},
      {"+5", 5},
      {"-12", -12},
      {"abc", 0},
      {"", 0},
      {"- 3", 0},
      {"4294967297", 1},
      {"2147483648", INT32_MIN},
      {"-2147483648", INT32_MIN},
      {"12.75", 12},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_record_number(c.text), c.want);
  }
}

TEST(ReadOptions, DefaultsAndRepeats) {
  no_user_editor guard;
  unsetenv("MOLKEDIT");
  unsetenv("MOLKBASE");
  // Of repeated options the last value that is not empty wins: the bare -b, -r and -f change no
  // stored value. -R and -D share item_arg, so "ABC" from -Rabc is overwritten by "xyz", though
  // both settings stay on.
  option_run r = read({"-bone", "-b", "-btwo %s", "-Eed1", "-Eed2", "-r3", "-r",
                       "-fbase1", "-f", "-Rabc", "-Dxyz", "pat", "-a"});
  EXPECT_EQ(r.result, OPTIONS_READ);
  EXPECT_STREQ(run.batch_form, "two %s");
  EXPECT_STREQ(run.editor_cmd, "ed2");
  EXPECT_TRUE(run.opt_record);
  EXPECT_EQ(run.record_number, 3);
  EXPECT_STREQ(run.db_base, "base1");
  EXPECT_TRUE(run.opt_xref);
  EXPECT_TRUE(run.opt_contents);
  EXPECT_STREQ(run.item_arg, "xyz");  // -D's value, not upper-cased
  EXPECT_TRUE(run.pattern_given);
  EXPECT_STREQ(run.search_pattern, "pat");
  EXPECT_FALSE(run.opt_list_all);  // after the pattern: never read
}

TEST(ReadOptions, EnvironmentDefaults) {
  // Without the guard a VISUAL or EDITOR set by the person running the test would take the place
  // of the built-in form expected below.
  no_user_editor guard;
  unsetenv("MOLKBASE");
  unsetenv("MOLKEDIT");
  read({"x"});
  EXPECT_STREQ(run.batch_form, "%s %d");
  EXPECT_STREQ(run.editor_cmd, "b -m\"goto_line %d\" %s");
  EXPECT_EQ(run.db_base, nullptr);
  setenv("MOLKEDIT", "vi +%d %s", 1);
  setenv("MOLKBASE", "C:\\DB\\", 1);
  // MOLKBASE is copied into base_text first and -fother then overwrites the same buffer; the empty
  // -f returns before touching it.
  read({"-fother", "-f", "x"});
  EXPECT_STREQ(run.editor_cmd, "vi +%d %s");
  EXPECT_STREQ(run.db_base, "other");
  read({"x"});
  EXPECT_STREQ(run.db_base, "C:\\DB\\");
  // The backslash counts as a folder end on every host. The six characters of the base go to
  // base_buf, "QAR" follows at offset 6, and db_base is pointed there.
  ASSERT_TRUE(complete_base());
  EXPECT_STREQ(run.db_base, "C:\\DB\\QAR");
  unsetenv("MOLKEDIT");
  unsetenv("MOLKBASE");
}

TEST(ReadOptions, EditorFormFromTheUsersVariables) {
  no_user_editor guard;
  const std::string built_in = "b -m\"goto_line %d\" %s";
  // clang-format off
  const struct {
    const char* name;
    const char* molkedit;  // null: unset
    const char* visual;
    const char* editor;
    std::vector<std::string> args;
    // The form expected in editor_cmd. A '%' from the variable is doubled, so "e%d 100%" becomes
    // "e%%d 100%%" and the appended "+%d %s" holds the sole conversions.
    std::string want;
  } cases[] = {
      {"VISUAL over EDITOR", nullptr, "vim", "nano", {"x"}, "vim +%d %s"},
      {"EDITOR when VISUAL is empty", nullptr, "", "emacsclient -t", {"x"},
       "emacsclient -t +%d %s"},
      {"EDITOR alone", nullptr, nullptr, "ed", {"x"}, "ed +%d %s"},
      {"neither: the built-in form", nullptr, nullptr, "", {"x"}, built_in},
      {"a percent sign reaches the command as written", nullptr, "e%d 100%", nullptr,
       {"x"}, "e%%d 100%% +%d %s"},
      {"MOLKEDIT first", "me %s", "vim", "ed", {"x"}, "me %s"},
      {"an empty MOLKEDIT is a form too", "", "vim", nullptr, {"x"}, ""},
      {"-E first", nullptr, "vim", nullptr, {"-Eopt %s", "x"}, "opt %s"},
      {"an empty -E gives no form", nullptr, "vim", nullptr, {"-E", "x"},
       "vim +%d %s"},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Null and empty must stay distinct: an empty MOLKEDIT counts as a given form, while an empty
    // VISUAL is passed over in favour of EDITOR.
    auto set = [](const char* name, const char* value) {
      value ? setenv(name, value, 1) : unsetenv(name);
    };
    set("MOLKEDIT", c.molkedit);
    set("VISUAL", c.visual);
    set("EDITOR", c.editor);
    option_run r = read(c.args);
    EXPECT_EQ(r.result, OPTIONS_READ);
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(run.editor_cmd, c.want);
  }
  unsetenv("MOLKEDIT");
  // A value whose form does not fit is refused only where the editor may
  // start; EDITOR is not tried instead.
  std::string fits(299 - 7, 'v');
  // The added " +%d %s" has 7 characters, so 292 + 7 = 299 just leaves room for the NUL in the
  // 300-byte buffer. One more 'v' makes 300 and no longer fits.
  setenv("VISUAL", fits.c_str(), 1);
  EXPECT_EQ(read({"-e", "x"}).result, OPTIONS_READ);
  EXPECT_EQ(run.editor_cmd, fits + " +%d %s");
  setenv("VISUAL", (fits + "v").c_str(), 1);
  setenv("EDITOR", "ed", 1);
  option_run r = read({"-e", "x"});
  EXPECT_EQ(r.result, OPTIONS_REFUSED);
  EXPECT_EQ(r.output,
            "error - the editor form from VISUAL is too long (at most 299 "
            "characters)\n");
  // Each of these sets a flag that editor_may_start checks, so -e alone no longer counts. The bare
  // -b works too, because read_options sets the flag before it looks at the value.
  for (const char* other :
       {"-b", "-a", "-B", "-F", "-Rx", "-Dx", "-Cx", "-cx"}) {
    SCOPED_TRACE(other);
    r = read({"-e", other, "x"});
    EXPECT_EQ(r.result, OPTIONS_READ);
    EXPECT_EQ(r.output, "");
    // Had the search gone on to EDITOR, this would be "ed +%d %s".
    EXPECT_EQ(run.editor_cmd, built_in);
  }
}

// One quote is skipped before the copy and one is cut from the end after it, so an inner quote
// stays. For -R" nothing is left after the skip, and the length check keeps the cut from reading
// before the buffer. Bytes outside ASCII keep their value.
TEST(ReadOptions, XrefItemQuotesAndCase) {
  // The key in capitals, and the item as typed for --case.
  // clang-format off
  const struct {
    const char* arg;
    const char* item;
    const char* spelled;
  } cases[] = {
      {"-Rfoo", "FOO", "foo"},     {"-R\"a b\"", "A B", "a b"},
      {"-R\"x", "X", "x"},         {"-Rx\"", "X", "x"},
      {"-R\"", "", ""},            {"-R\"\"", "", ""},
      {"-Rx\"y", "X\"Y", "x\"y"}, {"-R\xe4z", "\xe4Z", "\xe4z"},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arg);
    read({c.arg});
    EXPECT_TRUE(run.opt_xref);
    EXPECT_STREQ(run.item_arg, c.item);
    EXPECT_STREQ(run.item_spelled, c.spelled);
  }
  EXPECT_FALSE(run.opt_case);
  // The reader just records --case: item_arg is upper-cased all the same, and item_spelled holds
  // the copy taken before that.
  read({"--case", "-cFoo_Bar"});
  EXPECT_TRUE(run.opt_case);
  EXPECT_STREQ(run.item_arg, "FOO_BAR");
  EXPECT_STREQ(run.item_spelled, "Foo_Bar");
  read({"-Dkeep", "-R"});  // an empty -R keeps the item of -D
  EXPECT_STREQ(run.item_arg, "keep");
}

TEST(ReadOptions, SkipsEmptyAndUnknownArguments) {
  // "-Foo" sets opt_files and drops "oo", since -F takes no value; letters are not bundled.
  // "--long" and "--" are looked up under the letter '-', which has no row, so "--" does not end
  // the options.
  option_run r = read({"", "-", "-x", "-zz", "--long", "-Foo", "--"});
  EXPECT_EQ(r.result, OPTIONS_READ);
  EXPECT_EQ(r.output, "");
  EXPECT_TRUE(run.opt_files);
  EXPECT_FALSE(run.pattern_given);
  EXPECT_FALSE(run.opt_record);
}

TEST(ReadOptions, ValuesLongerThanTheirBufferAreRefused) {
  std::string fits(299, 'x');
  std::string too_long(300, 'x');
  // The limit applies to the value, which starts after the two characters of "-b".
  EXPECT_EQ(read({"-b" + fits}).result, OPTIONS_READ);
  EXPECT_EQ(run.batch_form, fits);
  // clang-format off
  const struct {
    std::string arg;
    const char* message;
  } cases[] = {
      {"-b" + too_long,
       "error - the form of -b is too long (at most 299 characters)\n"},
      {"-E" + too_long,
       "error - the command of -E is too long (at most 299 characters)\n"},
      {"-f" + too_long,
       "error - the database name of -f is too long (at most 299 "
       "characters)\n"},
      {"-R" + too_long,
       "error - the item of -R is too long (at most 299 characters)\n"},
      {"-D" + too_long,
       "error - the file name of -D is too long (at most 299 characters)\n"},
      {"-C" + too_long,
       "error - the item of -C is too long (at most 299 characters)\n"},
      {"-c" + too_long,
       "error - the item of -c is too long (at most 299 characters)\n"},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arg.substr(0, 2));
    option_run r = read({c.arg, "pattern"});
    EXPECT_EQ(r.result, OPTIONS_REFUSED);
    EXPECT_EQ(r.output, c.message);
  }
  // read_environment refuses this before any argument is looked at.
  setenv("MOLKEDIT", too_long.c_str(), 1);
  option_run r = read({"x"});
  EXPECT_EQ(r.result, OPTIONS_REFUSED);
  EXPECT_EQ(
      r.output,
      "error - the value of MOLKEDIT is too long (at most 299 characters)\n");
  // The environment outlives the test; left set, the value would make later reads in this process
  // fail.
  unsetenv("MOLKEDIT");
  // A base that fits only without "QAR" is refused when it is completed.
  std::string base(297, 'd');
  // The base now has 298 characters and passes -f, but 298 + 3 = 301 exceeds the 299 allowed. The
  // longest that can be completed has 296.
  base += '/';
  read({"-f" + base, "x"});
  EXPECT_FALSE(complete_base());
}
