// serve/child_run_test.cc: a child's streams, status, environment and
// folder, and the three ways a run is cut short.
#include "serve/child_run.h"

#include <gtest/gtest.h>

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
