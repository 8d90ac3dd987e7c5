// tests/web/web_e2e_support.h: a molk-web server started as a child on a
// database, and requests sent to it over a socket of the test's own, byte
// for byte as given, each bounded in time.
#ifndef MOLK_TESTS_WEB_WEB_E2E_SUPPORT_H_
#define MOLK_TESTS_WEB_WEB_E2E_SUPPORT_H_

#include <string>

struct http_answer {
  int status = 0;  // 0: no answer could be read
  std::string head;
  std::string body;
};

// molk-web on `base` (a database as molk -f takes it), started from
// `cwd`, listening on 127.0.0.1 and any free port; stopped (SIGTERM, then
// SIGKILL) when the guard goes.
struct web_server {
  int pid = -1;
  int port = 0;
  std::string log;
  web_server(const std::string& base, const std::string& cwd);
  ~web_server();
  web_server(const web_server&) = delete;
  web_server& operator=(const web_server&) = delete;
};

// Connects to 127.0.0.1:port; -1 when it cannot.
int http_connect(int port);

// Sends `request` as it stands and reads the answer until it is whole
// (its Content-Length) or the server closes, at most `timeout_ms`.
http_answer http_raw(int port, const std::string& request,
                     int timeout_ms = 10000);

// GET of `target` (sent as it stands, no escape added).
http_answer http_get(int port, const std::string& target);

#endif  // MOLK_TESTS_WEB_WEB_E2E_SUPPORT_H_
