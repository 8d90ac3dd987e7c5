// lsp/methods.h: the requests that ask the database, each answered from
// the hits of one or a few molk queries (lsp/molk_query.h), and what they
// share: the name under the cursor, a hit as a location, the ranking of
// definitions. Each takes the request's params and returns its result; a
// params object without the fields a request needs throws nlohmann's
// exception, which server_handle answers InvalidParams.
#ifndef MOLK_LSP_METHODS_H_
#define MOLK_LSP_METHODS_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "lsp/session.h"

using json = nlohmann::json;
using cancel_flag = const std::atomic<bool>*;

// The most bytes of a file read for its text where the client sent none.
constexpr std::size_t DOCUMENT_FILE_LIMIT = 64 * 1024 * 1024;

// The place of a request's textDocument and position.
struct cursor {
  std::string path;                // the document's host path
  std::string line;                // the cursor's line of the document's text
  uint32_t line_no = 0;            // from 0
  std::size_t byte = 0;            // the cursor's byte offset in `line`
  std::size_t begin = 0, end = 0;  // the name under it (word_at)
  std::string name;                // empty: no name under the cursor
};

// Reads the document and position of `params`. False when the document
// is no file URI or lies outside the mapped drives; then nothing is
// answered.
bool cursor_of(lsp_server* s, const json& params, cursor* at);

// The document's text: what the client sent, else the file's.
std::string document_text(lsp_server* s, const std::string& path);

// A range on `line_no` (from 0) of the source line `text` of the file
// `path`: the first whole word `name` in it (by the file's rules), else
// the whole line.
json name_range(const lsp_server* s, const std::string& text, int line_no,
                const std::string& name, const std::string& path);
// The same range's columns.
void name_columns(const lsp_server* s, const std::string& text,
                  const std::string& name, const std::string& path,
                  uint32_t* start, uint32_t* end);

// The Location of a hit (its host file, its line, `name` found in its
// text); null when the hit has no host file or line.
json hit_location(const lsp_server* s, const json& hit,
                  const std::string& name);

// molk_json and molk_lines of the session, each message that molk gave
// (on standard error, or a line that is no hit: "error opening
// database") and a molk that could not be run or took too long said once
// a session.
molk_answer ask_json(lsp_server* s, const std::vector<std::string>& args,
                     cancel_flag cancel);
molk_answer ask_lines(lsp_server* s, const std::vector<std::string>& args,
                      cancel_flag cancel, std::size_t output_limit = 0);
molk_answer ask_lines_each(lsp_server* s, const std::vector<std::string>& args,
                           cancel_flag cancel,
                           const std::function<bool(const std::string&)>& each);

// The hits of the file `path` first, then those of its folder (not of
// its subfolders), then the rest, each group in molk's order.
void rank_by_place(const lsp_server* s, const std::string& path,
                   std::vector<json>* hits);

// Every definition of `name` in its own case (molk --case -A NAME),
// ranked for `path`.
std::vector<json> definitions_of(lsp_server* s, const std::string& name,
                                 const std::string& path, cancel_flag cancel);

// The protocol's SymbolKind and CompletionItemKind of a kind that molk
// prints ("function", "struct", ...).
int symbol_kind(const std::string& kind);
int completion_kind(const std::string& kind);

// The requests (lsp/navigate.cc).
json lsp_definition(lsp_server* s, const json& params, cancel_flag cancel);
// The result as JSON text ("null" when there is no name under the cursor),
// given to `answer`.
using text_answer = std::function<void(const std::string&)>;
void lsp_references(lsp_server* s, const json& params, cancel_flag cancel,
                    const text_answer& answer);
json lsp_prepare_calls(lsp_server* s, const json& params, cancel_flag cancel);
json lsp_incoming_calls(lsp_server* s, const json& params, cancel_flag cancel);
json lsp_outgoing_calls(lsp_server* s, const json& params, cancel_flag cancel);
// (lsp/symbols.cc)
json lsp_workspace_symbol(lsp_server* s, const json& params,
                          cancel_flag cancel);
json lsp_document_symbol(lsp_server* s, const json& params, cancel_flag cancel);
json lsp_completion(lsp_server* s, const json& params, cancel_flag cancel);
json lsp_hover(lsp_server* s, const json& params, cancel_flag cancel);

#endif  // MOLK_LSP_METHODS_H_
