// tests/e2e_db.h: molk run on a database that a test writes from rows, and
// small source trees and recording editors for the runs that touch the
// host's files. Shared by the end-to-end tests of the queries.
#ifndef MOLK_TESTS_E2E_DB_H_
#define MOLK_TESTS_E2E_DB_H_

#include <string>
#include <vector>

#include "e2e_support.h"
#include "xref/db_testutil.h"

// Writes `db` into `dir` and runs molk with MOLKBASE naming it.
run_result run_on_database(const temp_dir& dir, const test_database& db,
                           const std::vector<std::string>& args,
                           run_options options = {});

// The same in a directory of its own, for runs that need nothing else.
run_result run_on_rows(const db_rows& rows,
                       const std::vector<std::string>& args,
                       run_options options = {});

// Writes `bytes` to dir/name (its directories created) and sets its
// modification time to `mtime`; returns the path.
std::string write_source(const temp_dir& dir, const std::string& name,
                         const std::string& bytes, long long mtime);

// The FTIME that the database records for a file modified at `mtime`: the
// tool's own seconds count of its Greenwich date and time.
long long ftime_of(long long mtime);

// An executable script dir/name that prints each of its arguments in
// brackets on one line to standard output and appends the same line to
// dir/name.log; returns its path. Used as the editor of editor mode. On a
// Windows target it is a Windows program, record_args.exe of that build
// (tests/windows), copied to dir/name with ".sh" turned into ".exe".
std::string write_recording_editor(const temp_dir& dir,
                                   const std::string& name = "edit.sh");

// The host name of a file `rest` (slashes between the components) under
// directory `dir` that MOLKDRIVES maps a drive to, as the binary under test
// makes it: dir/rest, or on Windows dir\rest with backslashes.
std::string mapped_host_name(const std::string& dir, const std::string& rest);

#endif  // MOLK_TESTS_E2E_DB_H_
