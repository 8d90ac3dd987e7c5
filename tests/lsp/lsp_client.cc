// tests/lsp/lsp_client.cc: the test client's pipes and framing, read from
// the protocol's header rules (a Content-Length line, an empty line, the
// body), independently of the server's reader.
#include "lsp_client.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "e2e_support.h"

// Runs a server program as a child process and exchanges JSON messages with it over two pipes,
// each message framed by its length. start must succeed before anything is sent or read. The
// sending methods all end in send_raw. next cuts one message at a time out of buf, which keeps
// surplus bytes for the next call, and until repeats next up to the wanted response. finish,
// called directly or by the destructor, ends the child's input and waits for it.
bool lsp_client::start(const std::vector<std::string>& argv,
                       const std::string& cwd,
                       const std::vector<std::string>& env,
                       const std::string& err) {
  // A write to a server that has exited then fails and send_raw returns false; by default the
  // signal would end the test program. The setting holds for the whole process.
  signal(SIGPIPE, SIG_IGN);
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) {
    return false;
  }
  err_path = err;
  std::vector<std::string> envs = {std::string("PATH=") + getenv("PATH"),
                                   std::string("HOME=") + getenv("HOME")};
  envs.insert(envs.end(), env.begin(), env.end());
  pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(e, 2);
    // Without this the child would keep its own copy of the write end of its input pipe and never
    // see the end of input.
    for (int fd = 3; fd < 256; ++fd) {
      close(fd);
    }
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) {
      _exit(127);
    }
    std::vector<char*> args, vars;
    for (const std::string& a : argv) {
      args.push_back(const_cast<char*>(a.c_str()));
    }
    for (const std::string& v : envs) {
      vars.push_back(const_cast<char*>(v.c_str()));
    }
    args.push_back(nullptr);
    vars.push_back(nullptr);
    execve(args[0], args.data(), vars.data());
    _exit(127);
  }
  // The parent lets go of the child's ends, so that reading reports the end once the child has
  // exited.
  close(in[0]);
  close(out[1]);
  to = in[1];
  from = out[0];
  return pid > 0;
}

lsp_client::~lsp_client() {
  if (pid > 0) {
    finish(1000);
  }
  if (from >= 0) {
    close(from);
  }
}

bool lsp_client::send_raw(const std::string& bytes) {
  std::size_t done = 0;
  // write may take only part of the bytes.
  while (done < bytes.size()) {
    ssize_t n = write(to, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool lsp_client::send(const nlohmann::json& msg) {
  std::string body = msg.dump();
  return send_raw("Content-Length: " + std::to_string(body.size()) +
                  "\r\n\r\n" + body);
}

bool lsp_client::request(int id, const char* method,
                         const nlohmann::json& params) {
  return send(
      {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}});
}

bool lsp_client::notify(const char* method, const nlohmann::json& params) {
  return send({{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
}

nlohmann::json lsp_client::next(int timeout_ms) {
  auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    std::size_t end = buf.find("\r\n\r\n");
    if (end != std::string::npos) {
      // For "Content-Length: 17" the empty line is found at 18, the body starts at 22, and 39
      // bytes are needed. The first header must be the length.
      std::size_t length = std::stoul(buf.substr(buf.find(':') + 1));
      if (buf.size() >= end + 4 + length) {
        std::string body = buf.substr(end + 4, length);
        buf.erase(0, end + 4 + length);
        // Text that isn't JSON gives a discarded value, the same result as a timeout.
        return nlohmann::json::parse(body, nullptr, false);
      }
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    pollfd p = {from, POLLIN, 0};
    if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) {
      return nlohmann::json::value_t::discarded;
    }
    char chunk[65536];
    ssize_t n = read(from, chunk, sizeof chunk);
    if (n <= 0) {
      return nlohmann::json::value_t::discarded;
    }
    buf.append(chunk, static_cast<std::size_t>(n));
  }
}

std::vector<nlohmann::json> lsp_client::until(const nlohmann::json& id,
                                              int timeout_ms) {
  std::vector<nlohmann::json> got;
  for (;;) {
    // The timeout starts anew for each message.
    nlohmann::json m = next(timeout_ms);
    if (m.is_discarded()) {
      got.push_back("<nothing>");
      return got;
    }
    got.push_back(m);
    // A request from the server may carry the same id, but it has a method.
    if (m.is_object() && m.contains("id") && m["id"] == id &&
        !m.contains("method")) {
      return got;
    }
  }
}

int lsp_client::finish(int timeout_ms) {
  if (to >= 0) {
    close(to);
    // Marks the pipe as closed, so a second call doesn't close it again.
    to = -1;
  }
  int status = wait_program_for(pid, timeout_ms);
  pid = -1;
  return status;
}
