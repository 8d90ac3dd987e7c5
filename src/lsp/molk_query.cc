// lsp/molk_query.cc: a molk child with --json and the hits it printed.
#include "lsp/molk_query.h"

#include "serve/child_run.h"

molk_answer molk_json(const molk_setup& setup,
                      const std::vector<std::string>& args,
                      const std::atomic<bool>* cancel) {
  ChildRun run;
  run.argv = {setup.molk, "--json"};
  if (!setup.base.empty()) {
    run.argv.push_back("-f" + setup.base);
  }
  run.argv.insert(run.argv.end(), args.begin(), args.end());
  run.env = setup.env;
  run.folder = setup.folder;
  run.timeout_ms = setup.timeout_ms;
  run.cancel = cancel;
  ChildResult r = child_run(run);
  molk_answer a;
  a.cancelled = r.cancelled;
  a.ran = r.started && !r.timed_out && !r.cancelled && !r.cut;
  a.status = r.status;
  a.err = std::move(r.err);
  if (!a.ran) {
    return a;
  }
  std::size_t at = 0;
  while (at < r.out.size()) {
    std::size_t nl = r.out.find('\n', at);
    std::size_t end = nl == std::string::npos ? r.out.size() : nl;
    nlohmann::json j = nlohmann::json::parse(
        r.out.begin() + static_cast<std::ptrdiff_t>(at),
        r.out.begin() + static_cast<std::ptrdiff_t>(end), nullptr, false);
    if (j.is_object()) {
      a.hits.push_back(std::move(j));
    }
    at = end + 1;
  }
  return a;
}

std::string hit_string(const nlohmann::json& hit, const char* key) {
  auto it = hit.find(key);
  return it != hit.end() && it->is_string() ? it->get<std::string>() : "";
}

int hit_line(const nlohmann::json& hit) {
  auto it = hit.find("line");
  return it != hit.end() && it->is_number_integer() ? it->get<int>() : 0;
}

std::string hit_path(const molk_setup& setup, const nlohmann::json& hit) {
  std::string host = hit_string(hit, "host");
  if (host.empty() || host[0] == '/') {
    return host;
  }
  return setup.folder + "/" + host;
}
