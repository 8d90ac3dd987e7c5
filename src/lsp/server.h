// lsp/server.h: the handling of one message of the client. The message
// loop (lsp/main.cc) reads the messages on one thread and hands them in
// order to server_handle on another, so that a $/cancelRequest reaches
// the query that runs.
#ifndef MOLK_LSP_SERVER_H_
#define MOLK_LSP_SERVER_H_

#include <atomic>
#include <nlohmann/json.hpp>

#include "lsp/session.h"

// Handles one message (a request, a notification or a response of the
// client). `cancel` is the request's flag, set by $/cancelRequest: a
// request cancelled before or while it runs is answered RequestCancelled.
void server_handle(lsp_server* s, const nlohmann::json& msg,
                   const std::atomic<bool>* cancel);

#endif  // MOLK_LSP_SERVER_H_
