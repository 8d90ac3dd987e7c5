// tests/lsp/lsp_client.h: a test client of molk-lsp: starts the server as
// a child process with pipes on its standard input and output, writes
// messages to it with their headers, and reads its messages one by one,
// each wait bounded.
#ifndef MOLK_TESTS_LSP_LSP_CLIENT_H_
#define MOLK_TESTS_LSP_LSP_CLIENT_H_

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

struct lsp_client {
  int pid = -1;
  int to = -1;           // the server's standard input
  int from = -1;         // its standard output
  std::string buf;       // bytes read and not yet taken
  std::string err_path;  // its standard error goes to this file

  // Starts `argv` in `cwd` with only PATH and HOME set, plus `env`.
  bool start(const std::vector<std::string>& argv, const std::string& cwd,
             const std::vector<std::string>& env, const std::string& err);
  ~lsp_client();

  // Writes bytes as they are; false when the server no longer reads.
  bool send_raw(const std::string& bytes);
  // Writes a message with its header.
  bool send(const nlohmann::json& msg);
  bool request(int id, const char* method, const nlohmann::json& params);
  bool notify(const char* method, const nlohmann::json& params);

  // The next message, or a discarded value when none came within
  // `timeout_ms` or the output ended.
  nlohmann::json next(int timeout_ms = 10000);
  // The messages up to and with the answer to `id`.
  std::vector<nlohmann::json> until(const nlohmann::json& id,
                                    int timeout_ms = 10000);
  // Closes its input and waits at most `timeout_ms` for its end: its exit
  // status, or 128 + 9 after killing it.
  int finish(int timeout_ms = 10000);
};

#endif  // MOLK_TESTS_LSP_LSP_CLIENT_H_
