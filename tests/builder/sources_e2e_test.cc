// tests/builder/sources_e2e_test.cc: how molkdb finds and reads the source
// files: names of any bytes (read by the real ctags), only regular files,
// files removed or replaced while a build runs, and the messages of what
// cannot be read. Every run that could wait on a FIFO is bounded by a
// timeout, so that a run that hangs fails the test.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>

#include "e2e_support.h"
#include "platform/platform_testutil.h"

namespace {

// A run that waits on a FIFO is killed after this long (status 137).
constexpr const char* RUN_BOUND_SECONDS = "5";

run_result molkdb(const std::vector<std::string>& args,
                  const run_options& o = {}) {
  std::vector<std::string> argv = {"/usr/bin/timeout", "-s", "KILL",
                                   RUN_BOUND_SECONDS, MOLKDB_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_program(argv, o);
}

std::vector<std::string> build_args(const temp_dir& d,
                                    std::vector<std::string> paths) {
  std::vector<std::string> args = {"-q", "-f", d.at("db/"), "--drive",
                                   "C=" + d.path};
  args.insert(args.end(), paths.begin(), paths.end());
  return args;
}

struct query_case {
  std::vector<std::string> args;
  std::string out;
};

void expect_answers(const temp_dir& d, const std::vector<query_case>& cases) {
  for (const query_case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    run_result r = run_molk(c.args, {.env = {{"MOLKBASE", d.at("db/")}}});
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, c.out.empty() ? 100 : 101);
  }
}

// ctags leaves the names that are not UTF-8 out of its JSON, and the tags
// of such files were dropped: their definitions were lost while -F listed
// them. Latin-1 names of a file and of a folder, bytes that are no UTF-8 at
// all, and UTF-8 that is not composed (e + U+0301).
TEST(SourcesE2e, FilesOfAnyNameKeepTheirDefinitions) {
  temp_dir d;
  ASSERT_TRUE(make_dir(d.at("src")));
  ASSERT_TRUE(make_dir(d.at("src/d\xe9j\xe0")));
  ASSERT_TRUE(make_dir(d.at("db")));
  ASSERT_TRUE(write_file(d.at("src/lat\xe9.c"),
                         "int latin(void) { return invalid(); }\n"));
  ASSERT_TRUE(write_file(d.at("src/bad\xff\xfe.c"),
                         "int invalid(void)\n{\n  return composed();\n}\n"));
  ASSERT_TRUE(write_file(d.at("src/nfde\xcc\x81.c"),
                         "int composed(void) { return latin(); }\n"));
  ASSERT_TRUE(write_file(d.at("src/d\xe9j\xe0/in.c"),
                         "int inside(void) { return latin() + invalid(); }\n"));
  run_result r = molkdb(build_args(d, {d.at("src")}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::string lat = "C:\\SRC\\LAT\xe9.C", bad = "C:\\SRC\\BAD\xff\xfe.C",
                    nfd = "C:\\SRC\\NFDE\xcc\x81.C",
                    in = "C:\\SRC\\D\xe9J\xe0\\IN.C";
  expect_answers(d, {
                        {{"latin"}, "LATIN: " + lat + "(1)\n"},
                        {{"invalid"}, "INVALID: " + bad + "(1)\n"},
                        {{"composed"}, "COMPOSED: " + nfd + "(1)\n"},
                        {{"inside"}, "INSIDE: " + in + "(1)\n"},
                        {{"-D" + lat}, "LATIN\t1\n"},
                        {{"-D" + bad}, "INVALID\t1\n"},
                        {{"-D" + nfd}, "COMPOSED\t1\n"},
                        {{"-D" + in}, "INSIDE\t1\n"},
                        {{"-Rlatin"}, in + "\t1\n" + nfd + "\t1\n"},
                        {{"-Rinvalid"}, in + "\t1\n" + lat + "\t1\n"},
                        {{"-Rcomposed"}, bad + "\t3\n"},
                    });
}

// Makes a FIFO, or a listening Unix socket, at `path`.
void make_fifo(const std::string& path) {
  ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << path;
}

void make_socket(const std::string& path) {
  int s = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(s, 0);
  sockaddr_un a = {};
  a.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof a.sun_path);
  path.copy(a.sun_path, path.size());
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << path;
  close(s);  // the socket file stays
}

// /dev/zero was read until memory ran out and a FIFO named as a PATH hung
// the run. What is not a regular file is refused as a file that cannot be
// stored is; with -k it is left out and counted.
TEST(SourcesE2e, OnlyRegularFilesAreRead) {
  temp_dir d;
  ASSERT_TRUE(make_dir(d.at("src")));
  ASSERT_TRUE(make_dir(d.at("db")));
  ASSERT_TRUE(write_file(d.at("src/one.c"), "int one(void) { return 1; }\n"));
  make_fifo(d.at("fifo.c"));
  const struct {
    const char* what;
    std::string path;
  } cases[] = {{"a device without an end", "/dev/zero"},
               {"a FIFO", d.at("fifo.c")},
               {"an empty device", "/dev/null"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto t0 = std::chrono::steady_clock::now();
    run_result r = molkdb(build_args(d, {c.path}));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));
    EXPECT_EQ(r.err, "molkdb: cannot store " + c.path +
                         ": it is not a regular file (use -k to leave such "
                         "files out)\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(dir_names(d.at("db")), std::vector<std::string>{});
  }
  run_result r =
      molkdb(build_args(d, {"-k", "/dev/zero", d.at("fifo.c"), d.at("src")}));
  EXPECT_EQ(r.err,
            "molkdb: 2 files left out (first /dev/zero): it is not a regular "
            "file\n");
  EXPECT_EQ(r.status, 0);
  expect_answers(d, {{{"one"}, "ONE: C:\\SRC\\ONE.C(1)\n"}});
}

// Met in the walk, a FIFO, a socket, or a link to either or to a device is
// passed over without opening it.
TEST(SourcesE2e, TheWalkPassesOverWhatIsNoRegularFile) {
  temp_dir d;
  ASSERT_TRUE(make_dir(d.at("src")));
  ASSERT_TRUE(make_dir(d.at("db")));
  ASSERT_TRUE(write_file(d.at("src/one.c"), "int one(void) { return 1; }\n"));
  make_fifo(d.at("src/fifo.c"));
  make_socket(d.at("src/sock.c"));
  ASSERT_EQ(symlink("fifo.c", d.at("src/to_fifo.c").c_str()), 0);
  ASSERT_EQ(symlink("sock.c", d.at("src/to_sock.c").c_str()), 0);
  ASSERT_EQ(symlink("/dev/zero", d.at("src/zero.c").c_str()), 0);
  run_result r = molkdb(build_args(d, {d.at("src")}));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  expect_answers(d, {{{"-F*"}, "C:\\SRC\\ONE.C\n"}});
}

// The four tables of the database at `base`.
std::vector<std::string> tables_of(const std::string& base) {
  std::vector<std::string> out;
  for (const char* t : {"QARFS.DBF", "QARFD.DBF", "QARFE.DBF", "QARFF.DBF"}) {
    out.push_back(file_content(base + t));
  }
  return out;
}

// A file removed or replaced between the walk and its reads (an editor
// that saves by rename) stopped the run with status 1. It is left out with
// a note, whether ctags or only the token scan met the change, and the
// tables are those of a whole build of the files that were read.
TEST(SourcesE2e, AFileChangedDuringTheBuildIsLeftOut) {
  temp_dir d;
  ASSERT_TRUE(make_dir(d.at("src")));
  ASSERT_TRUE(make_dir(d.at("db")));
  ASSERT_TRUE(make_dir(d.at("ref")));
  const std::string two = d.at("src/two.c");
  const std::string two_text = "int two(void) { return one(); }\n";
  ASSERT_TRUE(write_file(d.at("src/one.c"), "int one(void) { return 1; }\n"));
  ASSERT_TRUE(write_file(d.at("src/three.c"),
                         "int three(void) { return one() + two(); }\n"));
  const std::string removed =
      "molkdb: left out " + two + ": it was removed while molkdb ran\n";
  const std::string changed = "molkdb: left out " + two +
                              ": it changed while molkdb ran (run molkdb "
                              "again to read it)\n";
  const struct {
    const char* step;  // before ctags, or between ctags and the token scan
    const char* what;
    const std::string& note;
  } cases[] = {
      {"sources-found", "removed", removed},
      {"sources-found", "renamed over", changed},
      {"sources-found", "a FIFO in its place", changed},
      {"tags-read", "removed", removed},
      {"tags-read", "renamed over", changed},
      {"tags-read", "a FIFO in its place", changed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.step) + ", " + c.what);
    ASSERT_TRUE(write_file(two, two_text));
    std::filesystem::remove(d.at("log"));
    std::vector<std::string> argv = {MOLKDB_HOOKED_BINARY};
    for (const std::string& a : build_args(d, {d.at("src")})) {
      argv.push_back(a);
    }
    int pid = start_program(
        argv, {.env = {{"MOLKDB_STEP_HOOK", std::string(c.step) + ":stop"}}},
        d.at("log"));
    ASSERT_TRUE(wait_stopped(pid));
    std::string what = c.what;
    if (what == "removed") {
      ASSERT_EQ(std::remove(two.c_str()), 0);
    } else if (what == "renamed over") {
      ASSERT_TRUE(write_file(two + ".new", "int deux(void) { return 2; }\n"));
      ASSERT_EQ(rename((two + ".new").c_str(), two.c_str()), 0);
    } else {
      make_fifo(two + ".new");
      ASSERT_EQ(rename((two + ".new").c_str(), two.c_str()), 0);
    }
    kill(pid, SIGCONT);
    EXPECT_EQ(wait_program_for(pid, 5000), 0);
    EXPECT_EQ(file_content(d.at("log")), c.note);
    std::filesystem::remove(two);
    ASSERT_EQ(molkdb({"-q", "-f", d.at("ref/"), "--drive", "C=" + d.path,
                      d.at("src")})
                  .status,
              0);
    EXPECT_EQ(tables_of(d.at("db/")), tables_of(d.at("ref/")));
  }
  expect_answers(d, {{{"-F*"}, "C:\\SRC\\ONE.C\nC:\\SRC\\THREE.C\n"},
                     {{"-Rone"}, "C:\\SRC\\THREE.C\t1\n"}});
}

// What molkdb says when a source cannot be read, word for word: a ctags
// killed by a signal was said to be no Universal Ctags, a folder that
// could not be read was named by the argument above it, an empty PATH did
// not show, and a read error gave no reason. Run as nobody when the tests
// run as root, so that the modes hold.
TEST(SourcesE2e, MessagesSayWhatHappened) {
  temp_dir d;
  ASSERT_EQ(chmod(d.path.c_str(), 0755), 0);
  ASSERT_TRUE(make_dir(d.at("src")));
  ASSERT_TRUE(make_dir(d.at("src/locked")));
  ASSERT_TRUE(make_dir(d.at("open")));
  ASSERT_TRUE(make_dir(d.at("db")));
  ASSERT_EQ(chmod(d.at("db").c_str(), 0777), 0);
  ASSERT_TRUE(write_file(d.at("src/one.c"), "int one(void) { return 1; }\n"));
  ASSERT_TRUE(write_file(d.at("open/one.c"), "int one(void) { return 1; }\n"));
  ASSERT_TRUE(write_file(d.at("open/secret.c"), "int secret;\n"));
  // A ctags that lists its languages and kills itself when it should tag.
  const std::string killed = d.at("killed-ctags");
  ASSERT_TRUE(write_file(killed,
                         "#!/bin/sh\n"
                         "case \"$*\" in *--list-*) exec ctags \"$@\" ;; esac\n"
                         "kill -KILL $$\n"));
  ASSERT_EQ(chmod(killed.c_str(), 0755), 0);
  ASSERT_EQ(chmod(d.at("src/locked").c_str(), 0), 0);
  ASSERT_EQ(chmod(d.at("open/secret.c").c_str(), 0), 0);
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string cwd;
    std::string err;
  } cases[] = {
      {"ctags killed",
       {"--ctags=" + killed, d.at("open/one.c")},
       "",
       "molkdb: '" + killed + "' was killed by signal 9 (Killed)\n"},
      {"folder under the argument",
       {"src"},
       d.path,
       "molkdb: cannot read folder src/locked: Permission denied\n"},
      {"folder under an argument with a slash",
       {"src/"},
       d.path,
       "molkdb: cannot read folder src/locked: Permission denied\n"},
      {"folder under the working folder",
       {"."},
       d.at("src"),
       "molkdb: cannot read folder ./locked: Permission denied\n"},
      {"empty name", {""}, "", "molkdb: cannot find ''\n"},
      {"read error",
       {d.at("open")},
       "",
       "molkdb: cannot read " + d.at("open/secret.c") +
           ": Permission denied\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {"-q", "-f", d.at("db/")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    run_result r = molkdb(args, {.cwd = c.cwd, .unprivileged = true});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, 1);
  }
  ASSERT_EQ(chmod(d.at("src/locked").c_str(), 0755), 0);
}

}  // namespace
