// lsp/methods.cc: what the requests share: the name under the cursor, the
// ranges of hits, the ranking of definitions, the kinds.
#include "lsp/methods.h"

#include <algorithm>

#include "lsp/text_pos.h"
#include "lsp/uri.h"
#include "lsp/workspace.h"
#include "platform/platform.h"

namespace {

// Keeps the slash at the end, "/src/a.c" giving "/src/", and gives "" for a path without one.
std::string folder_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

}  // namespace

namespace {

// `lines_are_said` tells whether a.lines holds molk's messages or the results of the query, which
// must not be shown as messages.
void say_messages(lsp_server* s, const molk_answer& a, bool lines_are_said) {
  if (!a.started) {
    say_once(s, 1, "molk-lsp: cannot run " + s->setup.molk);
  } else if (a.timed_out) {
    say_once(s, 2,
             "molk-lsp: molk took longer than " +
                 std::to_string(s->setup.timeout_ms / 1000) + " s: stopped");
  }
  std::string text = a.err;
  if (lines_are_said) {
    for (const std::string& line : a.lines) {
      text += "molk: " + line + "\n";
    }
  }
  // Output of nothing but newlines becomes empty here, and so is not said at all.
  while (!text.empty() && text.back() == '\n') {
    text.pop_back();
  }
  if (!text.empty()) {
    say_once(s, 2, text);
  }
}

}  // namespace

molk_answer ask_json(lsp_server* s, const std::vector<std::string>& args,
                     cancel_flag cancel) {
  molk_answer a = molk_json(s->setup, args, cancel);
  say_messages(s, a, true);
  return a;
}

molk_answer ask_lines(lsp_server* s, const std::vector<std::string>& args,
                      cancel_flag cancel, std::size_t output_limit) {
  molk_answer a = molk_lines(s->setup, args, cancel, output_limit);
  // A list that found nothing prints nothing but molk's messages.
  say_messages(s, a, a.status == 100);
  return a;
}

molk_answer ask_lines_each(
    lsp_server* s, const std::vector<std::string>& args, cancel_flag cancel,
    const std::function<bool(const std::string&)>& each) {
  molk_answer a = molk_lines_each(s->setup, args, cancel, each);
  // a.lines holds just the lines that `each` refused; they count as messages only when molk found
  // nothing.
  say_messages(s, a, a.status == 100);
  return a;
}

std::string document_text(lsp_server* s, const std::string& path) {
  auto it = s->docs.find(path);
  // The client's text wins over the file, even when it is empty, since the editor may hold changes
  // not yet saved.
  if (it != s->docs.end()) {
    return it->second;
  }
  std::string text;
  // A file that cannot be read, or is over the limit, counts as an empty text: callers get no
  // error.
  if (host_read_small_file(path.c_str(), DOCUMENT_FILE_LIMIT, &text) !=
      small_file::READ) {
    text.clear();
  }
  return text;
}

bool cursor_of(lsp_server* s, const json& params, cursor* at) {
  std::string uri = params.at("textDocument").at("uri").get<std::string>();
  const json& pos = params.at("position");
  // Read as signed, so that a negative number is still seen as one below, before the casts to
  // uint32_t.
  int line = pos.at("line").get<int>();
  int column = pos.at("character").get<int>();
  // The order matters: uri_to_path fills at->path, which workspace_maps then reads.
  if (!uri_to_path(uri, &at->path) || line < 0 || column < 0 ||
      !workspace_maps(s, at->path)) {
    return false;
  }
  std::string text = document_text(s, at->path);
  at->line_no = static_cast<uint32_t>(line);
  at->line = std::string(text_line(text, at->line_no));
  // The client counts columns in the units that s->utf8 selects, while the line is cut by bytes,
  // so the column is converted before the word is looked for.
  at->byte = byte_of_column(at->line, static_cast<uint32_t>(column), s->utf8);
  // Without a word the result is still true and the name is left as it was, so `at` must come in
  // fresh for an empty name to mean that there is none.
  if (word_at(at->line, at->byte, ident_rules_of(at->path), &at->begin,
              &at->end)) {
    at->name = at->line.substr(at->begin, at->end - at->begin);
  }
  return true;
}

void name_columns(const lsp_server* s, const std::string& text,
                  const std::string& name, const std::string& path,
                  uint32_t* start, uint32_t* end) {
  std::size_t b = find_word(text, name, ident_rules_of(path));
  // When the name is not found, b is npos and this unsigned sum wraps round; the branch below then
  // replaces both ends.
  std::size_t e = b + name.size();
  if (b == std::string::npos) {
    b = 0;
    e = text.size();
  }
  *start = column_of_byte(text, b, s->utf8);
  *end = column_of_byte(text, e, s->utf8);
}

json name_range(const lsp_server* s, const std::string& text, int line_no,
                const std::string& name, const std::string& path) {
  uint32_t b = 0, e = 0;
  name_columns(s, text, name, path, &b, &e);
  return {{"start", {{"line", line_no}, {"character", b}}},
          {"end", {{"line", line_no}, {"character", e}}}};
}

json hit_location(const lsp_server* s, const json& hit,
                  const std::string& name) {
  std::string path = hit_path(s->setup, hit);
  int line = hit_line(hit);
  // hit_path gives "" and hit_line gives 0 for a missing field, so this one test catches hits
  // without a place.
  if (path.empty() || line < 1) {
    return nullptr;
  }
  return {
      {"uri", path_to_uri(path)},
      {"range", name_range(s, hit_string(hit, "text"), line - 1, name, path)}};
}

void rank_by_place(const lsp_server* s, const std::string& path,
                   std::vector<json>* hits) {
  std::string folder = folder_of(path);
  auto rank = [&](const json& hit) {
    std::string p = hit_path(s->setup, hit);
    // For "/w/src/a.c", that file ranks 0, "/w/src/b.h" 1, and "/w/src/sub/c.h" 2, because whole
    // folder names are compared, not prefixes.
    return p == path ? 0 : folder_of(p) == folder ? 1 : 2;
  };
  // The sort must be stable: hits of equal rank keep the order in which molk printed them.
  std::stable_sort(
      hits->begin(), hits->end(),
      [&](const json& a, const json& b) { return rank(a) < rank(b); });
}

std::vector<json> definitions_of(lsp_server* s, const std::string& name,
                                 const std::string& path, cancel_flag cancel) {
  molk_answer a = ask_json(s, {"--case", "-A", name}, cancel);
  rank_by_place(s, path, &a.hits);
  // Files are noted in ranked order, a file with several definitions once for each of them.
  for (const json& hit : a.hits) {
    workspace_note_stale(s, hit_path(s->setup, hit));
  }
  return a.hits;
}

int symbol_kind(const std::string& kind) {
  // clang-format off
  static const struct { const char* kind; int symbol; } kinds[] = {
      {"function", 12}, {"prototype", 12}, {"subroutine", 12}, {"func", 12},
      {"method", 6}, {"singletonMethod", 6}, {"macro", 14}, {"constant", 14},
      {"enumerator", 22}, {"struct", 23}, {"union", 23}, {"enum", 10},
      {"typedef", 5}, {"class", 5}, {"type", 5}, {"interface", 11},
      {"trait", 11}, {"member", 8}, {"field", 8}, {"variable", 13},
      {"externvar", 13}, {"var", 13}, {"namespace", 3}, {"module", 2},
      {"package", 4}, {"implementation", 5}, {"target", 12},
  };
  // clang-format on
  for (const auto& k : kinds) {
    // The whole word must match, case included; what is not in the table falls through to the
    // variable.
    if (kind == k.kind) {
      return k.symbol;
    }
  }
  return 13;  // a variable: the least said of an item
}

int completion_kind(const std::string& kind) {
  // Goes by the symbol number, so kinds that share one there share one here: "struct" and "union"
  // both give 23 and then 22. An unknown kind becomes 13 and ends in the default. A new number in
  // the table of symbol_kind needs its case here too.
  switch (symbol_kind(kind)) {
    case 12:
      return 3;  // Function
    case 6:
      return 2;  // Method
    case 14:
      return 21;  // Constant
    case 22:
      return 20;  // EnumMember
    case 23:
      return 22;  // Struct
    case 10:
      return 13;  // Enum
    case 5:
      return 7;  // Class
    case 11:
      return 8;  // Interface
    case 8:
      return 5;  // Field
    case 3:
    case 2:
    case 4:
      return 9;  // Module
    default:
      return 6;  // Variable
  }
}
