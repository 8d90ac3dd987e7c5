// lsp/main.cc: molk-lsp, the language server. Reads the client's messages
// from standard input on the main thread and hands them in order to a
// second thread that answers them (server_handle), so that a
// $/cancelRequest or the client's going away reaches the query that runs:
// its molk child is killed. Writes every message to standard output under
// one lock. Ends on "exit" (status 0 after shutdown, else 1) or when the
// input ends (likewise).
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "lsp/db_update.h"
#include "lsp/frame.h"
#include "lsp/json_text.h"
#include "lsp/server.h"
#include "platform/version.h"

namespace {

std::mutex out_lock;

// How long the end of the input waits for the answering thread.
constexpr int END_WAIT_SECONDS = 10;

// A client that no longer reads ends the server.
void write_all(const std::string& bytes) {
  std::lock_guard<std::mutex> lock(out_lock);
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(1, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      _exit(1);
    }
    done += static_cast<std::size_t>(n);
  }
}

void send_text(const std::string& text) { write_all(frame_of(text)); }

void send_message(const nlohmann::json& msg) { send_text(json_text_of(msg)); }

struct work_item {
  nlohmann::json msg;
  std::shared_ptr<std::atomic<bool>> cancel;
  bool end = false;  // "exit", or the input ended
};

// The messages read and not yet answered, and the cancel flag of each
// request among them (and of the one that runs), by its id's JSON text.
struct work_queue {
  std::mutex m;
  std::condition_variable cv;
  std::deque<work_item> items;
  std::map<std::string, std::shared_ptr<std::atomic<bool>>> requests;
};

void push(work_queue* q, work_item item) {
  std::lock_guard<std::mutex> lock(q->m);
  if (item.end) {
    for (auto& r : q->requests) {
      *r.second = true;
    }
  }
  q->items.push_back(std::move(item));
  q->cv.notify_all();
}

void cancel_request(work_queue* q, const nlohmann::json& params) {
  if (!params.is_object() || !params.contains("id")) {
    return;
  }
  std::lock_guard<std::mutex> lock(q->m);
  auto it = q->requests.find(params["id"].dump());
  if (it != q->requests.end()) {
    *it->second = true;
  }
}

[[noreturn]] void answer_loop(lsp_server* s, work_queue* q) {
  for (;;) {
    work_item item;
    {
      std::unique_lock<std::mutex> lock(q->m);
      q->cv.wait(lock, [q] { return !q->items.empty(); });
      item = std::move(q->items.front());
      q->items.pop_front();
    }
    if (item.end) {
      update_stop(s);
      _exit(s->shut_down ? 0 : 1);
    }
    server_handle(s, item.msg, item.cancel.get());
    if (item.cancel != nullptr) {
      std::lock_guard<std::mutex> lock(q->m);
      q->requests.erase(item.msg["id"].dump());
    }
  }
}

// One message read: a request gets a cancel flag; $/cancelRequest, exit
// and the answers to the server's progress tokens act at once.
void take(lsp_server* s, work_queue* q, const std::string& body) {
  nlohmann::json msg = nlohmann::json::parse(body, nullptr, false);
  if (msg.is_discarded()) {
    send_message(
        rpc_error(nullptr, RPC_PARSE_ERROR, "the message is no JSON text"));
    return;
  }
  work_item item;
  if (msg.is_object() && !msg.contains("method") && msg.contains("id") &&
      msg["id"].is_string()) {
    update_answered(s, msg["id"].get<std::string>(), msg.contains("result"));
    return;
  }
  if (msg.is_object() && msg.contains("method") && msg["method"].is_string()) {
    std::string method = msg["method"].get<std::string>();
    if (method == "$/cancelRequest") {
      cancel_request(q, msg.value("params", nlohmann::json()));
      return;
    }
    item.end = method == "exit";
    if (!item.end && msg.contains("id")) {
      item.cancel = std::make_shared<std::atomic<bool>>(false);
      std::lock_guard<std::mutex> lock(q->m);
      q->requests[msg["id"].dump()] = item.cancel;
    }
  }
  item.msg = std::move(msg);
  push(q, std::move(item));
}

}  // namespace

constexpr const char* USAGE =
    "Usage: molk-lsp [--stdio]\n"
    "The language server of molk: answers an editor's requests (Language "
    "Server\nProtocol on standard input and output) from molk's "
    "cross-reference database.\n"
    "See molk-lsp(1).\n\n"
    "  --stdio     the protocol on standard input and output (the only "
    "way)\n"
    "  --help      this text\n"
    "  --version   the program's name and version\n";

// The command line: true to serve, else the status to end with.
bool read_args(int argc, char** argv, int* status) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help") {
      fputs(USAGE, stdout);
      *status = 0;
      return false;
    }
    if (arg == "--version") {
      printf("molk-lsp %s\n", MOLK_VERSION);
      *status = 0;
      return false;
    }
    if (arg != "--stdio") {
      fprintf(stderr, "molk-lsp: unknown argument '%s'\n%s", argv[i], USAGE);
      *status = 2;
      return false;
    }
  }
  return true;
}

int main(int argc, char** argv) {
  int status = 0;
  if (!read_args(argc, argv, &status)) {
    return status;
  }
  signal(SIGPIPE, SIG_IGN);
  static lsp_server server;
  static work_queue queue;
  server.send = send_message;
  server.send_text = send_text;
  server.update = std::make_shared<db_update>();
  std::thread(answer_loop, &server, &queue).detach();
  frame_reader reader;
  char buf[64 * 1024];
  for (bool lost = false; !lost;) {
    ssize_t n = read(0, buf, sizeof buf);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      break;
    }
    frame_feed(&reader, buf, static_cast<std::size_t>(n));
    std::string body;
    for (frame_status st; (st = frame_next(&reader, &body)) != FRAME_MORE;) {
      if (st == FRAME_MESSAGE) {
        take(&server, &queue, body);
      } else if (st == FRAME_BAD_HEADER) {
        send_message(rpc_error(nullptr, RPC_PARSE_ERROR,
                               "a header without a Content-Length"));
      } else if (st == FRAME_TOO_LARGE) {
        send_message(rpc_error(nullptr, RPC_INVALID_REQUEST,
                               "a message over the limit of " +
                                   std::to_string(reader.body_limit) +
                                   " bytes"));
      } else {
        fprintf(stderr, "molk-lsp: no message header in %zu bytes: stopped\n",
                FRAME_HEADER_LIMIT);
        lost = true;
        break;
      }
    }
  }
  work_item end;
  end.end = true;
  push(&queue, std::move(end));
  // The answering thread ends the process; should it be stuck writing to
  // a client that neither reads nor closes, the server ends all the same.
  std::this_thread::sleep_for(std::chrono::seconds(END_WAIT_SECONDS));
  _exit(1);
}
