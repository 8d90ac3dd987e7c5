// tests/e2e_db.cc: databases, source files and a recording editor in a
// temp directory for the end-to-end tests of the queries.
#include "e2e_db.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>

#include "xref/ftime.h"

// The options are a copy, so adding MOLKBASE does not touch the caller's. They should not hold a
// MOLKBASE already, because entries are passed on as they stand and duplicates are not merged. The
// caller owns dir and can look at its files after the run.
run_result run_on_database(const temp_dir& dir, const test_database& db,
                           const std::vector<std::string>& args,
                           run_options options) {
  options.env.push_back({"MOLKBASE", write_database(dir, db)});
  return run_molk(args, options);
}

run_result run_on_rows(const db_rows& rows,
                       const std::vector<std::string>& args,
                       run_options options) {
  // Lives until the run has ended, so the tables are there while molk reads them. A test that
  // needs the files afterwards must use run_on_database() with its own directory.
  temp_dir dir;
  return run_on_database(dir, make_database(rows), args, std::move(options));
}

std::string write_source(const temp_dir& dir, const std::string& name,
                         const std::string& bytes, long long mtime) {
  std::string path = dir.at(name);
  std::filesystem::create_directories(
      std::filesystem::path(path).parent_path());
  if (!write_file(path, bytes)) {
    // The time is set only after a successful write, since writing would change it again. A
    // failure marks the test as failed but does not stop it, and the path is returned either way.
    ADD_FAILURE() << "cannot write " << path;
  } else if (!set_mtime(path, static_cast<time_t>(mtime))) {
    ADD_FAILURE() << "cannot set the time of " << path;
  }
  return path;
}

long long ftime_of(long long mtime) {
  int32_t t = 0;
  if (!stamp_to_seconds(mtime, &t)) {
    // t stays 0 here, so the caller goes on with 0 in a test already marked as failed.
    ADD_FAILURE() << "stamp " << mtime << " has no date";
  }
  return t;
}

std::string write_recording_editor(const temp_dir& dir,
                                   const std::string& name) {
  if (windows_target()) {
    std::string exe = name;
    // edit.sh becomes edit and then edit.exe; a name without .sh just gets .exe added.
    if (exe.size() > 3 && exe.compare(exe.size() - 3, 3, ".sh") == 0) {
      exe.resize(exe.size() - 3);
    }
    std::string path = dir.at(exe + ".exe");
    std::filesystem::copy_file(beside_target("record_args.exe"), path);
    return path;
  }
  std::string path = dir.at(name);
  // The arguments a and "b c" give the line [a][b c], and an empty argument shows as []. Quoting
  // "$@" is what keeps an argument with blanks in one pair of brackets.
  if (!write_file(path,
                  "#!/bin/sh\n"
                  "line=\n"
                  "for a in \"$@\"; do line=\"$line[$a]\"; done\n"
                  "printf '%s\\n' \"$line\"\n"
                  "printf '%s\\n' \"$line\" >> \"$0.log\"\n") ||
      chmod(path.c_str(), 0755) != 0) {
    ADD_FAILURE() << "cannot write the editor " << path;
  }
  return path;
}

std::string mapped_host_name(const std::string& dir, const std::string& rest) {
  if (!windows_target()) {
    return dir + "/" + rest;
  }
  std::string name = dir + "\\" + rest;
  // Starts behind dir, whose own slashes stay as they are: /tmp/x with SRC/A.C gives
  // /tmp/x\SRC\A.C.
  for (size_t i = dir.size(); i < name.size(); ++i) {
    if (name[i] == '/') {
      name[i] = '\\';
    }
  }
  return name;
}
