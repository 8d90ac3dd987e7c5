// lsp/navigate.cc: definitions, references and the call hierarchy of the
// name under the cursor: molk's lookup with --case -A, -R, -C and -c.
#include <algorithm>
#include <cstdlib>
#include <future>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "lsp/json_text.h"
#include "lsp/methods.h"
#include "lsp/source_lines.h"
#include "lsp/text_pos.h"
#include "lsp/uri.h"

namespace {

// The most callees of outgoingCalls looked up for their definitions;
// beyond them a callee stands at its call.
constexpr std::size_t CALLEE_LOOKUPS = 64;
constexpr std::size_t LOOKUP_THREADS = 8;

// A location's file (by a number of its own), line and column, to list
// each once.
struct place {
  std::size_t file;
  int line;
  uint32_t column;
  bool operator==(const place&) const = default;
};
struct place_hash {
  std::size_t operator()(const place& p) const {
    return std::hash<uint64_t>()((uint64_t{p.column} << 32) ^
                                 static_cast<uint32_t>(p.line)) ^
           (p.file * 0x9e3779b97f4a7c15u);
  }
};

// A location's file, line and column, to list each once.
std::string place_key(const json& loc) {
  const json& start = loc["range"]["start"];
  return loc["uri"].get<std::string>() + "\n" +
         std::to_string(start["line"].get<int>()) + "\n" +
         std::to_string(start["character"].get<uint32_t>());
}

json locations_of(const lsp_server* s, const std::vector<json>& hits,
                  std::set<std::string>* seen) {
  json out = json::array();
  for (const json& hit : hits) {
    json loc = hit_location(s, hit, hit_string(hit, "name"));
    if (!loc.is_null() && seen->insert(place_key(loc)).second) {
      out.push_back(std::move(loc));
    }
  }
  return out;
}

// The CallHierarchyItem of `name` at a hit: the hit's line as its range,
// the name in it as its selection.
json call_item(const lsp_server* s, const std::string& name,
               const std::string& kind, const json& hit) {
  json loc = hit_location(s, hit, name);
  if (loc.is_null()) {
    return nullptr;
  }
  int line = hit_line(hit) - 1;
  std::string text = hit_string(hit, "text");
  json whole = {{"start", {{"line", line}, {"character", 0}}},
                {"end",
                 {{"line", line},
                  {"character", column_of_byte(text, text.size(), s->utf8)}}}};
  return {{"name", name},
          {"kind", symbol_kind(kind)},
          {"uri", loc["uri"]},
          {"range", whole},
          {"selectionRange", loc["range"]},
          {"data", {{"name", name}}}};
}

// The name of a call hierarchy item that this server made, or its name.
std::string item_name(const json& params) {
  const json& item = params.at("item");
  if (item.contains("data") && item["data"].is_object() &&
      item["data"].contains("name")) {
    return item["data"]["name"].get<std::string>();
  }
  return item.at("name").get<std::string>();
}

std::string item_path(const json& params) {
  std::string path;
  uri_to_path(params.at("item").value("uri", ""), &path);
  return path;
}

// The hits of molk's plain lines of -C or -c with --kind ("NAME<TAB>FILE
// <TAB>LINE<TAB>KIND"), as --json would give them (the name under `field`,
// the host path, the line and its text), their source lines read as those
// of the references are.
std::vector<json> call_hits(const lsp_server* s, const molk_answer& a,
                            const char* field) {
  std::vector<source_line> lines;
  std::vector<std::pair<std::string, std::string>> names;  // name, kind
  for (const std::string& l : a.lines) {
    std::size_t t1 = l.find('\t');
    std::size_t t3 = l.rfind('\t');
    std::size_t t2 = t3 == std::string::npos || t3 == 0 ? std::string::npos
                                                        : l.rfind('\t', t3 - 1);
    if (t1 == std::string::npos || t2 == std::string::npos || t2 <= t1) {
      continue;
    }
    source_line line;
    line.line = atoi(l.c_str() + t2 + 1);
    if (line.line > 0 &&
        dos_host_path(s->drives, l.substr(t1 + 1, t2 - t1 - 1), &line)) {
      line.path = host_path(s->setup, line.path);
      lines.push_back(std::move(line));
      names.emplace_back(l.substr(0, t1), l.substr(t3 + 1));
    }
  }
  read_source_lines(&lines);
  std::vector<json> hits;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    json hit = {{field, names[i].first},
                {"host", lines[i].path},
                {"line", lines[i].line},
                {"text", lines[i].text}};
    if (names[i].second != "-") {
      hit["kind"] = names[i].second;
    }
    hits.push_back(std::move(hit));
  }
  return hits;
}

// The callers (`field` "caller") or callees ("callee") in the hits of -C or
// -c, each once with the ranges of its calls, in molk's order.
struct call_group {
  std::string name, kind;
  json first;  // the hit of its first call
  json ranges = json::array();
};

std::vector<call_group> group_calls(const lsp_server* s,
                                    const std::vector<json>& hits,
                                    const char* field, bool by_file,
                                    const std::string& called) {
  std::vector<call_group> groups;
  std::map<std::string, std::size_t> index;
  for (const json& hit : hits) {
    std::string name = hit_string(hit, field);
    std::string key = name + (by_file ? "\n" + hit_path(s->setup, hit) : "");
    json loc = hit_location(s, hit, called.empty() ? name : called);
    if (name.empty() || loc.is_null()) {
      continue;
    }
    auto [it, fresh] = index.emplace(key, groups.size());
    if (fresh) {
      groups.push_back({name, hit_string(hit, "kind"), hit, json::array()});
    }
    json& ranges = groups[it->second].ranges;
    if (std::find(ranges.begin(), ranges.end(), loc["range"]) == ranges.end()) {
      ranges.push_back(loc["range"]);
    }
  }
  return groups;
}

}  // namespace

json lsp_definition(lsp_server* s, const json& params, cancel_flag cancel) {
  cursor at;
  if (!cursor_of(s, params, &at) || at.name.empty()) {
    return nullptr;
  }
  std::set<std::string> seen;
  return locations_of(s, definitions_of(s, at.name, at.path, cancel), &seen);
}

void lsp_references(lsp_server* s, const json& params, cancel_flag cancel,
                    const text_answer& answer) {
  cursor at;
  if (!cursor_of(s, params, &at) || at.name.empty()) {
    answer("null");
    return;
  }
  bool declarations = params.contains("context") &&
                      params["context"].value("includeDeclaration", false);
  // The definitions are looked up while the references are listed. The
  // references come as molk's plain lines, whose source lines are read
  // here on a few threads: the JSON of a long list, with each line read
  // in turn, would take molk three times as long.
  std::future<std::vector<json>> defs;
  if (declarations) {
    defs = std::async(std::launch::async, definitions_of, s, at.name, at.path,
                      cancel);
  }
  // The files of the lines that molk prints are read while it prints the
  // rest, and the locations of each file's lines written as JSON text on
  // the thread that read them: `made` holds the file's URI, then each
  // line's location; `marks` the URI's length, then for each line its
  // place (line << 32 | column) and the end of its location in `made`.
  line_stream stream;
  stream.each = [&](file_run* run) {
    std::string uri = path_to_uri(run->lines[0].path);
    run->made = uri;
    run->marks.push_back(uri.size());
    for (const source_line& l : run->lines) {
      uint32_t b = 0, e = 0;
      name_columns(s, l.text, at.name, l.path, &b, &e);
      json_text_location(&run->made, uri, l.line - 1, b, e);
      run->marks.push_back(uint64_t(static_cast<uint32_t>(l.line - 1)) << 32 |
                           b);
      run->marks.push_back(run->made.size());
    }
    run->lines = {};  // freed here, on this thread, while molk prints
  };
  // A line of the file of the line before takes its path alone.
  std::string last_dos, last_path;
  molk_answer refs = ask_lines_each(
      s, {"--case", "-A", "-R" + at.name}, cancel, [&](const std::string& l) {
        std::size_t tab = l.rfind('\t');
        source_line line;
        line.line = tab == std::string::npos ? 0 : atoi(l.c_str() + tab + 1);
        if (line.line <= 0) {
          return false;
        }
        if (!last_path.empty() && l.compare(0, tab, last_dos) == 0) {
          line.path = last_path;
        } else {
          if (!dos_host_path(s->drives, l.substr(0, tab), &line)) {
            return false;
          }
          line.path = host_path(s->setup, line.path);
          last_dos = l.substr(0, tab);
          last_path = line.path;
        }
        line_stream_add(&stream, std::move(line));
        return true;
      });
  line_stream_end(&stream);
  // Each place (file, line, column) once, the definitions' first.
  std::unordered_map<std::string, std::size_t> file_ids;
  std::unordered_set<place, place_hash> seen;
  std::string out = "[";
  if (declarations) {
    for (const json& hit : defs.get()) {
      json loc = hit_location(s, hit, hit_string(hit, "name"));
      if (loc.is_null()) {
        continue;
      }
      std::string uri = loc["uri"].get<std::string>();
      const json& start = loc["range"]["start"];
      std::size_t id = file_ids.emplace(uri, file_ids.size()).first->second;
      if (seen.insert({id, start["line"].get<int>(),
                       start["character"].get<uint32_t>()})
              .second) {
        out += json_text_of(loc);
        out += ',';
      }
    }
  }
  if (refs.ran) {
    std::size_t size = out.size();
    for (const file_run& run : stream.runs) {
      size += run.made.size() + run.marks.size() / 2;
    }
    out.reserve(size + 1);
    seen.reserve(2 * seen.size() + 2 * size / 100);
    for (const file_run& run : stream.runs) {
      std::string_view made = run.made;
      std::size_t from = run.marks[0];
      std::size_t id =
          file_ids.emplace(made.substr(0, from), file_ids.size()).first->second;
      for (std::size_t k = 1; k + 1 < run.marks.size(); k += 2) {
        std::size_t to = run.marks[k + 1];
        if (seen.insert({id, static_cast<int>(run.marks[k] >> 32),
                         static_cast<uint32_t>(run.marks[k])})
                .second) {
          out.append(made.substr(from, to - from));
          out += ',';
        }
        from = to;
      }
    }
  }
  if (out.size() > 1) {
    out.pop_back();
  }
  out += ']';
  // Answered before the runs, the places and the files are freed.
  answer(out);
}

json lsp_prepare_calls(lsp_server* s, const json& params, cancel_flag cancel) {
  cursor at;
  if (!cursor_of(s, params, &at) || at.name.empty()) {
    return nullptr;
  }
  json out = json::array();
  for (const json& hit : definitions_of(s, at.name, at.path, cancel)) {
    json item =
        call_item(s, hit_string(hit, "name"), hit_string(hit, "kind"), hit);
    if (!item.is_null()) {
      out.push_back(std::move(item));
    }
  }
  return out.empty() ? json(nullptr) : out;
}

json lsp_incoming_calls(lsp_server* s, const json& params, cancel_flag cancel) {
  std::string name = item_name(params);
  molk_answer a = ask_lines(s, {"--case", "--kind", "-A", "-C" + name}, cancel);
  // A caller stands at its first call in each file: -C gives the calls'
  // places, not the callers' definitions.
  json out = json::array();
  for (const call_group& g :
       group_calls(s, call_hits(s, a, "caller"), "caller", true, name)) {
    json from = call_item(s, g.name, g.kind, g.first);
    from["selectionRange"] = g.ranges[0];
    out.push_back({{"from", from}, {"fromRanges", g.ranges}});
  }
  return out;
}

json lsp_outgoing_calls(lsp_server* s, const json& params, cancel_flag cancel) {
  std::string name = item_name(params);
  std::string path = item_path(params);
  molk_answer a = ask_lines(s, {"--case", "--kind", "-A", "-c" + name}, cancel);
  std::vector<call_group> groups =
      group_calls(s, call_hits(s, a, "callee"), "callee", false, "");
  // Each callee's definition, looked up a few at a time.
  std::vector<std::vector<json>> defs(groups.size());
  for (std::size_t i = 0; i < groups.size() && i < CALLEE_LOOKUPS;
       i += LOOKUP_THREADS) {
    std::vector<std::future<molk_answer>> runs;
    for (std::size_t k = i;
         k < groups.size() && k < i + LOOKUP_THREADS && k < CALLEE_LOOKUPS;
         ++k) {
      runs.push_back(std::async(
          std::launch::async, ask_json, s,
          std::vector<std::string>{"--case", "-A", groups[k].name}, cancel));
    }
    for (std::size_t k = 0; k < runs.size(); ++k) {
      defs[i + k] = runs[k].get().hits;
      rank_by_place(s, path, &defs[i + k]);
    }
  }
  json out = json::array();
  for (std::size_t i = 0; i < groups.size(); ++i) {
    const call_group& g = groups[i];
    json to =
        defs[i].empty()
            ? call_item(s, g.name, g.kind, g.first)
            : call_item(s, g.name, hit_string(defs[i][0], "kind"), defs[i][0]);
    out.push_back({{"to", to}, {"fromRanges", g.ranges}});
  }
  return out;
}
