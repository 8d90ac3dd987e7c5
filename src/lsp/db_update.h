// lsp/db_update.h: the database kept fresh. A save or a changed file asks
// for an update; once no other has come for UPDATE_QUIET_MS, `molkdb -u`
// runs on a thread of its own, with $/progress reports, while the queries
// go on reading the old database: molkdb puts the new one in place whole,
// and each query's molk opens whatever is there when it starts. The
// database's first build (initializationOptions "build") is here too.
#ifndef MOLK_LSP_DB_UPDATE_H_
#define MOLK_LSP_DB_UPDATE_H_

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "lsp/session.h"

constexpr int UPDATE_QUIET_MS = 300;
// How long a progress token waits for the client's answer to its
// creation; without one no reports are sent.
constexpr int PROGRESS_ANSWER_MS = 2000;

struct db_update {
  std::mutex m;
  std::condition_variable cv;
  bool wanted = false;  // an update was asked for and has not started
  std::chrono::steady_clock::time_point due;
  bool stop = false;
  std::atomic<bool> cancel{false};
  // Set after each update that ran; the message thread then looks at the
  // database again (workspace_refresh) before its next message.
  std::atomic<bool> changed{false};
  bool progress = false;  // the client takes window/workDoneProgress
  int tokens = 0;
  // The tokens the client answered window/workDoneProgress/create for
  // (true: with a result, so that it takes their reports).
  std::map<std::string, bool> answered;
  std::thread thread;
};

// The client's answer to the creation of a progress token (a response
// whose id is the token): `taken` when it came with a result. Called by
// the reading thread, so that a report waits for it on any other.
void update_answered(lsp_server* s, const std::string& token, bool taken);

// Starts the update thread of the session.
void update_start(lsp_server* s);

// Asks for an update after the quiet time.
void update_ask(lsp_server* s);

// Stops the thread: an update that runs is killed (molkdb's replacement
// leaves the old database or the new one whole).
void update_stop(lsp_server* s);

// Builds the database of the workspace folder now, with progress reports
// (molkdb --split -d C=ROOT -f BASE ROOT). False when molkdb failed; it
// is then said on showMessage.
bool update_build(lsp_server* s, const std::atomic<bool>* cancel);

#endif  // MOLK_LSP_DB_UPDATE_H_
