// tests/lsp/lsp_e2e_test.cc: molk-lsp driven as an editor drives it, on a
// small tree whose database molkdb builds: every request and notification
// it answers, compared whole with the answer wanted, and every kind of bad
// input, each bounded in time.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <nlohmann/json.hpp>

#include "e2e_support.h"
#include "lsp_client.h"
#include "platform/platform_testutil.h"
#include "platform/version.h"

namespace {

using json = nlohmann::json;

// The tree: helper is defined in the file asked from, in another file of
// its folder and in two files of another folder, which molk lists first.
struct tree {
  temp_dir dir;
  std::string root = dir.path;
  tree(bool build = true) {
    make_dir(root + "/src");
    make_dir(root + "/lib");
    write_file(root + "/src/a.c",
               "#include \"a.h\"\n"
               "int helper(int x) { return x + 1; }\n"
               "int Helper(int y) { return helper(y); }\n"
               "int main(void) {\n"
               "  return Helper(2) + helper(3);\n"
               "}\n");
    write_file(root + "/src/a.h",
               "struct point { int x; };\n"
               "#define MAXP 10\n");
    write_file(root + "/src/b.c",
               "int helper(int z) { return z; }\n"
               "static int user(void) { return helper(1); }\n");
    write_file(
        root + "/lib/c.c",
        "int helper(int w) { return w; }\n"
        "int caller(void) {\n"
        "  /* \xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E */ return helper(1);\n"
        "}\n");
    write_file(root + "/lib/d.c", "int helper(int v) { return v; }\n");
    std::string many;
    for (int i = 0; i < 250; ++i) {
      char def[40];
      snprintf(def, sizeof def, "int many_%03d(void) { return 0; }\n", i);
      many += def;
    }
    write_file(root + "/lib/many.c", many);
    if (build) {
      molkdb({"--keep-case", "-d", "C=" + root, "src", "lib"});
    }
  }
  void molkdb(std::vector<std::string> args) {
    args.insert(args.begin(), {MOLKDB_BINARY, "-q"});
    run_options o;
    o.cwd = root;
    run_result r = run_program(args, o);
    EXPECT_EQ(r.status, 0) << r.err;
  }
  std::string uri(const std::string& rel) const {
    return "file://" + root + "/" + rel;
  }
};

// A server started in the tree, and initialized when asked.
struct session {
  lsp_client c;
  const tree& t;
  session(const tree& in, const json& init_options = json::object(),
          const json& caps = json::object(),
          const std::vector<std::string>& env = {})
      : t(in) {
    EXPECT_TRUE(c.start({MOLK_LSP_BINARY}, t.root, env, t.root + "/lsp.err"));
    init = {{"processId", nullptr},
            {"rootUri", t.uri("").substr(0, t.uri("").size() - 1)},
            {"capabilities", caps},
            {"initializationOptions", init_options}};
  }
  json init;
  // initialize and initialized: the messages up to the answer.
  std::vector<json> start() {
    c.request(1, "initialize", init);
    std::vector<json> got = c.until(1);
    c.notify("initialized", json::object());
    return got;
  }
  json ask(int id, const char* method, const json& params) {
    c.request(id, method, params);
    std::vector<json> got = c.until(id);
    return got.size() == 1 ? got[0] : json(got);
  }
  json at(const std::string& rel, int line, int character) const {
    return {{"textDocument", {{"uri", t.uri(rel)}}},
            {"position", {{"line", line}, {"character", character}}}};
  }
  // shutdown, exit: the server's exit status.
  int stop() {
    c.request(99, "shutdown", nullptr);
    EXPECT_EQ(c.until(99).back(),
              R"({"jsonrpc":"2.0","id":99,"result":null})"_json);
    c.notify("exit", nullptr);
    return c.finish();
  }
};

json result(int id, const json& r) {
  return {{"jsonrpc", "2.0"}, {"id", id}, {"result", r}};
}

json error(const json& id, int code, const std::string& message) {
  return {{"jsonrpc", "2.0"},
          {"id", id},
          {"error", {{"code", code}, {"message", message}}}};
}

json rng(int line, int from, int to) {
  return {{"start", {{"line", line}, {"character", from}}},
          {"end", {{"line", line}, {"character", to}}}};
}

json loc(const tree& t, const std::string& rel, int line, int from, int to) {
  return {{"uri", t.uri(rel)}, {"range", rng(line, from, to)}};
}

// A call hierarchy item as the server makes it: the whole line and the
// name in it.
json item(const tree& t, const std::string& name, const std::string& rel,
          int line, int length, int from, int to) {
  return {{"name", name},
          {"kind", 12},
          {"uri", t.uri(rel)},
          {"range", rng(line, 0, length)},
          {"selectionRange", rng(line, from, to)},
          {"data", {{"name", name}}}};
}

TEST(LspE2e, CommandLine) {
  run_result r = run_program({MOLK_LSP_BINARY, "--version"});
  EXPECT_EQ(r.out, std::string("molk-lsp ") + MOLK_VERSION + "\n");
  EXPECT_EQ(r.status, 0);
  r = run_program({MOLK_LSP_BINARY, "--help"});
  EXPECT_EQ(r.out.rfind("Usage: molk-lsp [--stdio]\n", 0), 0u);
  EXPECT_EQ(r.status, 0);
  r = run_program({MOLK_LSP_BINARY, "--stdio", "--bogus"});
  EXPECT_EQ(r.err.rfind("molk-lsp: unknown argument '--bogus'\n", 0), 0u);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 2);
}

TEST(LspE2e, EveryRequestOnTheTree) {
  tree t;
  session s(t);
  std::vector<json> init = s.start();
  ASSERT_EQ(init.size(), 1u);
  EXPECT_EQ(init[0], result(1, R"({
    "capabilities": {
      "callHierarchyProvider": true, "completionProvider": {},
      "definitionProvider": true, "documentSymbolProvider": true,
      "hoverProvider": true, "positionEncoding": "utf-16",
      "referencesProvider": true,
      "textDocumentSync": {"change": 1, "openClose": true, "save": true},
      "workspaceSymbolProvider": true},
    "serverInfo": {"name": "molk-lsp", "version": ")" MOLK_VERSION
                               R"("}})"_json));
  // The client's text of src/a.c has a line more at its top than the file:
  // the name under the cursor is read from it.
  std::string a_c = read_file(t.root + "/src/a.c");
  s.c.notify("textDocument/didOpen", {{"textDocument",
                                       {{"uri", t.uri("src/a.c")},
                                        {"languageId", "c"},
                                        {"version", 1},
                                        {"text", "\n" + a_c}}}});
  json on_helper = s.at("src/a.c", 5, 22);

  // Definitions: the file's own first, then its folder's, then the rest.
  json defs_a = {loc(t, "src/a.c", 1, 4, 10), loc(t, "src/b.c", 0, 4, 10),
                 loc(t, "lib/c.c", 0, 4, 10), loc(t, "lib/d.c", 0, 4, 10)};
  EXPECT_EQ(s.ask(2, "textDocument/definition", on_helper), result(2, defs_a));
  // From lib/c.c, after a comment of characters of 2, 3 and 4 bytes (the
  // last two UTF-16 units): column 22 is in "helper".
  EXPECT_EQ(
      s.ask(3, "textDocument/definition", s.at("lib/c.c", 2, 22)),
      result(3,
             json({loc(t, "lib/c.c", 0, 4, 10), loc(t, "lib/d.c", 0, 4, 10),
                   loc(t, "src/a.c", 1, 4, 10), loc(t, "src/b.c", 0, 4, 10)})));

  // References in molk's order, with and without the definitions.
  json refs = {loc(t, "lib/c.c", 2, 20, 26), loc(t, "src/a.c", 2, 27, 33),
               loc(t, "src/a.c", 4, 21, 27), loc(t, "src/b.c", 1, 31, 37)};
  json params = on_helper;
  params["context"] = {{"includeDeclaration", false}};
  EXPECT_EQ(s.ask(4, "textDocument/references", params), result(4, refs));
  params["context"] = {{"includeDeclaration", true}};
  json all = defs_a;
  all.insert(all.end(), refs.begin(), refs.end());
  EXPECT_EQ(s.ask(5, "textDocument/references", params), result(5, all));

  // The call hierarchy: the definitions, who calls helper, what main calls.
  json items = {item(t, "helper", "src/a.c", 1, 35, 4, 10),
                item(t, "helper", "src/b.c", 0, 31, 4, 10),
                item(t, "helper", "lib/c.c", 0, 31, 4, 10),
                item(t, "helper", "lib/d.c", 0, 31, 4, 10)};
  EXPECT_EQ(s.ask(6, "textDocument/prepareCallHierarchy", on_helper),
            result(6, items));
  auto incoming = [&](const char* name, const char* rel, int line, int length,
                      int from, int to) {
    return json({{"from", item(t, name, rel, line, length, from, to)},
                 {"fromRanges", {rng(line, from, to)}}});
  };
  EXPECT_EQ(s.ask(7, "callHierarchy/incomingCalls", {{"item", items[0]}}),
            result(7, json({incoming("caller", "lib/c.c", 2, 30, 20, 26),
                            incoming("Helper", "src/a.c", 2, 39, 27, 33),
                            incoming("main", "src/a.c", 4, 31, 21, 27),
                            incoming("user", "src/b.c", 1, 43, 31, 37)})));
  json main_item = item(t, "main", "src/a.c", 3, 16, 4, 8);
  EXPECT_EQ(s.ask(8, "callHierarchy/outgoingCalls", {{"item", main_item}}),
            result(8, json({{{"to", item(t, "Helper", "src/a.c", 2, 39, 4, 10)},
                             {"fromRanges", {rng(4, 9, 15)}}},
                            {{"to", item(t, "helper", "src/a.c", 1, 35, 4, 10)},
                             {"fromRanges", {rng(4, 21, 27)}}}})));

  // Symbols: the names that hold "P", those that begin with it first; a
  // query that is no name finds nothing; the items of src/a.c.
  auto symbol = [&](const char* name, int kind, const char* rel, int line,
                    int from, int to) {
    return json({{"name", name},
                 {"kind", kind},
                 {"location", loc(t, rel, line, from, to)}});
  };
  EXPECT_EQ(s.ask(9, "workspace/symbol", {{"query", "P"}}),
            result(9, json({symbol("point", 23, "src/a.h", 0, 7, 12),
                            symbol("helper", 12, "lib/c.c", 0, 4, 10),
                            symbol("helper", 12, "lib/d.c", 0, 4, 10),
                            symbol("helper", 12, "src/a.c", 1, 4, 10),
                            symbol("Helper", 12, "src/a.c", 2, 4, 10),
                            symbol("helper", 12, "src/b.c", 0, 4, 10),
                            symbol("MAXP", 14, "src/a.h", 1, 8, 12)})));
  EXPECT_EQ(s.ask(10, "workspace/symbol", {{"query", "-Rhelper"}}),
            result(10, json::array()));
  auto doc_symbol = [&](const char* name, int line, int length, int from,
                        int to) {
    return json({{"name", name},
                 {"kind", 12},
                 {"range", rng(line, 0, length)},
                 {"selectionRange", rng(line, from, to)}});
  };
  EXPECT_EQ(s.ask(11, "textDocument/documentSymbol",
                  {{"textDocument", {{"uri", t.uri("src/a.c")}}}}),
            result(11, json({doc_symbol("helper", 1, 35, 4, 10),
                             doc_symbol("Helper", 2, 39, 4, 10),
                             doc_symbol("main", 3, 16, 4, 8)})));

  // Completion: the names that begin with the part before the cursor, in
  // its letter case, each once ("hel" in "helper(3)", "Hel" in
  // "Helper(2)"); at most 200, and then the list says it is incomplete.
  EXPECT_EQ(s.ask(12, "textDocument/completion", s.at("src/a.c", 5, 24)),
            result(12, R"({"isIncomplete": false, "items": [
              {"label": "helper", "kind": 3, "detail": "function"}]})"_json));
  EXPECT_EQ(s.ask(19, "textDocument/completion", s.at("src/a.c", 5, 12)),
            result(19, R"({"isIncomplete": false, "items": [
              {"label": "Helper", "kind": 3, "detail": "function"}]})"_json));
  json many = s.ask(20, "textDocument/completion", s.at("lib/many.c", 0, 9));
  EXPECT_EQ(many["result"]["isIncomplete"], true);
  ASSERT_EQ(many["result"]["items"].size(), 200u);
  EXPECT_EQ(many["result"]["items"][199]["label"], "many_199");
  EXPECT_EQ(s.ask(13, "textDocument/hover", on_helper),
            result(13, json({{"contents",
                              {{"kind", "markdown"},
                               {"value",
                                "```c\nint helper(int x) { return x + 1; }\n"
                                "```\nsrc/a.c:2 (1 of 4 definitions)"}}},
                             {"range", rng(5, 21, 27)}})));

  // No name under the cursor, a file outside the mapped drives, a method
  // the server does not have.
  EXPECT_EQ(s.ask(14, "textDocument/definition", s.at("src/a.c", 0, 0)),
            result(14, nullptr));
  s.c.notify("textDocument/didOpen", {{"textDocument",
                                       {{"uri", "file:///elsewhere/x.c"},
                                        {"languageId", "c"},
                                        {"version", 1},
                                        {"text", "helper"}}}});
  EXPECT_EQ(s.ask(15, "textDocument/definition",
                  {{"textDocument", {{"uri", "file:///elsewhere/x.c"}}},
                   {"position", {{"line", 0}, {"character", 1}}}}),
            result(15, nullptr));
  EXPECT_EQ(s.ask(16, "textDocument/implementation", on_helper),
            error(16, -32601, "no method textDocument/implementation"));

  // After shutdown only exit counts.
  s.c.request(17, "shutdown", nullptr);
  EXPECT_EQ(s.c.until(17).back(), result(17, nullptr));
  EXPECT_EQ(s.ask(18, "textDocument/definition", on_helper),
            error(18, -32600, "the server was shut down"));
  s.c.notify("exit", nullptr);
  EXPECT_EQ(s.c.finish(), 0);
}

TEST(LspE2e, ColumnsInBytesWhenTheClientTakesUtf8) {
  tree t;
  session s(t, json::object(),
            {{"general", {{"positionEncodings", {"utf-16", "utf-8"}}}}});
  EXPECT_EQ(s.start()[0]["result"]["capabilities"]["positionEncoding"],
            "utf-8");
  // "helper" begins at byte 25 of the line.
  json params = s.at("lib/c.c", 2, 25);
  params["context"] = {{"includeDeclaration", false}};
  json got = s.ask(2, "textDocument/references", params);
  EXPECT_EQ(got["result"][0], loc(t, "lib/c.c", 2, 25, 31));
  // Byte 30 is in it (in UTF-16 units the line has 30).
  EXPECT_EQ(
      s.ask(3, "textDocument/definition", s.at("lib/c.c", 2, 30))["result"]
          .size(),
      4u);
  EXPECT_EQ(s.stop(), 0);
}

std::string framed(const std::string& body) {
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

TEST(LspE2e, BadInputGetsTheProtocolsAnswers) {
  tree t;
  session s(t);
  // Before initialize: a request is refused, a notification passed over.
  s.c.notify("textDocument/didSave", json::object());
  EXPECT_EQ(s.ask(1, "textDocument/definition", s.at("src/a.c", 4, 22)),
            error(1, -32002, "the server is not initialized"));
  s.start();
  EXPECT_EQ(s.ask(2, "initialize", s.init),
            error(2, -32600, "initialize was sent before"));
  // clang-format off
  const struct { const char* what; std::string bytes; json want; } cases[] = {
      {"no Content-Length", "Content-Type: x\r\n\r\n{}",
       error(nullptr, -32700, "a header without a Content-Length")},
      {"a length that is no number", "Content-Length: 2x\r\n\r\n",
       error(nullptr, -32700, "a header without a Content-Length")},
      {"no JSON", framed("{\"jsonrpc\":"),
       error(nullptr, -32700, "the message is no JSON text")},
      {"no UTF-8", framed("{\"jsonrpc\":\"2.0\",\"method\":\"\xFF\"}"),
       error(nullptr, -32700, "the message is no JSON text")},
      {"no object", framed("[1]"),
       error(nullptr, -32600, "not a JSON-RPC 2.0 message")},
      {"another version", framed(R"({"jsonrpc":"1.0","id":3,"method":"x"})"),
       error(nullptr, -32600, "not a JSON-RPC 2.0 message")},
      {"a version that is no string", framed(R"({"jsonrpc":2,"id":3,"method":"x"})"),
       error(nullptr, -32600, "not a JSON-RPC 2.0 message")},
      {"a bad id", framed(R"({"jsonrpc":"2.0","id":[1],"method":"x"})"),
       error(nullptr, -32600, "a message without a method name or with a bad id")},
      {"a method that is no name", framed(R"({"jsonrpc":"2.0","id":4,"method":5})"),
       error(4, -32600, "a message without a method name or with a bad id")},
      {"params of the wrong type",
       framed(R"({"jsonrpc":"2.0","id":5,"method":"textDocument/definition","params":{"textDocument":{"uri":"file:///x"},"position":{"line":"1","character":0}}})"),
       error(5, -32602, "bad params: [json.exception.type_error.302] type must be number, but is string")},
      {"a body over 64 MiB",
       "Content-Length: 67108865\r\n\r\n" + std::string(67108865, ' '),
       error(nullptr, -32600, "a message over the limit of 67108864 bytes")},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(s.c.send_raw(c.bytes));
    EXPECT_EQ(s.c.next(), c.want);
  }
  // A response of the client is taken without an answer; reading goes on.
  s.c.send(R"({"jsonrpc":"2.0","id":"molk-1","result":null})"_json);
  EXPECT_EQ(s.ask(6, "textDocument/definition", s.at("src/b.c", 0, 5))["result"]
                .size(),
            4u);
  // exit without shutdown: status 1.
  s.c.notify("exit", nullptr);
  EXPECT_EQ(s.c.finish(), 1);
}

// A stand-in for molk that takes its time, so that a request is still
// running when the client cancels it or goes away.
std::string slow_molk(const tree& t) {
  std::string path = t.root + "/slow-molk";
  write_file(path, "#!/bin/sh\nexec sleep 30\n");
  chmod(path.c_str(), 0755);
  return path;
}

TEST(LspE2e, CancelStopsTheQueryThatRuns) {
  tree t;
  session s(t, {{"molk", slow_molk(t)}});
  s.start();
  auto begun = std::chrono::steady_clock::now();
  s.c.request(2, "textDocument/definition", s.at("src/a.c", 4, 22));
  s.c.request(3, "textDocument/hover", s.at("src/a.c", 4, 22));
  s.c.notify("$/cancelRequest", {{"id", 2}});
  s.c.notify("$/cancelRequest", {{"id", 3}});
  s.c.notify("$/cancelRequest", {{"id", 77}});  // none such: nothing
  EXPECT_EQ(s.c.next(), error(2, -32800, "cancelled"));
  EXPECT_EQ(s.c.next(), error(3, -32800, "cancelled"));
  EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(10));
  EXPECT_EQ(s.stop(), 0);
}

TEST(LspE2e, ClientThatGoesAwayEndsTheServer) {
  tree t;
  {
    // The input ends while a query runs: status 1 at once.
    session s(t, {{"molk", slow_molk(t)}});
    s.start();
    s.c.request(2, "textDocument/definition", s.at("src/a.c", 4, 22));
    auto begun = std::chrono::steady_clock::now();
    EXPECT_EQ(s.c.finish(), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - begun,
              std::chrono::seconds(10));
  }
  {
    // A header that never ends: the stream cannot be followed.
    session s(t);
    s.start();
    s.c.send_raw(std::string(9000, 'x'));
    EXPECT_EQ(s.c.finish(), 1);
    EXPECT_EQ(read_file(t.root + "/lsp.err"),
              "molk-lsp: no message header in 8192 bytes: stopped\n");
  }
  {
    // A client that stops reading: the server ends when it cannot write.
    session s(t);
    s.start();
    close(s.c.from);
    s.c.from = -1;
    s.c.request(2, "textDocument/definition", s.at("src/a.c", 4, 22));
    EXPECT_EQ(s.c.finish(), 1);
  }
}

TEST(LspE2e, NoDatabaseIsSaidAndBuiltWhenAsked) {
  tree t(false);
  {
    session s(t);
    s.start();
    std::string said =
        "molk: no database for " + t.root +
        " (none named, none in it or a folder above it): build one with "
        "\"molkdb --drive C=" +
        t.root + " " + t.root +
        "\" in that folder, or set initializationOptions \"build\": true";
    EXPECT_EQ(s.c.next(), json({{"jsonrpc", "2.0"},
                                {"method", "window/showMessage"},
                                {"params", {{"type", 1}, {"message", said}}}}));
    EXPECT_EQ(s.ask(2, "textDocument/definition", s.at("src/a.c", 4, 22)),
              result(2, nullptr));
    EXPECT_EQ(s.stop(), 0);
  }
  {
    session s(t, {{"build", true}, {"molkdb", MOLKDB_BINARY}},
              {{"window", {{"workDoneProgress", true}}}});
    s.start();
    s.c.request(2, "textDocument/definition", s.at("src/a.c", 4, 22));
    // The reports come once the client has taken the token.
    EXPECT_EQ(s.c.next(), R"({"jsonrpc":"2.0","id":"molk-1",
                              "method":"window/workDoneProgress/create",
                              "params":{"token":"molk-1"}})"_json);
    s.c.send(R"({"jsonrpc":"2.0","id":"molk-1","result":null})"_json);
    std::vector<json> got = s.c.until(2);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], R"({"jsonrpc":"2.0","method":"$/progress","params":
                          {"token":"molk-1","value":{"kind":"begin",
                           "title":"molkdb: building the database"}}})"_json);
    EXPECT_EQ(got[1], R"({"jsonrpc":"2.0","method":"$/progress","params":
                          {"token":"molk-1","value":{"kind":"end",
                           "message":"done"}}})"_json);
    EXPECT_EQ(got[2]["result"].size(), 4u);
    EXPECT_EQ(s.stop(), 0);
  }
}

// The answers of completion that the server keeps are its answers no
// more once the database changes: a build over it (new files), a
// patching update (the same files, within the same second), and a set of
// parts built in its place each show the new names at once.
TEST(LspE2e, CompletionFollowsEveryChangeOfTheDatabase) {
  tree t;
  session s(t);
  s.start();
  auto labels = [&](int id) {
    json items = s.ask(id, "textDocument/completion",
                       s.at("src/b.c", 1, 13))["result"]["items"];
    std::string out;
    for (const json& item : items) {
      out += item["label"].get<std::string>() + " ";
    }
    return out;
  };
  EXPECT_EQ(labels(2), "user ");
  EXPECT_EQ(labels(3), "user ");
  std::string b_c = t.root + "/src/b.c";
  std::string text = read_file(b_c);
  write_file(b_c, text + "int usable(void) { return 0; }\n");
  t.molkdb({"--keep-case", "-d", "C=" + t.root, "src", "lib"});
  EXPECT_EQ(labels(4), "usable user ");
  write_file(b_c, text +
                      "int usable(void) { return 0; }\n"
                      "int used(void) { return 0; }\n");
  t.molkdb({"-u"});
  EXPECT_EQ(labels(5), "usable used user ");
  write_file(b_c, text + "int usage(void) { return 0; }\n");
  for (const char* f : {"QARFS.DBF", "QARFD.DBF", "QARFE.DBF", "QARFF.DBF",
                        "QARFN.DBF", "QARFC.DBF", "QARIX.DAT"}) {
    unlink((t.root + "/" + f).c_str());
  }
  t.molkdb({"--split", "--keep-case", "-d", "C=" + t.root, "src", "lib"});
  EXPECT_EQ(labels(6), "usage user ");
  EXPECT_EQ(s.stop(), 0);
}

TEST(LspE2e, SaveUpdatesTheDatabaseInTheBackground) {
  tree t;
  session s(t, {{"molkdb", MOLKDB_BINARY}},
            {{"window", {{"workDoneProgress", true}}},
             {"workspace",
              {{"didChangeWatchedFiles", {{"dynamicRegistration", true}}}}}});
  s.start();
  json watch = s.c.next();
  EXPECT_EQ(watch["method"], "client/registerCapability");
  EXPECT_EQ(watch["params"]["registrations"][0]["method"],
            "workspace/didChangeWatchedFiles");
  // A change of the database's own files asks for no update: nothing
  // comes after the quiet time.
  s.c.notify("workspace/didChangeWatchedFiles",
             {{"changes", {{{"uri", t.uri("QARFS.DBF")}, {"type", 2}}}}});
  EXPECT_TRUE(s.c.next(1000).is_discarded());
  // A file newer than the database is said once, when it is opened and
  // when a definition lies in it.
  std::string b_c = t.root + "/src/b.c";
  set_mtime(b_c, time(nullptr) + 100);
  json open_b = {{"textDocument",
                  {{"uri", t.uri("src/b.c")},
                   {"languageId", "c"},
                   {"version", 1},
                   {"text", read_file(b_c)}}}};
  s.c.notify("textDocument/didOpen", open_b);
  json stale = {{"jsonrpc", "2.0"},
                {"method", "window/showMessage"},
                {"params",
                 {{"type", 2},
                  {"message", "file '" + b_c +
                                  "' has changed, database may be not "
                                  "up-to-date"}}}};
  EXPECT_EQ(s.c.next(), stale);
  EXPECT_EQ(
      s.ask(2, "textDocument/definition", s.at("src/a.c", 4, 22))["result"]
          .size(),
      4u);

  // An edit and a save: molkdb -u runs after the quiet time; the new
  // function is found once it is done.
  std::string text = "int fresh(void) { return 0; }\n" + read_file(b_c);
  write_file(b_c, text);
  s.c.notify("textDocument/didChange",
             {{"textDocument", {{"uri", t.uri("src/b.c")}, {"version", 2}}},
              {"contentChanges", {{{"text", text}}}}});
  s.c.notify("textDocument/didSave",
             {{"textDocument", {{"uri", t.uri("src/b.c")}}}});
  json fresh_at = s.at("src/b.c", 0, 5);
  EXPECT_EQ(s.ask(3, "textDocument/definition", fresh_at),
            result(3, json::array()));
  json create = s.c.next();
  EXPECT_EQ(create["method"], "window/workDoneProgress/create");
  s.c.send({{"jsonrpc", "2.0"}, {"id", create["id"]}, {"result", nullptr}});
  EXPECT_EQ(s.c.next()["params"]["value"],
            R"({"kind":"begin","title":"molkdb -u"})"_json);
  EXPECT_EQ(s.c.next()["params"]["value"],
            R"({"kind":"end","message":"done"})"_json);
  EXPECT_EQ(s.ask(4, "textDocument/definition", fresh_at),
            result(4, json({loc(t, "src/b.c", 0, 4, 9)})));
  EXPECT_EQ(s.stop(), 0);
}

TEST(LspE2e, DatabaseAndDrivesFromTheOptionsAndTheEnvironment) {
  tree t(false);
  temp_dir elsewhere;
  std::string base = elsewhere.path + "/db/QAR";
  make_dir(elsewhere.path + "/db");
  // A set of parts of two definitions each, outside the workspace, with
  // no drive record.
  t.molkdb({"--keep-case", "--split", "--part-size=2", "-d", "C=" + t.root,
            "-f", base, "src", "lib"});
  ASSERT_EQ(unlink((elsewhere.path + "/db/QARDR.TXT").c_str()), 0);
  json on_helper = {{"textDocument", {{"uri", t.uri("src/a.c")}}},
                    {"position", {{"line", 4}, {"character", 22}}}};
  // clang-format off
  const struct { const char* what; json options; std::vector<std::string> env; std::size_t found; } cases[] = {
      {"named, drives given", {{"database", base}, {"drives", "C=" + t.root}}, {}, 4},
      {"named, no drives: outside every mapped folder", {{"database", base}}, {}, 0},
      {"MOLKBASE and MOLKDRIVES", json::object(), {"MOLKBASE=" + base, "MOLKDRIVES=C=" + t.root}, 4},
      {"an option before MOLKBASE", {{"database", t.root + "/none/QAR"}}, {"MOLKBASE=" + base, "MOLKDRIVES=C=" + t.root}, 0},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    session s(t, c.options, json::object(), c.env);
    s.start();
    json got = s.ask(2, "textDocument/definition", on_helper);
    if (c.found == 0) {
      // The one without a database says so first.
      json answer = got.is_array() ? got.back() : got;
      EXPECT_EQ(answer, result(2, nullptr));
    } else {
      EXPECT_EQ(got["result"].size(), c.found);
      EXPECT_EQ(got["result"][0], loc(t, "src/a.c", 1, 4, 10));
    }
    EXPECT_EQ(s.stop(), 0);
  }
}

TEST(LspE2e, UrisArePercentEncodedBothWays) {
  tree t(false);
  write_file(t.root + "/lib/with space%.c", "int spaced(void) { return 0; }\n");
  t.molkdb({"--keep-case", "-d", "C=" + t.root, "src", "lib"});
  session s(t);
  s.start();
  std::string uri = t.uri("lib/with%20space%25.c");
  json want = {{"uri", uri}, {"range", rng(0, 4, 10)}};
  EXPECT_EQ(s.ask(2, "textDocument/definition",
                  {{"textDocument", {{"uri", uri}}},
                   {"position", {{"line", 0}, {"character", 5}}}}),
            result(2, json({want})));
  EXPECT_EQ(s.stop(), 0);
}

TEST(LspE2e, MolksMessagesAreSaidOnce) {
  tree t;
  ASSERT_EQ(unlink((t.root + "/QARFD.DBF").c_str()), 0);
  session s(t);
  s.start();
  json said = {
      {"jsonrpc", "2.0"},
      {"method", "window/showMessage"},
      {"params",
       {{"type", 2},
        {"message", "molk: error: cannot open database file " + t.root +
                        "/QARFD.DBF\nmolk: error opening database"}}}};
  EXPECT_EQ(s.ask(2, "textDocument/definition", s.at("src/a.c", 4, 22)),
            json({said, result(2, json::array())}));
  EXPECT_EQ(s.ask(3, "textDocument/hover", s.at("src/a.c", 4, 22)),
            result(3, nullptr));
  EXPECT_EQ(s.stop(), 0);
}

}  // namespace
