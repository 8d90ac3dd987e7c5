// web/main.cc: molk-web, the cross-reference in a web browser. Reads its
// options, finds the database as molk does, and serves the pages of
// web/pages.h over HTTP (Debian's cpp-httplib) until SIGINT or SIGTERM.
// Each request is read within READ_TIMEOUT_S and written within
// WRITE_TIMEOUT_S, so a slow client holds one of the threads for that
// long at most; only GET and HEAD are answered, nothing is ever written.
#include <httplib.h>
#include <malloc.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "platform/version.h"
#include "serve/child_run.h"
#include "web/database.h"
#include "web/pages.h"
#include "web/url.h"
#include "xref/db_find.h"

namespace {

constexpr int READ_TIMEOUT_S = 5;
constexpr int WRITE_TIMEOUT_S = 5;
constexpr int KEEP_ALIVE_S = 2;
// Requests answered at once; a connection holds a thread while it lasts.
constexpr size_t THREADS = 64;
// The longest database name that molk -f takes.
constexpr size_t DATABASE_NAME_MAX = 299;
// No request of a page has a body.
constexpr size_t PAYLOAD_MAX = 4096;

const char* const USAGE =
    "Usage: molk-web [--listen HOST:PORT] [DATABASE]\n"
    "Serves the cross-reference database to a web browser: a search box, a "
    "page\n"
    "for each item and each source file, and the folders of the sources.\n"
    "\n"
    "  --listen HOST:PORT   the address to answer on (default: "
    "127.0.0.1:8080;\n"
    "                       port 0: any free port)\n"
    "  -h, --help           this text\n"
    "  --version            the program's name and version\n"
    "\n"
    "DATABASE is a base or a set file as molk -f takes it (default: MOLKBASE,\n"
    "else the database that molk finds from the current folder). The sources\n"
    "are read through MOLKDRIVES, else the drive record beside the database.\n";

struct options {
  std::string host = "127.0.0.1";
  int port = 8080;
  std::string database;
};

// A server on the loopback address answers only requests addressed to it
// by that address: a page of another site that a browser was led to
// fetch from 127.0.0.1 under the site's own name (DNS rebinding) names
// that site in its Host line and is refused.
bool loopback(const std::string& host) {
  return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

bool host_allowed(const std::string& listen_host, int port,
                  const std::string& host) {
  if (!loopback(listen_host))
    return true;
  std::string name = host;
  std::string p = ":" + std::to_string(port);
  if (name.size() > p.size() &&
      name.compare(name.size() - p.size(), p.size(), p) == 0)
    name.resize(name.size() - p.size());
  if (name == "[::1]")
    name = "::1";
  return loopback(name) &&
         (name == "localhost" || name == "::1" ||
          name.find_first_not_of("0123456789.") == std::string::npos);
}

bool read_listen(const std::string& value, options* opt) {
  size_t colon = value.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == value.size())
    return false;
  std::string host = value.substr(0, colon);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  char* end = nullptr;
  long port = strtol(value.c_str() + colon + 1, &end, 10);
  if (*end || port < 0 || port > 65535)
    return false;
  opt->host = host;
  opt->port = static_cast<int>(port);
  return true;
}

// 0: go on; else the exit status.
int read_options(int argc, char** argv, options* opt) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-h" || a == "--help") {
      fputs(USAGE, stdout);
      return -1;
    }
    if (a == "--version") {
      printf("molk-web %s\n", MOLK_VERSION);
      return -1;
    }
    std::string value;
    if (a.rfind("--listen=", 0) == 0) {
      value = a.substr(9);
    } else if (a == "--listen") {
      if (i + 1 < argc)
        value = argv[++i];
    } else if (!a.empty() && a[0] == '-') {
      fprintf(stderr, "molk-web: unknown option %s\n%s", a.c_str(), USAGE);
      return 2;
    } else if (opt->database.empty()) {
      opt->database = a;
      continue;
    } else {
      fprintf(stderr, "molk-web: one database only\n%s", USAGE);
      return 2;
    }
    if (!read_listen(value, opt)) {
      fprintf(stderr, "molk-web: --listen takes HOST:PORT, not '%s'\n",
              value.c_str());
      return 2;
    }
  }
  return 0;
}

// The database as molk -f takes it, absolute (a trailing separator kept).
std::string database_base(const options& opt) {
  std::string base = opt.database;
  const char* env = getenv("MOLKBASE");
  if (base.empty() && env && *env)
    base = env;
  if (base.empty()) {
    found_database found = db_find_unnamed();
    for (const std::string& line : found.passed)
      fprintf(stderr, "molk-web: %s\n", line.c_str());
    base = found.base.empty() ? std::string("./") : found.base;
  }
  bool folder = base.back() == '/' || base.back() == '\\';
  std::string full = web::absolute_path(base);
  if (folder && full != "/")
    full += '/';
  return full;
}

// cpp-httplib listens with a backlog of 5 connections: a burst of more
// clients than that would wait for their SYN to be sent again (a second).
// Listening again on the bound socket (found by its port) widens it.
void widen_backlog(int port) {
  for (int fd = 3; fd < 1024; ++fd) {
    int listening = 0;
    socklen_t len = sizeof listening;
    sockaddr_storage addr{};
    socklen_t addr_len = sizeof addr;
    if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &len) != 0 ||
        !listening ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &addr_len) != 0)
      continue;
    int bound = addr.ss_family == AF_INET
                    ? ntohs(reinterpret_cast<sockaddr_in*>(&addr)->sin_port)
                : addr.ss_family == AF_INET6
                    ? ntohs(reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port)
                    : -1;
    if (bound == port)
      listen(fd, SOMAXCONN);
  }
}

void serve_request(const web::web_config& config, const options& opt, int port,
                   const httplib::Request& req, httplib::Response& res) {
  res.set_header("Content-Security-Policy",
                 "default-src 'none'; style-src 'self'; script-src 'self'; "
                 "connect-src 'self'; img-src 'self'; form-action 'self'");
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("Referrer-Policy", "no-referrer");
  if (!host_allowed(opt.host, port, req.get_header_value("Host"))) {
    res.status = 403;
    res.set_content("this server answers only to its own address\n",
                    "text/plain; charset=utf-8");
    return;
  }
  if (req.method != "GET" && req.method != "HEAD") {
    res.status = 405;
    res.set_header("Allow", "GET, HEAD");
    res.set_content("only GET and HEAD\n", "text/plain; charset=utf-8");
    return;
  }
  web::page_answer page =
      web::page_serve(config, web::target_parse(req.target));
  res.status = page.status;
  res.set_content(*page.body, page.type);
}

}  // namespace

int main(int argc, char** argv) {
  // Two heaps for all the threads: what one request frees another reuses,
  // so the server's memory stays near what it keeps.
  mallopt(M_ARENA_MAX, 2);
  options opt;
  int status = read_options(argc, argv, &opt);
  if (status)
    return status < 0 ? 0 : status;
  web::web_config config;
  config.molk = program_beside("molk");
  config.base = database_base(opt);
  if (config.base.size() > DATABASE_NAME_MAX) {
    fprintf(stderr,
            "molk-web: the database's name is longer than %zu characters: %s\n",
            DATABASE_NAME_MAX, config.base.c_str());
    return 1;
  }
  std::string error;
  if (!web::generation_now(config, &error)) {
    fprintf(stderr, "molk-web: %s\n", error.c_str());
    return 1;
  }

  // SIGINT and SIGTERM end the server through one thread that waits for
  // them; every other thread has them blocked.
  signal(SIGPIPE, SIG_IGN);
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  httplib::Server server;
  server.new_task_queue = [] { return new httplib::ThreadPool(THREADS); };
  server.set_read_timeout(READ_TIMEOUT_S, 0);
  server.set_write_timeout(WRITE_TIMEOUT_S, 0);
  server.set_keep_alive_timeout(KEEP_ALIVE_S);
  server.set_payload_max_length(PAYLOAD_MAX);
  int port = opt.port;
  server.set_pre_routing_handler(
      [&config, &opt, &port](const httplib::Request& req,
                             httplib::Response& res) {
        serve_request(config, opt, port, req, res);
        return httplib::Server::HandlerResponse::Handled;
      });
  if (port == 0) {
    port = server.bind_to_any_port(opt.host);
    if (port < 0)
      port = 0;
  } else if (!server.bind_to_port(opt.host, port)) {
    port = 0;
  }
  if (port == 0) {
    fprintf(stderr, "molk-web: cannot listen on %s:%d\n", opt.host.c_str(),
            opt.port);
    return 1;
  }
  widen_backlog(port);
  std::string shown_host =
      opt.host.find(':') == std::string::npos ? opt.host : "[" + opt.host + "]";
  printf("molk-web: serving %s on http://%s:%d/\n", config.base.c_str(),
         shown_host.c_str(), port);
  fflush(stdout);
  std::thread stopper([&server, stop_signals] {
    int sig = 0;
    sigwait(&stop_signals, &sig);
    server.stop();
  });
  server.listen_after_bind();
  // Wakes the waiting thread when the server ended on its own.
  pthread_kill(stopper.native_handle(), SIGTERM);
  stopper.join();
  return 0;
}
