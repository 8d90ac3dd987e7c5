// tests/e2e_support.h: runs the molk binary as a child process with a given
// command line, environment, standard input and working directory, and
// hands back what it wrote and its exit status.
#ifndef MOLK_TESTS_E2E_SUPPORT_H_
#define MOLK_TESTS_E2E_SUPPORT_H_

#include <string>
#include <utility>
#include <vector>

struct run_result {
  std::string out;  // standard output
  std::string err;  // standard error
  int status = -1;  // exit status, or 128 + signal
};

struct run_options {
  // Variables set for the child; it starts from an environment with only
  // PATH and HOME, so MOLKBASE, MOLKEDIT and MOLKDRIVES are unset unless
  // given here.
  std::vector<std::pair<std::string, std::string>> env;
  std::string input;        // written to standard input, which then ends
  std::string cwd;          // empty: the test's own working directory
  std::string stdout_path;  // non-empty: standard output goes to this file
  // The child runs as the user and group nobody (65534) when the tests run
  // as root, so that file modes apply to it.
  bool unprivileged = false;
};

// Path of the molk binary under test: the shipped molk or, when the tests
// themselves run with MOLK_PLAIN_READ=1, the test build molk_plainread, to
// which run_molk passes the variable on so that it reads every table on
// the plain path.
const char* molk_path();
// The two builds by name, whichever is under test.
const char* shipped_molk_path();
const char* plainread_molk_path();

// Runs molk with `args` (without the program name).
run_result run_molk(const std::vector<std::string>& args,
                    const run_options& options = {});

// Runs any program; argv[0] is the path.
run_result run_program(const std::vector<std::string>& argv,
                       const run_options& options = {});

// Starts a program without waiting for it, its standard input empty and
// its standard output and standard error appended to `log_path`; returns
// its process id.
int start_program(const std::vector<std::string>& argv,
                  const run_options& options, const std::string& log_path);

// Waits until the started program `pid` ends: its exit status, or 128 +
// signal.
int wait_program(int pid);

// The whole content of a file, or "<missing>" when it cannot be read.
std::string file_content(const std::string& path);

#endif  // MOLK_TESTS_E2E_SUPPORT_H_
