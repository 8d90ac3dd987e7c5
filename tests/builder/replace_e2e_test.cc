// tests/builder/replace_e2e_test.cc: molk while molkdb replaces the
// database. Every answer must come wholly from the old database or wholly
// from the new one, whatever molkdb is doing or wherever it was killed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.h"
#include "platform/platform_testutil.h"

namespace {

using std::chrono::steady_clock;

// Two trees that answer every query below differently. Their files, items
// and record numbers differ, so that tables of one read with tables of the
// other give answers that neither gives.
struct tree {
  const char* folder;
  std::vector<std::pair<const char*, const char*>> files;
};

const tree TREE_A = {
    "a",
    {{"one.c",
      "int helper(int x) { return x + 1; }\n"
      "int target(int x)\n"
      "{\n"
      "  return helper(x);\n"
      "}\n"},
     {"two.c", "int main(void) { return target(1) + helper(2); }\n"}}};
const tree TREE_B = {"b",
                     {{"alpha.c", "int alpha(void) { return 0; }\n"},
                      {"beta.c", "int beta(void) { return alpha(); }\n"},
                      {"gamma.c",
                       "int gamma_(void) { return beta(); }\n"
                       "\n"
                       "\n"
                       "int target(int x) { return x + gamma_(); }\n"
                       "int zeta(void) { return target(2) + target(3); }\n"},
                      {"omega.c", "int omega(void) { return target(4); }\n"}}};

void write_tree(const temp_dir& d, const tree& t) {
  make_dir(d.at(t.folder));
  for (const auto& [name, text] : t.files) {
    ASSERT_TRUE(write_file(d.at(t.folder) + "/" + name, text));
  }
}

run_result molkdb(const std::vector<std::string>& args,
                  const run_options& o = {}) {
  std::vector<std::string> argv = {MOLKDB_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_program(argv, o);
}

// The argument vector of a molkdb run, the program first.
std::vector<std::string> with_program(const char* program,
                                      const std::vector<std::string>& args) {
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

// The test build of molkdb, killing or stopping itself at `step`.
run_options at_step(const std::string& step, const char* action) {
  return {.env = {{"MOLKDB_STEP_HOOK", step + ":" + action}}};
}

std::vector<std::string> build_args(const temp_dir& d, const std::string& db,
                                    const tree& t) {
  return {"-q",          "-f", d.at(db) + "/", "--drive", "C=" + d.at(t.folder),
          d.at(t.folder)};
}

const std::vector<std::vector<std::string>> QUERIES = {
    {"target"}, {"-Rtarget"}, {"-b", "target"}, {"-a", "*"}};

std::string answer_text(const run_result& r) {
  return r.out + "|" + r.err + "|" + std::to_string(r.status);
}

run_options on_base(const std::string& base) {
  return {.env = {{"MOLKBASE", base}}};
}

// The answers of QUERIES on the database at `base`, one per query.
std::vector<std::string> answers(const std::string& base) {
  std::vector<std::string> out;
  for (const auto& q : QUERIES) {
    out.push_back(answer_text(run_molk(q, on_base(base))));
  }
  return out;
}

std::vector<std::string> folder_listing(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// What molk says about a database that is being replaced.
std::string replacing_answer(const std::string& base) {
  return "error: database file " + base +
         "QARFS.DBF is being replaced\nerror opening database\n||100";
}

// The four tables, the build state, the drive record, the spellings, the
// call marks and the index.
const std::vector<std::string> DB_FILES = {
    "QARDR.TXT", "QARFC.DBF", "QARFD.DBF", "QARFE.DBF", "QARFF.DBF",
    "QARFN.DBF", "QARFS.DBF", "QARIX.DAT", "QARST.DAT"};

// The databases of both trees, each in a folder of its own, and the folder
// "db" that the tests replace.
class Replace : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const tree* t : {&TREE_A, &TREE_B}) {
      write_tree(dir, *t);
      std::string own = std::string("db_") + t->folder;
      make_dir(dir.at(own));
      run_result r = molkdb(build_args(dir, own, *t));
      ASSERT_EQ(r.status, 0) << r.err;
    }
    want_a = answers(dir.at("db_a") + "/");
    want_b = answers(dir.at("db_b") + "/");
    for (size_t q = 0; q < QUERIES.size(); ++q) {
      ASSERT_NE(want_a[q], want_b[q]) << "the trees must answer apart";
    }
    make_dir(dir.at("db"));
    base = dir.at("db") + "/";
  }
  temp_dir dir;
  std::vector<std::string> want_a, want_b;
  std::string base;
};

struct loop_count {
  long answers = 0;
  long mixed = 0;
  char first[400] = "";
};

// Runs the queries in turn until `until`, counting the answers that are
// neither database's; the counts come back through `fd`.
void query_loop(const std::string& db, const std::vector<std::string>& a,
                const std::vector<std::string>& b,
                steady_clock::time_point until, int fd) {
  loop_count c;
  for (size_t q = 0; steady_clock::now() < until;
       q = (q + 1) % QUERIES.size()) {
    std::string got = answer_text(run_molk(QUERIES[q], on_base(db)));
    ++c.answers;
    if (got != a[q] && got != b[q]) {
      if (c.mixed++ == 0) {
        snprintf(c.first, sizeof c.first, "%s", got.c_str());
      }
    }
  }
  ssize_t n = write(fd, &c, sizeof c);
  _exit(n == sizeof c ? 0 : 1);
}

// Builds the two trees into "db" one after the other while four query loops
// ask it; no answer may be a mix of the two.
TEST_F(Replace, AnswersWhileBuildsAlternate) {
  ASSERT_EQ(molkdb(build_args(dir, "db", TREE_A)).status, 0);
  constexpr int LOOPS = 4;
  // Four seconds: even a sanitizer build on two loaded cores gets a few
  // replacements of each tree done while the loops ask.
  auto until = steady_clock::now() + std::chrono::seconds(4);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::vector<pid_t> loops;
  for (int i = 0; i < LOOPS; ++i) {
    pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      query_loop(base, want_a, want_b, until, fds[1]);
    }
    loops.push_back(pid);
  }
  close(fds[1]);
  int builds = 0;
  while (steady_clock::now() < until) {
    const tree& t = builds % 2 == 0 ? TREE_B : TREE_A;
    run_result r = molkdb(build_args(dir, "db", t));
    EXPECT_EQ(r.status, 0) << r.err;
    ++builds;
  }
  loop_count total;
  for (pid_t pid : loops) {
    loop_count c;
    ASSERT_EQ(read(fds[0], &c, sizeof c), static_cast<ssize_t>(sizeof c));
    total.answers += c.answers;
    if (total.mixed == 0 && c.mixed > 0) {
      snprintf(total.first, sizeof total.first, "%s", c.first);
    }
    total.mixed += c.mixed;
    int status = 0;
    waitpid(pid, &status, 0);
  }
  close(fds[0]);
  printf("%d builds, %ld answers, %ld from a mix of the two\n", builds,
         total.answers, total.mixed);
  EXPECT_GE(builds, 4);
  EXPECT_GT(total.answers, 100);
  EXPECT_EQ(total.mixed, 0) << "first: " << total.first;
  EXPECT_EQ(folder_listing(dir.at("db")), DB_FILES);
}

// A molkdb killed at each step of claiming and replacing leaves the old
// database, the new one, or one that molk says is being replaced; the next
// molkdb on it finishes the replacement before anything else (here before
// a ctags that fails) and removes what the killed run left.
TEST_F(Replace, KilledAtEveryStep) {
  enum left { OLD, REPLACING, NEW };
  // clang-format off
  const struct { const char* step; left state; } cases[] = {
      {"claimed", OLD},          {"tables-written", OLD},    {"written", OLD},
      {"locked", OLD},           {"journal", REPLACING},    {"renamed-fd", REPLACING},
      {"renamed-fe", REPLACING}, {"renamed-ff", REPLACING}, {"renamed-st", REPLACING},
      {"renamed-dr", REPLACING}, {"renamed-fn", REPLACING}, {"renamed-fc", REPLACING},
      {"renamed-ix", REPLACING}, {"renamed-fs", REPLACING}, {"replaced", NEW},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    ASSERT_EQ(molkdb(build_args(dir, "db", TREE_A)).status, 0);
    run_result r = run_program(
        with_program(MOLKDB_HOOKED_BINARY, build_args(dir, "db", TREE_B)),
        at_step(c.step, "kill"));
    ASSERT_EQ(r.status, 128 + SIGKILL) << r.err;
    std::vector<std::string> left_by_kill =
        c.state == OLD ? want_a
        : c.state == NEW
            ? want_b
            : std::vector<std::string>(QUERIES.size(), replacing_answer(base));
    EXPECT_EQ(answers(base), left_by_kill);
    EXPECT_EQ(answers(base), left_by_kill) << "and it stays so";
    std::vector<std::string> failing = build_args(dir, "db", TREE_A);
    failing.push_back("--ctags=false");
    r = molkdb(failing);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(
        r.err.find("molkdb: finished replacing the database " + base +
                   "QARFS.DBF, which an earlier run had left halfway\n") !=
            std::string::npos,
        c.state == REPLACING)
        << r.err;
    EXPECT_EQ(answers(base), c.state == OLD ? want_a : want_b);
    EXPECT_EQ(folder_listing(dir.at("db")), DB_FILES);
  }
}

// The files of the database in `folder`, the dates in the tables' headers
// (bytes 1 to 3) and the build state's stamps of the tables (bytes 28 to
// 387), which cover them and hold the time they were written, blanked.
std::vector<std::string> db_bytes(const std::string& folder) {
  std::vector<std::string> out;
  for (const std::string& name : DB_FILES) {
    std::string c = read_file(folder + "/" + name);
    if (name.ends_with(".DBF") && c.size() > 4) {
      c.replace(1, 3, "DAT");
    } else if (c.size() > 388) {
      c.replace(28, 360, 360, '-');
    }
    out.push_back(c);
  }
  return out;
}

// A run killed between its renames leaves its build state to be put in
// place with its tables: the next run, an update of the same tree by the
// same program (a state of another molkdb program is not trusted),
// finishes the replacement first, then trusts that state (it reads no
// file) and writes the tables of a whole build.
TEST_F(Replace, UpdateAfterAKillBetweenTheRenames) {
  for (const char* step :
       {"journal", "renamed-fd", "renamed-ff", "renamed-st"}) {
    SCOPED_TRACE(step);
    ASSERT_EQ(molkdb(build_args(dir, "db", TREE_A)).status, 0);
    std::vector<std::string> args_b = build_args(dir, "db", TREE_B);
    ASSERT_EQ(run_program(with_program(MOLKDB_HOOKED_BINARY, args_b),
                          at_step(step, "kill"))
                  .status,
              128 + SIGKILL);
    std::vector<std::string> update(args_b.begin() + 1, args_b.end());  // -q
    update.push_back("-u");
    run_result r = run_program(with_program(MOLKDB_HOOKED_BINARY, update));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("molkdb: finished replacing the database " + base +
                         "QARFS.DBF"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("(0 of 4 files read)"), std::string::npos) << r.err;
    EXPECT_EQ(answers(base), want_b);
    std::vector<std::string> got = db_bytes(dir.at("db"));
    std::vector<std::string> want = db_bytes(dir.at("db_b"));
    for (size_t t = 0; t < 4; ++t) {
      EXPECT_EQ(got[t], want[t]) << DB_FILES[t];
    }
  }
}

// An update that patches the tables writes only those that change (after
// a comment added at the end of a file, FF and the build state) and keeps
// the others in place: killed at any step, it leaves the old database, the
// new one or one being replaced, and the next update finishes the
// replacement and writes what a whole build writes.
TEST_F(Replace, PatchingUpdateKilledAtEveryStep) {
  std::vector<std::string> args = build_args(dir, "db", TREE_A);
  std::vector<std::string> update = args;
  update.push_back("-u");
  std::string two = dir.at("a") + "/two.c";
  const std::string text = read_file(two);
  for (const char* step : {"written", "journal", "renamed-ff", "renamed-st",
                           "renamed-dr", "replaced"}) {
    SCOPED_TRACE(step);
    ASSERT_TRUE(write_file(two, text));
    ASSERT_EQ(run_program(with_program(MOLKDB_HOOKED_BINARY, args)).status, 0);
    std::vector<std::string> before = db_bytes(dir.at("db"));
    ASSERT_TRUE(write_file(two, text + "/* a comment */\n"));
    run_result r = run_program(with_program(MOLKDB_HOOKED_BINARY, update),
                               at_step(step, "kill"));
    ASSERT_EQ(r.status, 128 + SIGKILL) << r.err;
    std::vector<std::string> now = db_bytes(dir.at("db"));
    for (size_t f : {1, 2, 3, 5, 6}) {  // FC, FD, FE, FN, FS: kept
      EXPECT_EQ(now[f], before[f]) << DB_FILES[f];
    }
    r = run_program(with_program(MOLKDB_HOOKED_BINARY, update));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(answers(base), want_a);
    make_dir(dir.at("whole"));
    ASSERT_EQ(run_program(with_program(MOLKDB_HOOKED_BINARY,
                                       build_args(dir, "whole", TREE_A)))
                  .status,
              0);
    EXPECT_EQ(db_bytes(dir.at("db")), db_bytes(dir.at("whole")));
    EXPECT_EQ(folder_listing(dir.at("db")), DB_FILES);
  }
  // FS stays in place: its rename is never reached.
  ASSERT_TRUE(write_file(two, text));
  EXPECT_EQ(run_program(with_program(MOLKDB_HOOKED_BINARY, update),
                        at_step("renamed-fs", "kill"))
                .status,
            0);
  EXPECT_EQ(answers(base), want_a);
}

// A run killed while it finishes a replacement leaves it to the next one.
TEST_F(Replace, KilledWhileFinishingAReplacement) {
  ASSERT_EQ(molkdb(build_args(dir, "db", TREE_A)).status, 0);
  std::vector<std::string> args_b = build_args(dir, "db", TREE_B);
  ASSERT_EQ(run_program(with_program(MOLKDB_HOOKED_BINARY, args_b),
                        at_step("renamed-fe", "kill"))
                .status,
            128 + SIGKILL);
  std::vector<std::string> args_a = build_args(dir, "db", TREE_A);
  run_result r = run_program(with_program(MOLKDB_HOOKED_BINARY, args_a),
                             at_step("finishing", "kill"));
  ASSERT_EQ(r.status, 128 + SIGKILL) << r.err;
  EXPECT_EQ(answers(base),
            std::vector<std::string>(QUERIES.size(), replacing_answer(base)));
  r = molkdb(args_a);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("finished replacing"), std::string::npos) << r.err;
  EXPECT_EQ(answers(base), want_a) << "then built anew";
  EXPECT_EQ(folder_listing(dir.at("db")), DB_FILES);
}

// SIGKILL after any delay from the start of a run: never a mix.
TEST_F(Replace, KilledAtAnyMoment) {
  ASSERT_EQ(molkdb(build_args(dir, "db", TREE_A)).status, 0);
  auto t0 = steady_clock::now();
  ASSERT_EQ(molkdb(build_args(dir, "db", TREE_B)).status, 0);
  auto build_time = std::chrono::duration_cast<std::chrono::microseconds>(
      steady_clock::now() - t0);
  std::mt19937 random(12345);
  std::uniform_int_distribution<long> delay(0, build_time.count() * 5 / 4);
  std::string log = dir.at("molkdb.log");
  // Two seconds, and on a slow host at least this many runs.
  constexpr int LEAST_RUNS = 20;
  auto until = steady_clock::now() + std::chrono::seconds(2);
  int kills = 0, left_temps = 0, replacing = 0;
  for (int n = 0; n < LEAST_RUNS || steady_clock::now() < until; ++n) {
    const tree& t = n % 2 == 0 ? TREE_A : TREE_B;
    int pid = start_program(
        with_program(MOLKDB_BINARY, build_args(dir, "db", t)), {}, log);
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    kill(pid, SIGKILL);
    kills += wait_program(pid) == 128 + SIGKILL;
    left_temps += folder_listing(dir.at("db")).size() > DB_FILES.size();
    std::vector<std::string> got = answers(base);
    for (size_t q = 0; q < QUERIES.size(); ++q) {
      SCOPED_TRACE(QUERIES[q].back());
      if (got[q] == replacing_answer(base)) {
        ++replacing;
      } else if (got[q] != want_a[q]) {
        EXPECT_EQ(got[q], want_b[q]) << "neither database's answer";
      }
    }
  }
  printf(
      "%d runs killed, %d left temporary files, %d answers said the "
      "database is being replaced\n",
      kills, left_temps, replacing);
  EXPECT_GT(kills, 0) << "no run was killed before it ended";
  ASSERT_EQ(molkdb(build_args(dir, "db", TREE_B)).status, 0);
  EXPECT_EQ(answers(base), want_b);
  EXPECT_EQ(folder_listing(dir.at("db")), DB_FILES);
}

// A lookup waits for the renames only: a build that is still writing its
// temporary files (the tables and the state written, the journal not), or
// has written them, leaves it the old database at once.
TEST_F(Replace, LookupNotDelayedByABuildThatWrites) {
  for (const char* step : {"tables-written", "written"}) {
    SCOPED_TRACE(step);
    ASSERT_EQ(molkdb(build_args(dir, "db", TREE_A)).status, 0);
    int pid = start_program(
        with_program(MOLKDB_HOOKED_BINARY, build_args(dir, "db", TREE_B)),
        at_step(step, "stop"), dir.at("molkdb.log"));
    ASSERT_TRUE(wait_stopped(pid));
    for (size_t q = 0; q < QUERIES.size(); ++q) {
      auto t0 = steady_clock::now();
      EXPECT_EQ(answer_text(run_molk(QUERIES[q], on_base(base))), want_a[q]);
      EXPECT_LT(steady_clock::now() - t0, std::chrono::milliseconds(1000));
    }
    kill(pid, SIGCONT);
    EXPECT_EQ(wait_program(pid), 0);
    EXPECT_EQ(answers(base), want_b);
  }
}

// A build stopped in the middle of its renames holds the FS lock: a lookup
// gives up after its wait rather than waiting for ever, and the build ends
// the replacement once it goes on.
TEST_F(Replace, LookupWaitsForStoppedRenamesOnlySoLong) {
  ASSERT_EQ(molkdb(build_args(dir, "db", TREE_A)).status, 0);
  int pid = start_program(
      with_program(MOLKDB_HOOKED_BINARY, build_args(dir, "db", TREE_B)),
      at_step("renamed-fd", "stop"), dir.at("molkdb.log"));
  ASSERT_TRUE(wait_stopped(pid));
  auto t0 = steady_clock::now();
  EXPECT_EQ(answer_text(run_molk(QUERIES[0], on_base(base))),
            replacing_answer(base));
  auto waited = steady_clock::now() - t0;
  EXPECT_GE(waited, std::chrono::milliseconds(1900));
  EXPECT_LT(waited, std::chrono::seconds(10));
  kill(pid, SIGCONT);
  EXPECT_EQ(wait_program(pid), 0);
  EXPECT_EQ(answers(base), want_b);
}

// A second molkdb on the database waits for the first, says so, and then
// builds: its tables are the last.
TEST_F(Replace, SecondMolkdbWaitsForTheFirst) {
  ASSERT_EQ(molkdb(build_args(dir, "db", TREE_A)).status, 0);
  int first = start_program(
      with_program(MOLKDB_HOOKED_BINARY, build_args(dir, "db", TREE_B)),
      at_step("claimed", "stop"), dir.at("first.log"));
  ASSERT_TRUE(wait_stopped(first));
  int second =
      start_program(with_program(MOLKDB_BINARY, build_args(dir, "db", TREE_A)),
                    {}, dir.at("second.log"));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  int status = 0;
  EXPECT_EQ(waitpid(second, &status, WNOHANG), 0) << "still waiting";
  kill(first, SIGCONT);
  EXPECT_EQ(wait_program(first), 0);
  EXPECT_EQ(wait_program(second), 0);
  EXPECT_EQ(read_file(dir.at("second.log")),
            "molkdb: waiting for the molkdb run that writes into " +
                dir.at("db") + "\n");
  EXPECT_EQ(read_file(dir.at("first.log")), "");
  EXPECT_EQ(answers(base), want_a);
}

}  // namespace
