// lsp/session.h: the language server's session: what initialize set up,
// the documents the client holds open, the messages the server writes.
#ifndef MOLK_LSP_SESSION_H_
#define MOLK_LSP_SESSION_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "lsp/answer_cache.h"
#include "lsp/molk_query.h"
#include "platform/platform.h"

struct db_update;

// The protocol's error codes.
constexpr int RPC_PARSE_ERROR = -32700;
constexpr int RPC_INVALID_REQUEST = -32600;
constexpr int RPC_METHOD_NOT_FOUND = -32601;
constexpr int RPC_INVALID_PARAMS = -32602;
constexpr int RPC_INTERNAL_ERROR = -32603;
constexpr int RPC_SERVER_NOT_INITIALIZED = -32002;
constexpr int RPC_REQUEST_FAILED = -32803;
constexpr int RPC_REQUEST_CANCELLED = -32800;

// The most results of workspace/symbol and of completion.
constexpr std::size_t SYMBOL_LIMIT = 500;
constexpr std::size_t COMPLETION_LIMIT = 200;
// The most bytes of molk's list of names read for one completion.
constexpr std::size_t COMPLETION_OUTPUT = 16 * 1024;

struct lsp_server {
  bool initialized = false;
  bool shut_down = false;
  bool utf8 = false;         // the client took "utf-8" columns
  bool watch_files = false;  // the client registers file watchers
  // The database: setup.base and setup.env are set once it is found;
  // have_db is false while there is none.
  bool have_db = false;
  bool build = false;  // initializationOptions "build": build it when asked
  molk_setup setup;
  // The workspace folder (absolute, without a '/' at its end but for
  // "/"), which molk's host names are relative to.
  std::string root;
  // The newest modification time of the database's files when it was
  // last looked at (lsp/workspace.h), seconds since 1970.
  int64_t db_time = 0;
  // The folders of the mapped drives, as absolute paths ending in '/': a
  // document outside all of them is answered nothing.
  std::vector<std::string> mapped;
  // The drives themselves, as molk maps the DOS names of its lists.
  drive_map drives;
  // The text of each open document by its host path.
  std::map<std::string, std::string> docs;
  // The files whose staleness was said (once each).
  std::set<std::string> stale_said;
  bool no_db_said = false;
  // The messages said once a session (say_once), from any thread.
  std::mutex said_lock;
  std::set<std::string> said;
  // The latest completions' answers (lsp/answer_cache.h).
  answer_cache completions;
  // Writes one message to the client; safe from any thread.
  std::function<void(const nlohmann::json&)> send;
  // The same for a message already written as JSON text.
  std::function<void(const std::string&)> send_text;
  // The background molkdb -u (lsp/db_update.h): made before the first
  // message is read, its thread started by initialize.
  std::shared_ptr<db_update> update;
};

// The messages that the server writes.
nlohmann::json rpc_result(const nlohmann::json& id, nlohmann::json result);
nlohmann::json rpc_error(const nlohmann::json& id, int code,
                         const std::string& message);
nlohmann::json rpc_notification(const char* method, nlohmann::json params);

// window/showMessage of `text`, `type` 1 error, 2 warning, 3 info.
void show_message(lsp_server* s, int type, const std::string& text);
// The same, once a session for each text; safe from any thread.
void say_once(lsp_server* s, int type, const std::string& text);

#endif  // MOLK_LSP_SESSION_H_
