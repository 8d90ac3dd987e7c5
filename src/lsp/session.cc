// lsp/session.cc: the messages that the server writes.
#include "lsp/session.h"

using json = nlohmann::json;

json rpc_result(const json& id, json result) {
  return {{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}};
}

// `id` is null where the message had no usable one, as server_handle passes it.
json rpc_error(const json& id, int code, const std::string& message) {
  return {{"jsonrpc", "2.0"},
          {"id", id},
          {"error", {{"code", code}, {"message", message}}}};
}

json rpc_notification(const char* method, json params) {
  return {
      {"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}};
}

void show_message(lsp_server* s, int type, const std::string& text) {
  s->send(rpc_notification("window/showMessage",
                           {{"type", type}, {"message", text}}));
}

void say_once(lsp_server* s, int type, const std::string& text) {
  {
    std::lock_guard<std::mutex> lock(s->said_lock);
    // The text alone is the key: the same text with another `type` is not sent again.
    if (!s->said.insert(text).second) {
      return;
    }
  }
  // Sent after said_lock is released, so a slow write holds up no other thread's check.
  show_message(s, type, text);
}
