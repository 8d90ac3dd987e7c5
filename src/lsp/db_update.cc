// lsp/db_update.cc: molkdb -u in the background, and the first build.
#include "lsp/db_update.h"

#include "serve/child_run.h"

namespace {

// A progress token of the server's, made known to the client by
// window/workDoneProgress/create; empty when the client takes none.
std::string progress_begin(lsp_server* s, const std::string& title) {
  db_update* u = s->update.get();
  if (!u->progress) {
    return "";
  }
  std::string token;
  {
    // The lock covers only the counter and is released before the send, so the two callers,
    // update_loop and update_build, get different tokens.
    std::lock_guard<std::mutex> lock(u->m);
    token = "molk-" + std::to_string(++u->tokens);
  }
  s->send({{"jsonrpc", "2.0"},
           {"id", token},
           {"method", "window/workDoneProgress/create"},
           {"params", {{"token", token}}}});
  // Reports only once the client has taken the token.
  {
    std::unique_lock<std::mutex> lock(u->m);
    // The predicate looks in the map, so an answer that came before the wait began still counts,
    // and a wake-up meant for update_loop just resumes the wait.
    bool came =
        u->cv.wait_for(lock, std::chrono::milliseconds(PROGRESS_ANSWER_MS),
                       [u, &token] { return u->answered.count(token) != 0; });
    bool taken = came && u->answered[token];
    u->answered.erase(token);
    if (!taken) {
      return "";
    }
  }
  s->send(rpc_notification(
      "$/progress",
      {{"token", token}, {"value", {{"kind", "begin"}, {"title", title}}}}));
  return token;
}

void progress_end(lsp_server* s, const std::string& token,
                  const std::string& message) {
  if (token.empty()) {
    return;
  }
  s->send(rpc_notification(
      "$/progress",
      {{"token", token}, {"value", {{"kind", "end"}, {"message", message}}}}));
}

ChildResult run_molkdb(lsp_server* s, std::vector<std::string> args,
                       const std::atomic<bool>* cancel) {
  ChildRun run;
  run.argv = {s->setup.molkdb, "-q"};
  run.argv.insert(run.argv.end(), args.begin(), args.end());
  run.env = s->setup.env;
  run.folder = s->setup.folder;
  run.timeout_ms = 30 * 60 * 1000;
  run.output_limit = 16 << 20;
  run.cancel = cancel;
  return child_run(run);
}

// The order of the tests matters: a cancelled run reads "stopped" whatever its status. Status 2
// with the error text "no space\n" gives "molkdb failed (status 2): no space".
std::string outcome(const ChildResult& r) {
  if (!r.started) {
    return "molkdb could not be run";
  }
  if (r.cancelled) {
    return "stopped";
  }
  if (r.status != 0) {
    std::string err = r.err;
    while (!err.empty() && err.back() == '\n') {
      err.pop_back();
    }
    return "molkdb failed (status " + std::to_string(r.status) + ")" +
           (err.empty() ? "" : ": " + err);
  }
  return "done";
}

void update_loop(lsp_server* s) {
  db_update* u = s->update.get();
  std::unique_lock<std::mutex> lock(u->m);
  while (!u->stop) {
    if (!u->wanted) {
      u->cv.wait(lock);
      continue;
    }
    // Each update_ask moves `due`, so a burst gives one run: asks at 0 and 200 ms set it to 300
    // and then 500, and the run starts at 500.
    if (std::chrono::steady_clock::now() < u->due) {
      u->cv.wait_until(lock, u->due);
      continue;
    }
    // Cleared before the lock is released, so an ask that arrives while molkdb runs sets it again
    // and leads to another run afterwards.
    u->wanted = false;
    lock.unlock();
    std::string token = progress_begin(s, "molkdb -u");
    ChildResult r =
        run_molkdb(s, {"-u", "--base=" + s->setup.base}, &u->cancel);
    std::string said = outcome(r);
    progress_end(s, token, said);
    if (r.started && !r.cancelled && r.status != 0) {
      show_message(s, 1, "molk: " + said);
    }
    u->changed = true;
    lock.lock();
  }
}

}  // namespace

void update_answered(lsp_server* s, const std::string& token, bool taken) {
  db_update* u = s->update.get();
  std::lock_guard<std::mutex> lock(u->m);
  u->answered[token] = taken;
  u->cv.notify_all();
}

void update_start(lsp_server* s) {
  s->update->thread = std::thread(update_loop, s);
}

void update_ask(lsp_server* s) {
  db_update* u = s->update.get();
  std::lock_guard<std::mutex> lock(u->m);
  u->wanted = true;
  u->due = std::chrono::steady_clock::now() +
           std::chrono::milliseconds(UPDATE_QUIET_MS);
  u->cv.notify_all();
}

void update_stop(lsp_server* s) {
  db_update* u = s->update.get();
  // A session without an updater, a thread never started and a second call all end here.
  if (u == nullptr || !u->thread.joinable()) {
    return;
  }
  {
    // Setting `stop` under the lock keeps it from falling between the loop's test and its wait,
    // where the wake-up would be lost; `cancel` reaches a child already running.
    std::lock_guard<std::mutex> lock(u->m);
    u->stop = true;
    u->cancel = true;
    u->cv.notify_all();
  }
  // Joined with the lock released, since the loop must take it again before it can see `stop` and
  // return.
  u->thread.join();
}

// Runs on the caller's thread and returns only when molkdb has ended; it leaves `wanted` and
// `changed` alone.
bool update_build(lsp_server* s, const std::atomic<bool>* cancel) {
  std::string token = progress_begin(s, "molkdb: building the database");
  ChildResult r = run_molkdb(
      s, {"--split", "-d", "C=" + s->root, "--base=" + s->setup.base, s->root},
      cancel);
  std::string said = outcome(r);
  progress_end(s, token, said);
  // Compares with the exact text that outcome gives for success, so the two must change together.
  if (said != "done") {
    show_message(s, 1, "molk: " + said);
    return false;
  }
  return true;
}
