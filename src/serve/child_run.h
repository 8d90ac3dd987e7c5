// serve/child_run.h: one query in a process of its own. The front ends
// that answer many requests (the language server, the web view) run each
// query as a molk child process and read what it prints, so that every
// query has a run state of its own and the query code stays as molk runs
// it. POSIX only.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

struct ChildRun {
  // argv[0] is the program's path; it is not searched for in PATH.
  std::vector<std::string> argv;
  // NAME=VALUE entries that replace or add to this process's environment
  // in the child's; NAME= alone (nothing after the sign) removes NAME.
  std::vector<std::string> env;
  // The child's working folder; empty: this process's.
  std::string folder;
  // Standard input for the child; it sees end of file after it.
  std::string input;
  // The child is killed (SIGKILL) when it runs longer than this, when
  // `cancel` becomes true, or when it writes more than `output_limit`
  // bytes to either stream.
  int timeout_ms = 10000;
  std::size_t output_limit = std::size_t{256} << 20;
  const std::atomic<bool>* cancel = nullptr;
  // When set, standard output is given to it piece by piece as it is read
  // (on the calling thread), and not kept in `out`: the caller can work on
  // the start of a long list while the child still prints the rest.
  std::function<void(const char*, std::size_t)> on_out;
  // A child killed for writing past output_limit is waited for on a
  // thread of its own, and its status given as 128 + SIGKILL at once: the
  // caller has what it wanted without waiting for a large process to end.
  bool reap_later = false;
};

struct ChildResult {
  bool started = false;    // false: the program could not be run
  bool timed_out = false;  // killed after timeout_ms
  bool cancelled = false;  // killed because *cancel became true
  bool cut = false;        // killed for writing past output_limit
  int status = -1;         // exit status; 128 + N when signal N ended it
  std::string out;         // what it wrote to standard output (but for
                           // on_out)
  std::string err;         // what it wrote to standard error
};

// Runs the child, feeds it `input`, collects both streams and waits for it.
// Safe to call from several threads at once.
ChildResult child_run(const ChildRun& run);

// The path of a program installed beside this one (in the folder of
// /proc/self/exe), or `name` alone when that folder cannot be found.
std::string program_beside(const char* name);
