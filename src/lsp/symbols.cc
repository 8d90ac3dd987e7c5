// lsp/symbols.cc: the names of the workspace and of a document, completion
// of a name's beginning, and the hover text of a name: molk's lookup of a
// pattern, -D and -a.
#include <set>

#include "lsp/methods.h"
#include "lsp/text_pos.h"
#include "lsp/uri.h"
#include "lsp/workspace.h"

namespace {

// A workspace/symbol query that molk can take as a pattern: letters,
// digits, '_' and '$' only (no '*', no '-' that would make an option).
bool plain_query(const std::string& q) {
  for (char c : q) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
              (c >= '0' && c <= '9') || c == '_' || c == '$';
    if (!ok) {
      return false;
    }
  }
  return !q.empty();
}

bool starts_with_ignoring_case(const std::string& s, const std::string& p) {
  if (s.size() < p.size()) {
    return false;
  }
  for (std::size_t i = 0; i < p.size(); ++i) {
    auto lower = [](char c) {
      return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    if (lower(s[i]) != lower(p[i])) {
      return false;
    }
  }
  return true;
}

// The fence language of a hover's source line, by the file's name.
std::string fence_of(const std::string& path) {
  std::size_t dot = path.rfind('.');
  std::string ext = dot == std::string::npos ? "" : path.substr(dot + 1);
  // clang-format off
  static const struct { const char* ext; const char* lang; } langs[] = {
      {"c", "c"}, {"h", "c"}, {"cc", "cpp"}, {"cpp", "cpp"}, {"cxx", "cpp"},
      {"hh", "cpp"}, {"hpp", "cpp"}, {"cs", "csharp"}, {"java", "java"},
      {"js", "javascript"}, {"go", "go"}, {"rs", "rust"}, {"py", "python"},
      {"rb", "ruby"}, {"pl", "perl"}, {"pm", "perl"}, {"sh", "sh"},
      {"lua", "lua"}, {"sql", "sql"}, {"mk", "make"},
  };
  // clang-format on
  for (const auto& l : langs) {
    if (ext == l.ext) {
      return l.lang;
    }
  }
  return "";
}

}  // namespace

json lsp_workspace_symbol(lsp_server* s, const json& params,
                          cancel_flag cancel) {
  std::string q = params.at("query").get<std::string>();
  json out = json::array();
  if (!plain_query(q)) {
    return out;
  }
  // One substring search; the names that begin with the query come first.
  molk_answer a = ask_json(s, {"*" + q}, cancel);
  std::vector<json> first, rest;
  for (json& hit : a.hits) {
    (starts_with_ignoring_case(hit_string(hit, "name"), q) ? first : rest)
        .push_back(std::move(hit));
  }
  first.insert(first.end(), rest.begin(), rest.end());
  for (const json& hit : first) {
    if (out.size() == SYMBOL_LIMIT) {
      break;
    }
    std::string name = hit_string(hit, "name");
    json loc = hit_location(s, hit, name);
    if (!loc.is_null()) {
      out.push_back({{"name", name},
                     {"kind", symbol_kind(hit_string(hit, "kind"))},
                     {"location", loc}});
    }
  }
  return out;
}

json lsp_document_symbol(lsp_server* s, const json& params,
                         cancel_flag cancel) {
  std::string uri = params.at("textDocument").at("uri").get<std::string>();
  std::string path;
  if (!uri_to_path(uri, &path) || !workspace_maps(s, path)) {
    return nullptr;
  }
  molk_answer a = ask_json(s, {"-D" + path}, cancel);
  json out = json::array();
  for (const json& hit : a.hits) {
    std::string name = hit_string(hit, "name");
    int line = hit_line(hit);
    if (name.empty() || line < 1) {
      continue;
    }
    std::string text = hit_string(hit, "text");
    json whole = {
        {"start", {{"line", line - 1}, {"character", 0}}},
        {"end",
         {{"line", line - 1},
          {"character", column_of_byte(text, text.size(), s->utf8)}}}};
    out.push_back(
        {{"name", name},
         {"kind", symbol_kind(hit_string(hit, "kind"))},
         {"range", whole},
         {"selectionRange", name_range(s, text, line - 1, name, path)}});
  }
  return out;
}

json lsp_completion(lsp_server* s, const json& params, cancel_flag cancel) {
  cursor at;
  json out = {{"isIncomplete", true}, {"items", json::array()}};
  if (!cursor_of(s, params, &at) || at.name.empty() || at.byte <= at.begin) {
    return out;
  }
  // The names that begin with the part before the cursor, as the sources
  // spell them, with their kinds: molk's plain lines, which a short
  // beginning makes many, so molk is stopped after the first
  // COMPLETION_OUTPUT bytes.
  std::string prefix = at.line.substr(at.begin, at.byte - at.begin);
  std::string signature = db_signature(s->setup.base);
  if (answer_cache_get(&s->completions, signature, prefix, &out)) {
    return out;
  }
  molk_answer a = ask_lines(s, {"--case", "--kind", "-a", prefix + "*"}, cancel,
                            COMPLETION_OUTPUT);
  std::set<std::string> seen;
  bool cut = a.cut;
  for (const std::string& line : a.lines) {
    std::size_t tab = line.find('\t');
    std::string name = line.substr(0, tab);
    std::string kind = tab == std::string::npos ? "-" : line.substr(tab + 1);
    if (name.empty() || !seen.insert(name).second) {
      continue;
    }
    if (out["items"].size() == COMPLETION_LIMIT) {
      cut = true;
      break;
    }
    json item = {{"label", name}};
    if (kind != "-") {
      item["kind"] = completion_kind(kind);
      item["detail"] = kind;
    }
    out["items"].push_back(std::move(item));
  }
  out["isIncomplete"] = cut;
  // An answer of molk that ran to its end, or was stopped for its length,
  // is kept; one cut short by time or cancelled is not.
  if (a.ran && (a.cut || (a.status >= 100 && a.status <= 102))) {
    answer_cache_put(&s->completions, signature, prefix, out);
  }
  return out;
}

json lsp_hover(lsp_server* s, const json& params, cancel_flag cancel) {
  cursor at;
  if (!cursor_of(s, params, &at) || at.name.empty()) {
    return nullptr;
  }
  std::vector<json> defs = definitions_of(s, at.name, at.path, cancel);
  if (defs.empty()) {
    return nullptr;
  }
  const json& d = defs[0];
  std::string path = hit_path(s->setup, d);
  std::string shown = hit_string(d, "host");
  if (shown.empty()) {
    shown = hit_string(d, "file");
  }
  std::string text = "```" + fence_of(path) + "\n" + hit_string(d, "text") +
                     "\n```\n" + shown + ":" + std::to_string(hit_line(d));
  if (defs.size() > 1) {
    text += " (1 of " + std::to_string(defs.size()) + " definitions)";
  }
  json range = {{"start",
                 {{"line", at.line_no},
                  {"character", column_of_byte(at.line, at.begin, s->utf8)}}},
                {"end",
                 {{"line", at.line_no},
                  {"character", column_of_byte(at.line, at.end, s->utf8)}}}};
  return {{"contents", {{"kind", "markdown"}, {"value", text}}},
          {"range", range}};
}
