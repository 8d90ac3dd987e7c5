// tests/web/web_e2e_test.cc: molk-web on a small tree's database: the
// links of its pages, the escaping of every text, the paging of a long
// list, the answers to bad requests and paths, a slow client, and a
// database replaced while it serves.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "e2e_support.h"
#include "platform/platform_testutil.h"
#include "web_e2e_support.h"

namespace {

const char* const LIB_C =
    "/* lib.c: <b>bold</b> & \"quoted\" helper in a comment */\n"
    "#include \"lib.h\"\n"
    "int helper(int x) { return x + 1; }\n"
    "int twice(int x) { return helper(x) + helper(x); }\n"
    "const char *tag(void) { return \"<script>helper(1)</script>\"; }\n";

// helper called on 450 lines: three pages of references.
std::string many_c() {
  std::string text = "int helper(int x);\nvoid user(void)\n{\n";
  for (int i = 0; i < 450; ++i)
    text += "  helper(" + std::to_string(i) + ");\n";
  return text + "}\n";
}

int count_of(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos;
       at = text.find(what, at + 1))
    ++n;
  return n;
}

// The tree, its database (drive C at tree/) and a server on it.
void build_tree(const temp_dir& tmp) {
  ASSERT_TRUE(make_dir(tmp.at("tree")) && make_dir(tmp.at("tree/src")) &&
              make_dir(tmp.at("db")));
  ASSERT_TRUE(write_file(tmp.at("tree/src/lib.c"), LIB_C));
  ASSERT_TRUE(write_file(tmp.at("tree/src/lib.h"), "int helper(int x);\n"));
  ASSERT_TRUE(write_file(tmp.at("tree/src/many.c"), many_c()));
  ASSERT_TRUE(write_file(tmp.at("tree/src/odd & name.c"),
                         "int odd_one(void) { return twice(2); }\n"));
  ASSERT_TRUE(write_file(tmp.at("secret.txt"), "not to be served\n"));
}

run_result build_db(const temp_dir& tmp) {
  run_options options;
  options.cwd = tmp.at("tree");
  return run_program({MOLKDB_BINARY, "-q", "--keep-case", "-d",
                      "C=" + tmp.at("tree"), "-f", tmp.at("db") + "/", "src"},
                     options);
}

class Web : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    tmp_ = new temp_dir;
    build_tree(*tmp_);
    run_result built = build_db(*tmp_);
    ASSERT_EQ(built.status, 0) << built.err;
    // Files made after the build, which the database does not list: a
    // link out of the drive's folder, one inside it, a source.
    ASSERT_EQ(symlink("../../secret.txt", tmp_->at("tree/src/leak.c").c_str()),
              0);
    ASSERT_EQ(symlink("lib.c", tmp_->at("tree/src/alias.c").c_str()), 0);
    ASSERT_TRUE(write_file(tmp_->at("tree/src/later.c"), "int later;\n"));
    server_ = new web_server(tmp_->at("db") + "/", tmp_->path);
    ASSERT_GT(server_->port, 0) << read_file(server_->log);
  }
  static void TearDownTestSuite() {
    delete server_;
    delete tmp_;
  }
  static http_answer get(const std::string& target) {
    return http_get(server_->port, target);
  }
  static temp_dir* tmp_;
  static web_server* server_;
};
temp_dir* Web::tmp_ = nullptr;
web_server* Web::server_ = nullptr;

TEST_F(Web, SearchFindsNamesInEachMode) {
  const struct {
    const char* target;
    const char* want;  // in the body; null: "No item found."
  } cases[] = {
      {"/search?q=hel&m=prefix",
       "<a class=\"item\" href=\"/item/helper\">helper</a>"},
      {"/search?q=helper&m=exact",
       "<a class=\"item\" href=\"/item/helper\">helper</a>"},
      {"/search?q=wic&m=substring",
       "<a class=\"item\" href=\"/item/twice\">twice</a>"},
      {"/search?q=HEL&m=prefix",
       "<a class=\"item\" href=\"/item/helper\">helper</a>"},
      {"/search?q=HEL&m=prefix&case=1", nullptr},
      {"/search?q=hel&m=exact", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    http_answer a = get(c.target);
    EXPECT_EQ(a.status, 200);
    EXPECT_NE(a.body.find(c.want ? c.want : "No item found."),
              std::string::npos)
        << a.body;
  }
  // The script's request: the results alone.
  http_answer frag = get("/search?q=hel&frag=1");
  EXPECT_EQ(frag.body.find("<html"), std::string::npos);
  EXPECT_NE(frag.body.find("/item/helper"), std::string::npos);
}

TEST_F(Web, ItemPageLinksDefinitionsReferencesAndCalls) {
  http_answer a = get("/item/helper");
  ASSERT_EQ(a.status, 200);
  const char* const links[] = {
      // the definition, at its line, with its kind
      "<a class=\"loc\" href=\"/source/C/src/lib.c#L3\">src/lib.c:3</a> <span "
      "class=\"kind\">function</span> <code>int helper(int x) "
      "{ return x + 1; }</code>",
      // the references, under their file
      "<h3><a href=\"/source/C/src/lib.c\">src/lib.c</a></h3>",
      "<a class=\"line\" href=\"/source/C/src/lib.c#L4\">4</a>",
      "<a class=\"line\" href=\"/source/C/src/many.c#L4\">4</a> <code>  "
      "helper(0);</code>",
      // a caller, and the next page
      "<a class=\"item\" href=\"/item/twice\">twice</a>",
      "<a href=\"/item/helper?page=2\">next &rarr;</a>",
  };
  for (const char* link : links)
    EXPECT_NE(a.body.find(link), std::string::npos) << link;
  // a name known only in another case: a 404 that links the item
  http_answer other = get("/item/HELPER");
  EXPECT_EQ(other.status, 404);
  EXPECT_NE(
      other.body.find("In other letter cases:</p>\n<ul class=\"hits\">\n<li><a "
                      "class=\"item\" href=\"/item/helper\">helper</a>"),
      std::string::npos)
      << other.body;
  http_answer callees = get("/item/twice");
  EXPECT_NE(
      callees.body.find(
          "<h2>Callees (1)</h2>\n<ul class=\"hits\">\n<li><a class=\"item\" "
          "href=\"/item/helper\">helper</a>"),
      std::string::npos)
      << callees.body;
}

// 452 references and as many calls: 200 a page, the rest on the last.
TEST_F(Web, LongListsArePaged) {
  const struct {
    int page;
    int lines;
    bool previous, next;
  } cases[] = {{1, 200, false, true},
               {2, 200, true, true},
               {3, 52, true, false},
               {4, 0, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    http_answer a = get("/item/helper?page=" + std::to_string(c.page));
    ASSERT_EQ(a.status, 200);
    EXPECT_EQ(count_of(a.body, "<a class=\"line\""), c.lines);
    EXPECT_EQ(a.body.find("?page=" + std::to_string(c.page - 1) +
                          "\">&larr; previous") != std::string::npos,
              c.previous);
    EXPECT_EQ(a.body.find("?page=" + std::to_string(c.page + 1) + "\">next") !=
                  std::string::npos,
              c.next);
  }
}

TEST_F(Web, SourcePageNumbersLinesAndLinksItems) {
  http_answer a = get("/source/C/src/lib.c");
  ASSERT_EQ(a.status, 200);
  const char* const parts[] = {
      "<span class=\"l\" id=\"L3\"><a class=\"n\" href=\"#L3\">3</a>int <a "
      "class=\"i\" "
      "href=\"/item/helper\">helper</a>(int x) { return x + 1; }</span>",
      "<a class=\"i\" href=\"/item/twice\">twice</a>",
      // a comment and a string: escaped, their words not linked
      "/* lib.c: &lt;b&gt;bold&lt;/b&gt; &amp; &quot;quoted&quot; helper in a "
      "comment */",
      "&quot;&lt;script&gt;helper(1)&lt;/script&gt;&quot;",
  };
  for (const char* part : parts)
    EXPECT_NE(a.body.find(part), std::string::npos) << part;
  EXPECT_EQ(a.body.find("<script>helper"), std::string::npos);
  EXPECT_EQ(count_of(a.body, "id=\"L"), 5);
  EXPECT_EQ(a.body.find("has changed since"), std::string::npos);
  EXPECT_NE(a.head.find("Content-Security-Policy: default-src 'none'"),
            std::string::npos);
}

TEST_F(Web, TextsAndFileNamesEscaped) {
  http_answer item = get("/item/tag");
  EXPECT_NE(item.body.find(
                "<code>const char *tag(void) { return "
                "&quot;&lt;script&gt;helper(1)&lt;/script&gt;&quot;; }</code>"),
            std::string::npos)
      << item.body;
  http_answer tree = get("/tree/C/src/");
  EXPECT_NE(
      tree.body.find(
          "<a href=\"/source/C/src/odd%20%26%20name.c\">odd &amp; name.c</a>"),
      std::string::npos)
      << tree.body;
  EXPECT_EQ(get("/source/C/src/odd%20%26%20name.c").status, 200);
  http_answer top = get("/tree/");
  EXPECT_NE(top.body.find("<a href=\"/tree/C/\">C:</a> (4 files)"),
            std::string::npos)
      << top.body;
}

TEST_F(Web, BadRequestsAndPathsRefused) {
  auto req = [](const std::string& target) {
    return "GET " + target +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  };
  const struct {
    std::string request;
    int status;
  } cases[] = {
      {req("/source/C/../secret.txt"), 400},
      {req("/source/C/src/../../secret.txt"), 400},
      {req("/source/C/%2e%2e/secret.txt"), 400},
      {req("/source/C//etc/passwd"), 400},
      {req("/source/C/src%5C..%5C..%5Csecret.txt"), 400},
      {req("/source/C/src/leak.c"), 404},  // a link out of the folder
      {req("/source/C/src/alias.c"),
       404},  // a link within it, not in the database
      {req("/source/C/src/later.c"), 404},  // written after the build
      {req("/source/C/src/lib.c"), 200},
      {req("/source/C/src/missing.c"), 404},
      {req("/source/C/src"), 404},        // a folder
      {req("/source/D/src/lib.c"), 404},  // a drive mapped to nothing
      {req("/item/%00"), 400},
      {req("/item/-f%2Fetc%2Fpasswd"), 400},
      {req("/item/a%zz"), 400},
      {req("/item/no_such_item"), 404},
      {req("/search?q=a&page=0"), 400},
      {req("/search?q=*"), 400},
      {req("/\xff\xfe%ff"), 404},
      {req("http://elsewhere/"), 400},
      {req("/" + std::string(20000, 'a')), 414},
      {"POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\nConnection: "
       "close\r\n\r\n",
       405},
      {"DELETE /item/helper HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: "
       "close\r\n\r\n",
       405},
      {"NONSENSE\r\n\r\n", 400},
      // another site's name for this address (DNS rebinding), or none
      {"GET / HTTP/1.1\r\nHost: elsewhere.example:80\r\nConnection: "
       "close\r\n\r\n",
       403},
      {"GET / HTTP/1.1\r\nHost: 127.0.0.1.elsewhere.example\r\nConnection: "
       "close\r\n\r\n",
       403},
      {"GET / HTTP/1.1\r\nConnection: close\r\n\r\n", 403},
      {"GET / HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n", 200},
      {"HEAD /item/helper HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: "
       "close\r\n\r\n",
       200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request.substr(0, 60));
    http_answer a = http_raw(server_->port, c.request);
    EXPECT_EQ(a.status, c.status) << a.head;
    if (c.status != 200) {
      EXPECT_EQ(a.body.find("not to be served"), std::string::npos);
    }
  }
  EXPECT_EQ(get("/").status, 200);
}

TEST(WebOptions, UsageAndErrors) {
  temp_dir tmp;
  const struct {
    std::vector<std::string> args;
    int status;
    const char* err;  // in standard error; null: the usage on standard output
  } cases[] = {
      {{"--help"}, 0, nullptr},
      {{"-h"}, 0, nullptr},
      {{"--listen"}, 2, "molk-web: --listen takes HOST:PORT, not ''"},
      {{"--listen", "8080"},
       2,
       "molk-web: --listen takes HOST:PORT, not '8080'"},
      {{"--listen=127.0.0.1:99999"}, 2, "not '127.0.0.1:99999'"},
      {{"-x"}, 2, "molk-web: unknown option -x"},
      {{"a", "b"}, 2, "molk-web: one database only"},
      {{tmp.at("none")}, 1, "molk-web: no database at "},
      {{tmp.at(std::string(300, 'd'))},
       1,
       "molk-web: the database's name is longer than 299"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(shown_args(c.args));
    std::vector<std::string> argv = {MOLK_WEB_BINARY};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    run_options options;
    options.cwd = tmp.path;
    options.timeout_ms = 10000;
    run_result r = run_program(argv, options);
    EXPECT_EQ(r.status, c.status);
    if (c.err) {
      EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    } else {
      EXPECT_EQ(
          r.out.rfind("Usage: molk-web [--listen HOST:PORT] [DATABASE]\n", 0),
          0u);
    }
  }
}

// A client that sends half a request holds its connection only until the
// read times out (5 s) and the connection has been idle for 2 s more;
// others are answered meanwhile.
TEST_F(Web, SlowClientTimedOut) {
  int slow = http_connect(server_->port);
  ASSERT_GE(slow, 0);
  std::string half = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  send(slow, half.data(), half.size(), MSG_NOSIGNAL);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(get("/item/twice").status, 200);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  // The server ends the connection: at most a 400 for the half request.
  std::string got;
  bool closed = false;
  while (!closed &&
         std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
    pollfd p{slow, POLLIN, 0};
    if (poll(&p, 1, 500) != 1)
      continue;
    char buf[512];
    ssize_t n = recv(slow, buf, sizeof buf, 0);
    if (n <= 0)
      closed = true;
    else
      got.append(buf, static_cast<size_t>(n));
  }
  EXPECT_TRUE(closed);
  EXPECT_TRUE(got.empty() || got.rfind("HTTP/1.1 400 ", 0) == 0) << got;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(9));
  close(slow);
}

// molkdb writes the database again while the server runs: the next
// request reads the new one.
TEST(WebReplaced, NewDatabaseServedAtOnce) {
  temp_dir tmp;
  build_tree(tmp);
  ASSERT_EQ(build_db(tmp).status, 0);
  web_server server(tmp.at("db") + "/", tmp.path);
  ASSERT_GT(server.port, 0) << read_file(server.log);
  EXPECT_EQ(http_get(server.port, "/item/added").status, 404);
  EXPECT_EQ(http_get(server.port, "/item/helper").status, 200);
  ASSERT_TRUE(
      write_file(tmp.at("tree/src/lib.c"),
                 std::string(LIB_C) + "int added(void) { return 1; }\n"));
  ASSERT_EQ(build_db(tmp).status, 0);
  http_answer a = http_get(server.port, "/item/added");
  EXPECT_EQ(a.status, 200);
  EXPECT_NE(a.body.find("href=\"/source/C/src/lib.c#L6\""), std::string::npos)
      << a.body;
  EXPECT_NE(http_get(server.port, "/source/C/src/lib.c")
                .body.find("href=\"/item/added\""),
            std::string::npos);
}

// Pages asked for while molkdb writes the database again and again: each
// page's lists come from one database (its references and its callers
// counted alike), never from two.
// The counts of the references and the callers on an item page.
std::pair<int, int> list_counts(const std::string& body) {
  size_t refs = body.find("<h2>References (");
  size_t callers = body.find("<h2>Callers (");
  if (refs == std::string::npos || callers == std::string::npos)
    return {-1, -1};
  return {atoi(body.c_str() + refs + 16), atoi(body.c_str() + callers + 13)};
}

TEST(WebReplaced, EachPageFromOneDatabase) {
  temp_dir tmp;
  build_tree(tmp);
  const std::string versions[2] = {
      LIB_C,
      std::string(LIB_C) +
          "int thrice(int x) { return helper(x) + helper(x) + helper(x); }\n"};
  std::pair<int, int> counts[2];
  web_server* server = nullptr;
  for (int v : {1, 0}) {  // the counts of each version; the server on the first
    ASSERT_TRUE(write_file(tmp.at("tree/src/lib.c"), versions[v]));
    ASSERT_EQ(build_db(tmp).status, 0);
    if (!server) {
      server = new web_server(tmp.at("db") + "/", tmp.path);
      ASSERT_GT(server->port, 0) << read_file(server->log);
    }
    counts[v] = list_counts(http_get(server->port, "/item/helper").body);
  }
  std::unique_ptr<web_server> guard(server);
  ASSERT_NE(counts[0].first, counts[1].first);
  ASSERT_NE(counts[0].second, counts[1].second);
  std::atomic<bool> done{false};
  std::thread builder([&] {
    for (int i = 0; i < 12; ++i) {
      write_file(tmp.at("tree/src/lib.c"), versions[i % 2]);
      build_db(tmp);
    }
    done = true;
  });
  std::atomic<int> pages{0};
  auto ask = [&] {
    while (!done) {
      http_answer a = http_get(server->port, "/item/helper");
      if (a.status != 200) {
        EXPECT_EQ(a.status, 503) << a.body;
        continue;
      }
      ++pages;
      std::pair<int, int> seen = list_counts(a.body);
      EXPECT_TRUE(seen == counts[0] || seen == counts[1])
          << seen.first << " references, " << seen.second << " callers";
    }
  };
  std::vector<std::thread> askers;
  for (int i = 0; i < 6; ++i)
    askers.emplace_back(ask);
  for (std::thread& t : askers)
    t.join();
  builder.join();
  EXPECT_GT(pages, 0);
}

// A table that molk cannot read: the page says what molk said, with 503,
// and the next database is served again.
TEST(WebReplaced, UnreadableTableAnswered503) {
  temp_dir tmp;
  build_tree(tmp);
  ASSERT_EQ(build_db(tmp).status, 0);
  web_server server(tmp.at("db") + "/", tmp.path);
  ASSERT_GT(server.port, 0) << read_file(server.log);
  std::string fe = read_file(tmp.at("db/QARFE.DBF"));
  ASSERT_TRUE(write_file(tmp.at("db/QARFE.DBF"), fe.substr(0, 40)));
  http_answer a = http_get(server.port, "/item/helper");
  EXPECT_EQ(a.status, 503);
  EXPECT_NE(a.body.find("QARFE.DBF"), std::string::npos) << a.body;
  ASSERT_EQ(build_db(tmp).status, 0);
  EXPECT_EQ(http_get(server.port, "/item/helper").status, 200);
}

// A source changed after the build says so on its page; one that became
// a link out of its folder is not served.
TEST(WebStale, ChangedSourceWarned) {
  temp_dir tmp;
  build_tree(tmp);
  ASSERT_EQ(build_db(tmp).status, 0);
  web_server server(tmp.at("db") + "/", tmp.path);
  ASSERT_GT(server.port, 0) << read_file(server.log);
  EXPECT_EQ(http_get(server.port, "/source/C/src/lib.c")
                .body.find("has changed since"),
            std::string::npos);
  ASSERT_TRUE(
      write_file(tmp.at("tree/src/lib.c"), std::string("\n\n") + LIB_C));
  EXPECT_NE(http_get(server.port, "/source/C/src/lib.c")
                .body.find("has changed since"),
            std::string::npos);
  // A source of the database replaced by a link out of the drive's folder.
  ASSERT_EQ(unlink(tmp.at("tree/src/lib.c").c_str()), 0);
  ASSERT_EQ(symlink("../../secret.txt", tmp.at("tree/src/lib.c").c_str()), 0);
  http_answer a = http_get(server.port, "/source/C/src/lib.c");
  EXPECT_EQ(a.status, 404);
  EXPECT_EQ(a.body.find("not to be served"), std::string::npos);
}

}  // namespace
