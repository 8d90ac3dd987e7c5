// builder/reading/build_command_test.cc: the options that shape the tables are
// written in one form for one meaning and read back as they were, their
// differences are named option by option, and a path lies inside a folder
// only by whole components.
#include "builder/reading/build_command.h"

#include <gtest/gtest.h>

namespace molkdb {

namespace {

// Takes the words by value, since it puts the program name before them and lends their bytes to
// argv as writable char pointers.
molkdb_options parsed(std::vector<std::string> words) {
  words.insert(words.begin(), "molkdb");
  std::vector<char*> argv;
  for (std::string& w : words) {
    // These pointers lead into the strings of `words`, so the vector must not grow or shrink from
    // here until the parse is done.
    argv.push_back(w.data());
  }
  // The null ends argv as it does for main; argc is taken from `words` and leaves it out.
  argv.push_back(nullptr);
  molkdb_options opt;
  std::string error;
  // EXPECT, because gtest's ASSERT macros need a function that returns void: after a failed parse
  // the test goes on with whatever `opt` holds.
  EXPECT_TRUE(parse_molkdb_options(static_cast<int>(words.size()), argv.data(),
                                   nullptr, &opt, &error))
      << error;
  return opt;
}

TEST(BuildCommand, OneFormForOneMeaningReadBackAsItWas) {
  std::vector<std::string> defaults = {"--drive=C=/", "--ctags=ctags",
                                       "--languages=C,C++",
                                       "--kinds=functions,macros,types"};
  EXPECT_EQ(shaping_options(parsed({})), defaults);
  // A short flag, a lower-case language and kinds in another order must all give the default text.
  EXPECT_EQ(shaping_options(parsed({"-dC=/", "--languages=c,C++",
                                    "--kinds=types,macros,functions"})),
            defaults);
  // Drives and languages keep their given order, while `all` becomes the six class names, followed
  // by the single kinds sorted and without the second `struct`. The words -q, -j3, -f base and src
  // must leave no trace.
  molkdb_options all =
      parsed({"-pk", "--keep-case", "-d", "d=/x/../y/", "--drive=C=/",
              "--ctags=./bin/ctags", "--languages=python,c",
              "--kinds=struct,all,member,struct", "--map-python=+.pyw", "-q",
              "-j3", "-f", "base", "src"});
  std::vector<std::string> options = shaping_options(all);
  EXPECT_EQ(options,
            (std::vector<std::string>{
                "--prototypes", "--keep-first", "--keep-case", "--drive=D=/y",
                "--drive=C=/", "--ctags=" + absolute_path("bin/ctags"),
                "--languages=Python,C",
                "--kinds=functions,macros,types,variables,constants,members,"
                "member,struct",
                "--map-Python=+.pyw"}));
  // Starts with options that shape no table, to show that taking the shaping ones leaves them
  // alone.
  molkdb_options back = parsed({"-q", "-j3", "-f", "base"});
  std::string error;
  ASSERT_TRUE(take_shaping_options(options, &back, &error)) << error;
  EXPECT_EQ(shaping_options(back), options);
  EXPECT_EQ(back.base, "base");
  EXPECT_EQ(back.jobs, 3u);
  EXPECT_TRUE(back.quiet);
  // A path among the options makes the whole call fail.
  EXPECT_FALSE(take_shaping_options({"--prototypes", "src"}, &back, &error));
}

TEST(BuildCommand, PathsAbsoluteAndInOrderOnlyWithKeepFirst) {
  // The second /b is dropped, /a/./c/ becomes /a/c, and the rest is sorted.
  EXPECT_EQ(command_of(parsed({"/b", "/a/./c/", "/b"})).paths,
            (std::vector<std::string>{"/a/c", "/b"}));
  EXPECT_EQ(command_of(parsed({"-k", "/b", "/a"})).paths,
            (std::vector<std::string>{"/b", "/a"}));
  EXPECT_EQ(command_of(parsed({})).paths,
            (std::vector<std::string>{absolute_path(".")}));
}

TEST(BuildCommand, DifferencesNamedOptionByOption) {
  std::vector<std::string> was = {"--prototypes", "--drive=C=/a",
                                  "--drive=D=/d", "--languages=C"};
  EXPECT_EQ(shaping_differences(was, was), "");
  // An option given several times is compared as a group: only drive C changed, yet D is listed on
  // both sides.
  EXPECT_EQ(shaping_differences(was, {"--drive=C=/b", "--drive=D=/d",
                                      "--languages=C", "--map-C=+.x"}),
            "--prototypes then, no --prototypes now; --drive=C=/a "
            "--drive=D=/d then, --drive=C=/b --drive=D=/d now; no --map-C "
            "then, --map-C=+.x now");
}

TEST(BuildCommand, InsideByWholeComponents) {
  const struct {
    const char* path;
    std::vector<std::string> roots;
    bool inside;
  } cases[] = {
      {"/p/src", {"/p/src"}, true},       {"/p/src/a.c", {"/p/src"}, true},
      {"/p/srcx/a.c", {"/p/src"}, false}, {"/p", {"/p/src"}, false},
      {"/any", {"/x", "/"}, true},        {"", {""}, false},
  };
  // /p/srcx/a.c begins with the text /p/src but not with that component, so it is outside; an
  // empty path is inside nothing, even an empty root.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(path_inside(c.path, c.roots), c.inside);
  }
}

}  // namespace

}  // namespace molkdb
