// tests/web/web_e2e_support.cc: the server child and the plain socket
// client of the molk-web tests.
#include "web_e2e_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "e2e_support.h"
#include "platform/platform_testutil.h"

namespace {

// Read from the steady clock, so deadlines built on it don't shift when the wall clock is set;
// only differences between two values mean anything.
long long now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// True when `got` holds a whole answer: its head and as many bytes after
// it as its Content-Length says.
bool answer_complete(const std::string& got) {
  size_t blank = got.find("\r\n\r\n");
  if (blank == std::string::npos)
    return false;
  // Keeps the line break that ends the last header. Names are lowered below because header names
  // ignore case.
  std::string head = got.substr(0, blank + 2);
  for (char& c : head)
    c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  size_t at = head.find("\r\ncontent-length:");
  // Without a Content-Length an answer never counts as complete, so http_raw reads on until the
  // peer closes or time runs out.
  if (at == std::string::npos)
    return false;
  // 17 is the length of the searched text, line break included. With the blank line at 40 and a
  // length of 5, the answer is complete from 49 bytes on.
  return got.size() - (blank + 4) >=
         static_cast<size_t>(atoll(head.c_str() + at + 17));
}

}  // namespace

web_server::web_server(const std::string& base, const std::string& cwd) {
  log = cwd + "/molk-web.log";
  run_options options;
  options.cwd = cwd;
  // Port 0 lets the system pick a free port, which is then read back from the log.
  pid = start_program({MOLK_WEB_BINARY, "--listen", "127.0.0.1:0", base},
                      options, log);
  // It says its address on its first line once it listens.
  const std::string mark = "http://127.0.0.1:";
  for (long long end = now_ms() + 15000; now_ms() < end && port == 0;) {
    std::string text = read_file(log);
    size_t at = text.find(mark);
    // Waits for the line's end: a half-written 8080 could otherwise be read as 80.
    if (at != std::string::npos && text.find('\n', at) != std::string::npos)
      port = atoi(text.c_str() + at + mark.size());
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

web_server::~web_server() {
  // kill() with 0 or a negative pid would signal a whole group of processes.
  if (pid > 0) {
    kill(pid, SIGTERM);
    wait_program_for(pid, 10000);
  }
}

int http_connect(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd >= 0 &&
      connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    fd = -1;
  }
  return fd;
}

http_answer http_raw(int port, const std::string& request, int timeout_ms) {
  http_answer answer;
  int fd = http_connect(port);
  if (fd < 0)
    return answer;
  // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
  // would end the test program.
  send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string got;
  char buf[65536];
  for (long long end = now_ms() + timeout_ms; now_ms() < end;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(end - now_ms())) <= 0)
      break;
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0)
      break;
    got.append(buf, static_cast<size_t>(n));
    if (answer_complete(got))
      break;
  }
  close(fd);
  size_t blank = got.find("\r\n\r\n");
  // An answer cut off by the timeout still passes once its head is whole, so the body may be
  // short.
  if (got.compare(0, 9, "HTTP/1.1 ") != 0 || blank == std::string::npos)
    return answer;
  answer.status = atoi(got.c_str() + 9);
  answer.head = got.substr(0, blank);
  answer.body = got.substr(blank + 4);
  return answer;
}

http_answer http_get(int port, const std::string& target) {
  return http_raw(
      port, "GET " + target +
                " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
}
