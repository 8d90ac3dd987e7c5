// tests/failure_e2e_test.cc: the two fatal stops run as a whole: a channel
// on a full device during a long listing, and a heap that runs out while
// the tables are opened (in molk_allocfail, a test build of molk whose heap
// gives out after MOLK_ALLOC_FAIL_AFTER blocks).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "e2e_db.h"

namespace {

const std::string DISK_FULL =
    "\ndisk full or disk writing error - execution stopped\n";
const std::string OUT_OF_MEMORY = "\n\nfatal error: out of memory\n";

// Enough source files and items that a listing of all of them is many
// times larger than any stream buffer.
constexpr int MANY = 3000;

db_rows many_rows() {
  db_rows rows;
  for (int i = 1; i <= MANY; ++i) {
    char name[32];
    snprintf(name, sizeof name, "FILE%04d.C", i);
    rows.ff.push_back({name, "\\SRC\\A\\LONG\\DIRECTORY\\", "C"});
    snprintf(name, sizeof name, "ITEM_%04d", i);
    rows.fs.push_back({name, 1});
  }
  rows.fd.push_back({1, 120});
  return rows;
}

db_rows one_foo() {
  return {
      .fs = {{"FOO", 1}}, .fd = {{1, 120}}, .ff = {{"MAIN.C", "\\SRC\\", "C"}}};
}

}  // namespace

TEST(FailureE2e, DiskFullDuringALongListing) {
  temp_dir dir;
  const std::string base = write_database(dir, make_database(many_rows()));
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string stdout_path;
  } cases[] = {
      {"-F, standard output on /dev/full", {"-F"}, "/dev/full"},
      {"-a, standard output on /dev/full", {"-a", "*"}, "/dev/full"},
      {"-F, an -o file on /dev/full", {"-o/dev/full", "-F"}, ""},
      {"-a, an -o file on /dev/full", {"-o/dev/full", "-a", "*"}, ""},
      {"a prefix lookup on /dev/full", {"ITEM*"}, "/dev/full"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    run_result r = run_molk(
        c.args, {.env = {{"MOLKBASE", base}}, .stdout_path = c.stdout_path});
    EXPECT_EQ(r.out, "");
    // Once, although the message itself fails again on the channel.
    EXPECT_EQ(r.err, DISK_FULL);
    // The query had raised the status before the write that failed.
    EXPECT_EQ(r.status, 101);
  }
}

TEST(FailureE2e, WriteFailureAtCloseIsNotReported) {
  if (windows_target()) {
    GTEST_SKIP() << "the Windows C library writes to a character device "
                    "such as /dev/full unbuffered: the failure is seen and "
                    "reported at the first write";
  }
  // The output is smaller than the stream buffer: the device refuses it only
  // when the channel is closed at the end, which is not looked at.
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string stdout_path;
    int status;
  } cases[] = {
      {"a found item on standard output", {"FOO"}, "/dev/full", 101},
      {"a found item in an -o file", {"-o/dev/full", "FOO"}, "", 101},
      {"the not-found message", {"BAR"}, "/dev/full", 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    run_result r =
        run_on_rows(one_foo(), c.args, {.stdout_path = c.stdout_path});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, c.status);
  }
}

TEST(FailureE2e, DiskFullAtTheEditorQuestion) {
  // The channel is flushed before a key is awaited: the question that does
  // not reach the device stops the run there, and no editor is started.
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string stdout_path;
  } cases[] = {
      {"standard output on /dev/full", {}, "/dev/full"},
      {"an -o file on /dev/full", {"-o/dev/full"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    temp_dir dir;
    const std::string editor = write_recording_editor(dir);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-E" + editor + " %s %d", "-e", "FOO"});
    run_result r = run_on_rows(one_foo(), args,
                               {.input = "yy", .stdout_path = c.stdout_path});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, DISK_FULL);
    EXPECT_EQ(r.status, 101);
    EXPECT_EQ(file_content(editor + ".log"), "<missing>");
  }
}

TEST(FailureE2e, OutOfMemoryWhileTheTablesAreOpened) {
  temp_dir dir;
  const std::string base = write_database(dir, make_database(one_foo()));
  // A Windows build has its own beside its molk.exe.
  const std::string allocfail = windows_target()
                                    ? beside_target("molk_allocfail.exe")
                                    : MOLK_ALLOCFAIL_BINARY;
  auto run_with_blocks = [&](int blocks, const std::vector<std::string>& args) {
    return run_target(
        allocfail, args,
        {.env = {{"MOLKBASE", base},
                 {"MOLK_ALLOC_FAIL_AFTER", std::to_string(blocks)}}});
  };
  // Each count of blocks the heap will give, until the four tables open;
  // the lookup itself takes none.
  int blocks = 0;
  for (; blocks < 200; ++blocks) {
    SCOPED_TRACE("heap exhausted after " + std::to_string(blocks) + " blocks");
    run_result r = run_with_blocks(blocks, {"FOO"});
    if (r.status == 101) {
      EXPECT_EQ(r.out, "FOO: C:\\SRC\\MAIN.C(120)\n");
      EXPECT_EQ(r.err, "");
      break;
    }
    // The message on standard error and on the channel, the tables opened
    // so far closed (the sanitizer build finds any block left), and 100.
    EXPECT_EQ(r.out, OUT_OF_MEMORY);
    EXPECT_EQ(r.err, OUT_OF_MEMORY);
    EXPECT_EQ(r.status, 100);
  }
  // At least one block for each of the four tables.
  EXPECT_GE(blocks, 4);
  EXPECT_LT(blocks, 200);

  // With -o the channel's copy of the message goes into the file.
  std::string out_file = dir.at("molk.out");
  run_result r = run_with_blocks(blocks - 1, {"-o" + out_file, "FOO"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, OUT_OF_MEMORY);
  EXPECT_EQ(r.status, 100);
  EXPECT_EQ(output_file_content(out_file), OUT_OF_MEMORY);
}

TEST(FailureE2e, TheShippedBinaryHasNoAllocationHook) {
  run_result r = run_on_rows(one_foo(), {"FOO"},
                             {.env = {{"MOLK_ALLOC_FAIL_AFTER", "0"}}});
  EXPECT_EQ(r.out, "FOO: C:\\SRC\\MAIN.C(120)\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 101);
}
