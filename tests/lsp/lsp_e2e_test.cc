// tests/lsp/lsp_e2e_test.cc: molk-lsp driven as an editor drives it, on a
// small tree whose database molkdb builds: every request and notification
// it answers, compared whole with the answer wanted, and every kind of bad
// input, each bounded in time.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "e2e_support.h"
#include "lsp_client.h"
#include "platform/platform_testutil.h"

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
    "serverInfo": {"name": "molk-lsp", "version": "1.35"}})"_json));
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

  // Completion of "Hel" (the cursor after it, in "Helper(2)"), each name
  // once; hover over helper.
  EXPECT_EQ(s.ask(12, "textDocument/completion", s.at("src/a.c", 5, 12)),
            result(12, R"({"isIncomplete": false, "items": [
              {"label": "helper", "kind": 3, "detail": "function"},
              {"label": "Helper", "kind": 3, "detail": "function"}]})"_json));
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

}  // namespace
