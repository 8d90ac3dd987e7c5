// lsp/molk_query.h: one molk query of the server, run as a molk child
// process (serve/child_run.h) with --json, its JSON Lines read back into
// hits. The server has no query logic of its own: what molk prints is the
// answer.
#ifndef MOLK_LSP_MOLK_QUERY_H_
#define MOLK_LSP_MOLK_QUERY_H_

#include <atomic>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

// How the children are run: the same for every query of a session.
struct molk_setup {
  std::string molk;    // the program's path
  std::string molkdb;  // the builder's path, for -u and the first build
  // The database, passed as -f; empty: molk finds it itself (MOLKBASE in
  // the environment).
  std::string base;
  // The children's working folder (the workspace folder): molk's host
  // names are relative to it.
  std::string folder;
  // Environment changes for the children (MOLKDRIVES=...).
  std::vector<std::string> env;
  int timeout_ms = 30000;
};

struct molk_answer {
  bool ran = false;      // false: molk could not be run, or was cut short
  bool started = false;  // false: molk could not be run
  bool timed_out = false;
  bool cancelled = false;
  bool cut = false;  // ended for printing past the output limit: the lines
                     // read before it are kept
  int status = -1;   // 100 nothing found, 101 found, 102 a source changed
  std::vector<nlohmann::json> hits;  // one object per line printed
  // molk_lines: the lines printed; molk_json: those that were no JSON
  // object (molk's messages, as "error opening database").
  std::vector<std::string> lines;
  std::string err;  // what molk wrote to standard error
};

// Runs `molk --json [-fBASE] ARGS...` and reads its lines; a line that is
// no JSON object is passed over. `cancel` (may be null) kills the child.
molk_answer molk_json(const molk_setup& setup,
                      const std::vector<std::string>& args,
                      const std::atomic<bool>* cancel);

// Runs `molk [-fBASE] ARGS...` for its plain lines (without their
// newlines), for the long lists whose JSON would cost more than molk's
// own run. With `output_limit` (0: none), molk is stopped once it has
// printed more than that many bytes, and the whole lines within the
// first `output_limit` bytes are kept.
molk_answer molk_lines(const molk_setup& setup,
                       const std::vector<std::string>& args,
                       const std::atomic<bool>* cancel,
                       std::size_t output_limit = 0);

// molk_lines with each line (without its newline) given to `each` as molk
// prints it, on the calling thread; only the lines that `each` returns
// false for are kept in `lines`.
molk_answer molk_lines_each(
    const molk_setup& setup, const std::vector<std::string>& args,
    const std::atomic<bool>* cancel,
    const std::function<bool(const std::string&)>& each);

// The absolute host path of a hit's "host" field: joined to the setup's
// folder when relative; empty when the hit has none.
std::string hit_path(const molk_setup& setup, const nlohmann::json& hit);
// The same for a host name that molk printed (-H).
std::string host_path(const molk_setup& setup, const std::string& host);

// A string field of a hit, or "" when it has none.
std::string hit_string(const nlohmann::json& hit, const char* key);

// The "line" field of a hit (from 1), or 0.
int hit_line(const nlohmann::json& hit);

#endif  // MOLK_LSP_MOLK_QUERY_H_
