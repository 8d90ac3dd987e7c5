// tests/e2e_support.h: runs the molk binary as a child process with a given
// command line, environment, standard input and working directory, and
// hands back what it wrote and its exit status.
//
// Which binary the suites run, and how, is set by the environment of the
// test process (the ctest registrations: tests/CMakeLists.txt,
// tests/windows/wine.cmake):
//   MOLK_E2E_BINARY    the program; unset, the molk of this build
//   MOLK_E2E_LAUNCHER  a program that starts it (wine), when set
//   MOLK_E2E_ENV       one NAME=VALUE set for it, when set
//                      (MOLK_PLAIN_READ=1 for molk_plainread)
// A binary whose name ends in ".exe" is a Windows program: it ends its
// lines in CR LF, which the results below turn back into LF.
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
  // More than 0: the child is killed (SIGKILL) once it has run this many
  // milliseconds, and its status says so (128 + 9): for runs that a fault
  // would keep waiting (a FIFO, a lock).
  int timeout_ms = 0;
};

// Path of the molk binary under test (MOLK_E2E_BINARY).
const char* molk_path();
// The shipped molk and the plain read path's test build of this build by
// name, whichever is under test.
const char* shipped_molk_path();
const char* plainread_molk_path();

// True when the binary under test is a Windows program. Tests of what only
// a POSIX system has (a /bin/sh script as the editor, /dev/full) skip then.
bool windows_target();

// Runs molk with `args` (without the program name), through the launcher
// and with the variable of MOLK_E2E_ENV added to `options.env`.
run_result run_molk(const std::vector<std::string>& args,
                    const run_options& options = {});

// `name` in the folder of the binary under test: a program that its build
// made beside it.
std::string beside_target(const std::string& name);

// True when `arg` reaches the binary under test byte for byte. A Windows
// program gets its arguments through code page conversions (and wine's
// from the POSIX locale): only ASCII is sure to come through unchanged.
bool argument_reaches_target(const std::string& arg);

// Runs another binary of the system under test (a test build of molk, a
// program for molk to start) as run_molk runs molk: through the launcher,
// with the variable of MOLK_E2E_ENV, and with CR LF turned into LF on a
// Windows target.
run_result run_target(const std::string& binary,
                      const std::vector<std::string>& args,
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

// What wait_program_for gives for a program that has stopped.
constexpr int PROGRAM_STOPPED = -2;

// Waits at most `timeout_ms` milliseconds until the started program `pid`
// ends (or, with `or_stopped`, stops): its exit status, 128 + signal, or
// PROGRAM_STOPPED. When the time is up it is killed (SIGKILL) and reaped:
// 128 + 9.
int wait_program_for(int pid, int timeout_ms, bool or_stopped = false);

// Waits, for at most a minute, until the started `pid` has stopped itself;
// false if it ended (or was killed when the minute was up).
bool wait_stopped(int pid);

// The whole content of a file, or "<missing>" when it cannot be read.
std::string file_content(const std::string& path);

// The same for a text file that the binary under test wrote (an -o file),
// with CR LF turned into LF on a Windows target.
std::string output_file_content(const std::string& path);

// `text` with each CR LF turned into LF: what a Windows program's text mode
// wrote, as the program meant it.
std::string lf_lines(const std::string& text);

// The arguments of a run as a trace shows them: each after a blank.
std::string shown_args(const std::vector<std::string>& args);

#endif  // MOLK_TESTS_E2E_SUPPORT_H_
