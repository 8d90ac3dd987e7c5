// lsp/server.cc: one message of the client: initialize, shutdown, the
// documents' texts, the notifications of changed files, and the requests
// that lsp/methods.h answers.
#include "lsp/server.h"

#include "lsp/db_update.h"
#include "lsp/json_text.h"
#include "lsp/methods.h"
#include "lsp/uri.h"
#include "lsp/workspace.h"
#include "platform/version.h"

namespace {

using handler = json (*)(lsp_server*, const json&, cancel_flag);
// A request whose result may be a long list, written as JSON text and
// handed to `answer` before the request's own data is freed.
using text_handler = void (*)(lsp_server*, const json&, cancel_flag,
                              const text_answer& answer);

// The requests that read the database, by method.
// clang-format off
const struct { const char* method; handler run; text_handler run_text; }
QUERIES[] = {
    {"textDocument/definition", lsp_definition, nullptr},
    {"textDocument/references", nullptr, lsp_references},
    {"textDocument/prepareCallHierarchy", lsp_prepare_calls, nullptr},
    {"callHierarchy/incomingCalls", lsp_incoming_calls, nullptr},
    {"callHierarchy/outgoingCalls", lsp_outgoing_calls, nullptr},
    {"workspace/symbol", lsp_workspace_symbol, nullptr},
    {"textDocument/documentSymbol", lsp_document_symbol, nullptr},
    {"textDocument/completion", lsp_completion, nullptr},
    {"textDocument/hover", lsp_hover, nullptr},
};
// clang-format on

bool offers_utf8(const json& params) {
  const json* p = &params;
  for (const char* key : {"capabilities", "general", "positionEncodings"}) {
    if (!p->is_object() || !p->contains(key)) {
      return false;
    }
    p = &(*p)[key];
  }
  if (!p->is_array()) {
    return false;
  }
  for (const json& e : *p) {
    if (e == "utf-8") {
      return true;
    }
  }
  return false;
}

// True when the object path `keys` of `params` holds true.
bool has_true(const json& params, std::initializer_list<const char*> keys) {
  const json* p = &params;
  for (const char* key : keys) {
    if (!p->is_object() || !p->contains(key)) {
      return false;
    }
    p = &(*p)[key];
  }
  return *p == true;
}

// Asks the client to report the changes of the files that molkdb reads
// (its languages' names as molkdb maps them by default), in three plain
// patterns: a client may know no `*` or braces inside braces (eglot 1.9
// answers such a pattern with an error and watches nothing).
void watch_sources(lsp_server* s) {
  const char* globs[] = {
      "**/*.{c,h,cc,cpp,cxx,c++,cp,hh,hpp,hxx,h++,hp,inl,cs,java,js,jsx,mjs,"
      "go,rs,py,pyx,pxd,pxi,rb,ruby,pl,pm,ph,plx,perl,sh,bash,ksh,zsh,mak,mk,"
      "lua,sql}",
      "**/[Mm]akefile", "**/GNUmakefile"};
  json watchers = json::array();
  for (const char* glob : globs) {
    watchers.push_back({{"globPattern", glob}});
  }
  s->send({{"jsonrpc", "2.0"},
           {"id", "molk-watch"},
           {"method", "client/registerCapability"},
           {"params",
            {{"registrations",
              {{{"id", "molk-watch"},
                {"method", "workspace/didChangeWatchedFiles"},
                {"registerOptions", {{"watchers", watchers}}}}}}}}});
}

json initialize(lsp_server* s, const json& params) {
  s->utf8 = offers_utf8(params);
  s->watch_files =
      has_true(params, {"capabilities", "workspace", "didChangeWatchedFiles",
                        "dynamicRegistration"});
  s->update->progress =
      has_true(params, {"capabilities", "window", "workDoneProgress"});
  workspace_setup(s, params);
  update_start(s);
  s->initialized = true;
  json caps = {
      {"positionEncoding", s->utf8 ? "utf-8" : "utf-16"},
      {"textDocumentSync",
       {{"openClose", true}, {"change", 1}, {"save", true}}},
      {"definitionProvider", true},
      {"referencesProvider", true},
      {"callHierarchyProvider", true},
      {"workspaceSymbolProvider", true},
      {"documentSymbolProvider", true},
      {"completionProvider", json::object()},
      {"hoverProvider", true},
  };
  return {{"capabilities", caps},
          {"serverInfo", {{"name", "molk-lsp"}, {"version", MOLK_VERSION}}}};
}

// The document notifications: the texts the client holds, and the saves
// and changes that ask for an update.
void document_note(lsp_server* s, const std::string& method,
                   const json& params) {
  if (method == "textDocument/didSave") {
    if (s->have_db) {
      update_ask(s);
    }
    return;
  }
  if (method == "workspace/didChangeWatchedFiles") {
    // The database's own files (QARFS.DBF, QAR.SET.1/...) change with each
    // update: they ask for none.
    for (const json& change : params.at("changes")) {
      std::string path;
      if (s->have_db && uri_to_path(change.value("uri", ""), &path) &&
          path.compare(0, s->setup.base.size(), s->setup.base) != 0) {
        update_ask(s);
        return;
      }
    }
    return;
  }
  std::string path;
  if (!params.contains("textDocument") ||
      !uri_to_path(params["textDocument"].value("uri", ""), &path)) {
    return;
  }
  if (method == "textDocument/didOpen") {
    s->docs[path] = params["textDocument"].value("text", "");
    if (s->have_db && workspace_maps(s, path)) {
      workspace_note_stale(s, path);
    }
  } else if (method == "textDocument/didChange") {
    const json& changes = params.at("contentChanges");
    if (changes.is_array() && !changes.empty() &&
        changes.back().contains("text") && !changes.back().contains("range")) {
      s->docs[path] = changes.back()["text"].get<std::string>();
    }
  } else if (method == "textDocument/didClose") {
    s->docs.erase(path);
  }
}

// Before a request that reads the database: with none there, it is built
// first when the client asked for that, else the client is told once and
// false is returned (the answer is then null).
bool db_ready(lsp_server* s, cancel_flag cancel) {
  if (!s->have_db && s->build) {
    s->build = false;
    if (update_build(s, cancel)) {
      workspace_refresh(s);
    }
  }
  if (!s->have_db) {
    if (!s->no_db_said) {
      s->no_db_said = true;
      show_message(s, 1, workspace_no_db_text(s));
    }
    return false;
  }
  return true;
}

void request(lsp_server* s, const json& id, const std::string& method,
             const json& params, cancel_flag cancel) {
  if (method == "initialize") {
    s->send(s->initialized ? rpc_error(id, RPC_INVALID_REQUEST,
                                       "initialize was sent before")
                           : rpc_result(id, initialize(s, params)));
    return;
  }
  if (!s->initialized) {
    s->send(rpc_error(id, RPC_SERVER_NOT_INITIALIZED,
                      "the server is not initialized"));
    return;
  }
  if (s->shut_down) {
    s->send(rpc_error(id, RPC_INVALID_REQUEST, "the server was shut down"));
    return;
  }
  if (method == "shutdown") {
    s->shut_down = true;
    update_stop(s);
    s->send(rpc_result(id, nullptr));
    return;
  }
  for (const auto& q : QUERIES) {
    if (method == q.method) {
      bool cancelled = false;
      bool answered = false;
      json result;
      if (db_ready(s, cancel)) {
        if (q.run_text != nullptr) {
          q.run_text(s, params, cancel, [&](const std::string& text) {
            answered = true;
            cancelled = cancel != nullptr && *cancel;
            if (!cancelled) {
              s->send_text(json_text_result(id, text));
            }
          });
        } else {
          result = q.run(s, params, cancel);
        }
      }
      if (!answered) {
        cancelled = cancel != nullptr && *cancel;
      }
      if (cancelled) {
        s->send(rpc_error(id, RPC_REQUEST_CANCELLED, "cancelled"));
      } else if (!answered) {
        s->send(rpc_result(id, std::move(result)));
      }
      return;
    }
  }
  s->send(rpc_error(id, RPC_METHOD_NOT_FOUND, "no method " + method));
}

void notification(lsp_server* s, const std::string& method,
                  const json& params) {
  if (!s->initialized || s->shut_down) {
    return;
  }
  if (method == "initialized") {
    if (s->watch_files) {
      watch_sources(s);
    }
    if (!s->have_db && !s->build && !s->no_db_said) {
      s->no_db_said = true;
      show_message(s, 1, workspace_no_db_text(s));
    }
    return;
  }
  if (method.rfind("textDocument/did", 0) == 0 ||
      method == "workspace/didChangeWatchedFiles") {
    document_note(s, method, params);
  }
}

}  // namespace

void server_handle(lsp_server* s, const json& msg, cancel_flag cancel) {
  if (s->update != nullptr && s->update->changed.exchange(false)) {
    workspace_refresh(s);
  }
  if (!msg.is_object() || !msg.contains("jsonrpc") || msg["jsonrpc"] != "2.0") {
    s->send(
        rpc_error(nullptr, RPC_INVALID_REQUEST, "not a JSON-RPC 2.0 message"));
    return;
  }
  auto method = msg.find("method");
  auto id = msg.find("id");
  bool has_id = id != msg.end() && (id->is_string() || id->is_number_integer());
  if (method == msg.end()) {
    return;  // a response of the client (to window/workDoneProgress/create)
  }
  if (!method->is_string() || (id != msg.end() && !has_id)) {
    s->send(rpc_error(has_id ? *id : json(nullptr), RPC_INVALID_REQUEST,
                      "a message without a method name or with a bad id"));
    return;
  }
  std::string name = method->get<std::string>();
  json params = msg.contains("params") ? msg["params"] : json::object();
  try {
    if (has_id) {
      if (cancel != nullptr && *cancel) {
        s->send(rpc_error(*id, RPC_REQUEST_CANCELLED, "cancelled"));
        return;
      }
      request(s, *id, name, params, cancel);
    } else {
      notification(s, name, params);
    }
  } catch (const json::exception& e) {
    if (has_id) {
      s->send(rpc_error(*id, RPC_INVALID_PARAMS,
                        std::string("bad params: ") + e.what()));
    }
  } catch (const std::exception& e) {
    // No thread or memory for a query: the request fails, the server goes on.
    if (has_id) {
      s->send(rpc_error(*id, RPC_INTERNAL_ERROR, e.what()));
    }
  }
}
