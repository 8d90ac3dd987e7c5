// serve/child_run_test.cc: a child's streams, status, environment and
// folder, the three ways a run is cut short, and output taken as it comes.
#include "serve/child_run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

namespace {

ChildRun sh(const std::string& script) {
  ChildRun run;
  run.argv = {"/bin/sh", "-c", script};
  return run;
}

TEST(ChildRun, StreamsStatusInputEnvironmentAndFolder) {
  ChildRun run = sh(
      "cat; echo \"[$MOLK_T1][${MOLK_T2-unset}]\"; pwd; echo oops >&2; exit 3");
  setenv("MOLK_T2", "inherited", 1);
  run.env = {"MOLK_T1=given", "MOLK_T2="};
  run.folder = "/";
  run.input = std::string(200000, 'x');
  ChildResult r = child_run(run);
  unsetenv("MOLK_T2");
  EXPECT_TRUE(r.started);
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, std::string(200000, 'x') + "[given][unset]\n/\n");
  EXPECT_EQ(r.err, "oops\n");
  EXPECT_FALSE(r.timed_out || r.cancelled || r.cut);
}

TEST(ChildRun, ProgramThatCannotRun) {
  ChildRun run;
  run.argv = {"/nonexistent/molk"};
  ChildResult r = child_run(run);
  EXPECT_FALSE(r.started);
  EXPECT_FALSE(child_run(ChildRun{}).started);
}

TEST(ChildRun, CutShortByTimeCancelAndSize) {
  // The grandchild (sleep) is in the child's group and dies with it, so the
  // run does not wait for it to close the pipes.
  ChildRun slow = sh("sleep 30 & sleep 30");
  slow.timeout_ms = 200;
  ChildResult timed = child_run(slow);
  EXPECT_TRUE(timed.timed_out);
  EXPECT_EQ(timed.status, 128 + 9);

  std::atomic<bool> cancel{false};
  slow.timeout_ms = 30000;
  slow.cancel = &cancel;
  std::thread later([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    cancel = true;
  });
  ChildResult cancelled = child_run(slow);
  later.join();
  EXPECT_TRUE(cancelled.cancelled);

  ChildRun big = sh("yes");
  big.output_limit = 100000;
  ChildResult cut = child_run(big);
  EXPECT_TRUE(cut.cut);
  EXPECT_GE(cut.out.size(), 100000u);
  big.reap_later = true;
  ChildResult cut_later = child_run(big);
  EXPECT_TRUE(cut_later.cut);
  EXPECT_EQ(cut_later.status, 128 + SIGKILL);
  EXPECT_GE(cut_later.out.size(), 100000u);
}

// The child waits (5 s at most) for a file that on_out makes when it sees
// the first line: it says "saw" only when its output was taken while it
// ran.
TEST(ChildRun, OutputTakenAsItComes) {
  std::string flag = testing::TempDir() + "child_run_flag";
  unlink(flag.c_str());
  ChildRun run = sh("echo first; i=0; while [ ! -e '" + flag +
                    "' ] && [ $i -lt 100 ]; do sleep 0.05; i=$((i+1)); "
                    "done; [ -e '" +
                    flag + "' ] && echo saw || echo late");
  std::string given;
  run.on_out = [&](const char* p, std::size_t n) {
    given.append(p, n);
    if (given == "first\n") {
      fclose(fopen(flag.c_str(), "w"));
    }
  };
  ChildResult r = child_run(run);
  unlink(flag.c_str());
  EXPECT_EQ(given, "first\nsaw\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 0);

  ChildRun big = sh("yes");
  big.output_limit = 100000;
  std::size_t bytes = 0;
  big.on_out = [&](const char*, std::size_t n) { bytes += n; };
  ChildResult cut = child_run(big);
  EXPECT_TRUE(cut.cut);
  EXPECT_GE(bytes, 100000u);
  EXPECT_EQ(cut.out, "");
}

TEST(ChildRun, ChildSeesDefaultSignalsThoughWeIgnoreThem) {
  signal(SIGPIPE, SIG_IGN);
  ChildResult killed = child_run(sh("kill -PIPE $$; echo survived"));
  signal(SIGPIPE, SIG_DFL);
  EXPECT_EQ(killed.status, 128 + SIGPIPE);
  EXPECT_EQ(killed.out, "");
}

TEST(ChildRun, ProgramBesideThisOne) {
  std::string path = program_beside("molk");
  ASSERT_GT(path.size(), 5u);
  EXPECT_EQ(path.substr(path.size() - 5), "/molk");
  EXPECT_EQ(path[0], '/');
}

}  // namespace
