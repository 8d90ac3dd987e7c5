// lsp/molk_query.cc: a molk child with --json and the hits it printed.
#include "lsp/molk_query.h"

#include <cstring>

#include "serve/child_run.h"

namespace {

// Builds the command line in the order program, `first` (if not null), -fBASE, `args`, and copies
// the outcome into `a`. The result is returned for its output; its error text has been moved to
// a->err.
ChildResult run_molk(
    const molk_setup& setup, const char* first,
    const std::vector<std::string>& args, const std::atomic<bool>* cancel,
    std::size_t limit, molk_answer* a,
    std::function<void(const char*, std::size_t)> on_out = {}) {
  ChildRun run;
  run.argv = {setup.molk};
  if (first != nullptr) {
    run.argv.push_back(first);
  }
  if (!setup.base.empty()) {
    run.argv.push_back("-f" + setup.base);
  }
  run.argv.insert(run.argv.end(), args.begin(), args.end());
  run.env = setup.env;
  run.folder = setup.folder;
  run.timeout_ms = setup.timeout_ms;
  run.cancel = cancel;
  run.on_out = std::move(on_out);
  // With no limit asked for, ChildRun keeps its own output_limit.
  if (limit > 0) {
    run.output_limit = limit;
    run.reap_later = true;
  }
  ChildResult r = child_run(run);
  a->started = r.started;
  a->timed_out = r.timed_out;
  a->cancelled = r.cancelled;
  // Only a cut at the caller's own limit counts as a cut answer. One without such a limit leaves
  // a->cut false, which makes a->ran false below: the output is then incomplete without the caller
  // having asked for it.
  a->cut = limit > 0 && r.cut && !r.cancelled && !r.timed_out;
  a->ran = r.started && !r.timed_out && !r.cancelled && (!r.cut || a->cut);
  a->status = r.status;
  a->err = std::move(r.err);
  return r;
}

}  // namespace

molk_answer molk_lines(const molk_setup& setup,
                       const std::vector<std::string>& args,
                       const std::atomic<bool>* cancel,
                       std::size_t output_limit) {
  molk_answer a;
  ChildResult r = run_molk(setup, nullptr, args, cancel, output_limit, &a);
  // A failed run gives no lines, but its flags and error text are already in `a` for the caller to
  // report.
  if (!a.ran) {
    return a;
  }
  // What came past the limit came as the pipe happened to hand it over:
  // the whole lines of the first `output_limit` bytes alone are the same
  // at every run.
  if (a.cut && r.out.size() > output_limit) {
    r.out.resize(output_limit);
  }
  std::size_t at = 0;
  for (std::size_t nl; (nl = r.out.find('\n', at)) != std::string::npos;
       at = nl + 1) {
    a.lines.push_back(r.out.substr(at, nl - at));
  }
  // The last line may lack its newline. In a cut output that rest is a torn line and is dropped:
  // "ab\ncdef\n" with a limit of 6 is shortened to "ab\ncde" and keeps just "ab".
  if (!a.cut && at < r.out.size()) {
    a.lines.push_back(r.out.substr(at));
  }
  return a;
}

molk_answer molk_lines_each(
    const molk_setup& setup, const std::vector<std::string>& args,
    const std::atomic<bool>* cancel,
    const std::function<bool(const std::string&)>& each) {
  molk_answer a;
  std::string part;  // the start of a line whose newline is to come
  auto take = [&](const std::string& line) {
    if (!each(line)) {
      a.lines.push_back(line);
    }
  };
  run_molk(setup, nullptr, args, cancel, 0, &a,
           [&](const char* p, std::size_t n) {
             const char* end = p + n;
             // Chunks end anywhere in a line: "ab" and then "c\nd" give the line "abc" and leave
             // "d" in `part` for the next chunk.
             for (const char* nl;
                  (nl = static_cast<const char*>(memchr(p, '\n', end - p)));
                  p = nl + 1) {
               part.append(p, nl);
               take(part);
               part.clear();
             }
             part.append(p, end);
           });
  // After a failed run the rest may be half a line and is not given out. Earlier lines have
  // already gone to `each`, so the caller must look at `ran` before it relies on them.
  if (a.ran && !part.empty()) {
    take(part);
  }
  return a;
}

molk_answer molk_json(const molk_setup& setup,
                      const std::vector<std::string>& args,
                      const std::atomic<bool>* cancel) {
  molk_answer a;
  ChildResult r = run_molk(setup, "--json", args, cancel, 0, &a);
  if (!a.ran) {
    return a;
  }
  std::size_t at = 0;
  while (at < r.out.size()) {
    std::size_t nl = r.out.find('\n', at);
    std::size_t end = nl == std::string::npos ? r.out.size() : nl;
    // Parsing without exceptions: bad text gives a discarded value, which is no object and so
    // lands in a.lines. An empty line goes to neither list.
    nlohmann::json j = nlohmann::json::parse(
        r.out.begin() + static_cast<std::ptrdiff_t>(at),
        r.out.begin() + static_cast<std::ptrdiff_t>(end), nullptr, false);
    if (j.is_object()) {
      a.hits.push_back(std::move(j));
    } else if (end > at) {
      a.lines.push_back(r.out.substr(at, end - at));
    }
    // Without a final newline this goes one past the size, which ends the loop.
    at = end + 1;
  }
  return a;
}

std::string hit_string(const nlohmann::json& hit, const char* key) {
  auto it = hit.find(key);
  // A field of another type, null included, counts as missing, so get cannot throw.
  return it != hit.end() && it->is_string() ? it->get<std::string>() : "";
}

int hit_line(const nlohmann::json& hit) {
  auto it = hit.find("line");
  // Only integers count: 12 is taken, 12.0 gives 0.
  return it != hit.end() && it->is_number_integer() ? it->get<int>() : 0;
}

std::string host_path(const molk_setup& setup, const std::string& host) {
  // An empty name stays empty and is not joined to the folder, so that hit_location can tell a hit
  // without a file.
  if (host.empty() || host[0] == '/') {
    return host;
  }
  // "/w" and "src/a.c" give "/w/src/a.c"; the root folder is left out, as it would give
  // "//src/a.c".
  return (setup.folder == "/" ? "" : setup.folder) + "/" + host;
}

std::string hit_path(const molk_setup& setup, const nlohmann::json& hit) {
  return host_path(setup, hit_string(hit, "host"));
}
