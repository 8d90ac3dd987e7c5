// web/pages.cc: the search page, the item page, the source page and the
// tree, as HTML. Every text from the database or a source goes through
// html_escape, every link through the URL makers of web/url.h.
#include "web/pages.h"

#include <algorithm>
#include <future>
#include <map>
#include <set>
#include <unordered_map>

#include "web/html.h"
#include "web/source_file.h"

namespace web {

namespace {

// How often a page is made while the database is being replaced under it.
constexpr int PAGE_ATTEMPTS = 4;
// How many items of a file's definitions the stale check tries.
constexpr size_t STALE_TRIES = 3;

// A page_answer's body is a shared pointer to a constant string, so a page made now and one handed
// back by page_kept leave in the same form. The text must be complete before it is wrapped here.
std::shared_ptr<const std::string> shared(std::string text) {
  return std::make_shared<const std::string>(std::move(text));
}

// Escapes both texts for the body itself, so callers hand over plain text, such as a molk error or
// a path from the request. Escaping it beforehand would show the entities to the reader.
page_answer message_page(int status, const std::string& title,
                         const std::string& text) {
  page_answer a;
  a.status = status;
  a.body = shared(html_page(title, "",
                            "<h1>" + html_escape(title) + "</h1>\n<p>" +
                                html_escape(text) + "</p>\n"));
  return a;
}

// "path:line" linked to the line of its source page, or the DOS name
// when its file has no page.
std::string location_html(const generation& gen, const hit& h) {
  char drive = 0;
  std::string path;
  std::string out;
  if (!h.host.empty() && host_to_page(gen, h.host, &drive, &path)) {
    out = "<a class=\"loc\" href=\"" + html_escape(source_url(drive, path)) +
          "#L" + std::to_string(h.line) + "\">" + html_escape(path) + ":" +
          std::to_string(h.line) + "</a>";
  } else {
    out = "<span class=\"loc\">" + html_escape(h.file) + ":" +
          std::to_string(h.line) + "</span>";
  }
  return out;
}

std::string name_html(const std::string& name) {
  return "<a class=\"item\" href=\"" + html_escape(item_url(name)) + "\">" +
         html_escape(name) + "</a>";
}

std::string kind_html(const std::string& kind) {
  // An empty kind gives an empty string, and the leading blank belongs to the result, so callers
  // append it without a test and without a separator of their own.
  return kind.empty()
             ? std::string()
             : " <span class=\"kind\">" + html_escape(kind) + "</span>";
}

std::string text_html(const std::string& text) {
  return text.empty() ? std::string()
                      : " <code>" + html_escape(text) + "</code>";
}

// The links to the pages of a list of `count` lines, `per_page` a page;
// `url` ends in "?" or "&".
std::string pager_html(const std::string& url, int page, size_t count,
                       size_t per_page) {
  // Rounds up: 450 lines at 200 a page give 649 / 200 = 3 pages, and 400 lines give 599 / 200 = 2.
  // A count of 0 gives 0 pages and, like a single page, no pager at all.
  size_t pages = (count + per_page - 1) / per_page;
  if (pages <= 1)
    return std::string();
  std::string out = "<p class=\"pager\">";
  // The label goes in unescaped because it holds an entity for the arrow, so only fixed markup may
  // be passed. The URL is escaped as a whole, since the "&" between its query parts must be an
  // entity inside the attribute.
  auto link = [&](int n, const char* label) {
    out += "<a href=\"" + html_escape(url + "page=" + std::to_string(n)) +
           "\">" + label + "</a>";
  };
  if (page > 1)
    link(page - 1, "&larr; previous");
  out += "<span>page " + std::to_string(page) + " of " + std::to_string(pages) +
         "</span>";
  if (static_cast<size_t>(page) < pages)
    link(page + 1, "next &rarr;");
  out += "</p>\n";
  return out;
}

// The slice [first, last) of `count` lines shown on `page`.
void page_slice(int page, size_t count, size_t per_page, size_t* first,
                size_t* last) {
  *first = std::min(count, static_cast<size_t>(page - 1) * per_page);
  *last = std::min(count, *first + per_page);
}

std::string answer_error(const molk_answer& a) {
  std::string text = a.error.empty() ? "molk failed" : a.error;
  while (!text.empty() && text.back() == '\n')
    text.pop_back();
  return text;
}

// ---- the search ----

std::string search_results(const web_config& config, generation& gen,
                           const page_request& req, int* status) {
  // Returns before molk is asked, and *status keeps the value the caller gave it, so the bare
  // search form is an ordinary 200.
  if (req.name.empty())
    return "<p>Type the beginning of a name.</p>\n";
  // For the name "ab" an exact search asks for "ab" and a prefix search for "ab*". target_parse
  // has refused names with a "*" or a leading "-", so a star in the pattern comes from the mode
  // alone, and the name cannot be taken for an option.
  std::string pattern = req.mode == SEARCH_EXACT    ? req.name
                        : req.mode == SEARCH_PREFIX ? req.name + "*"
                                                    : "*" + req.name;
  std::vector<std::string> args = {"--json"};
  if (req.own_case)
    args.push_back("--case");
  args.push_back("-a");
  args.push_back(pattern);
  auto answer = molk_ask(config, gen, args);
  // A failure becomes a paragraph in place of the results, not a page of its own, so the form
  // stays usable around it. The 503 reaches the answer through *status, for the whole page and for
  // the fragment alike.
  if (!answer->ok) {
    *status = 503;
    return "<p class=\"warning\">" + html_escape(answer_error(*answer)) +
           "</p>\n";
  }
  // The list points into answer->hits, so answer must stay alive until the text is built. A hit is
  // dropped only when the one kept last has the same name and kind, so merging relies on equal
  // hits standing next to each other.
  std::vector<const hit*> names;
  for (const hit& h : answer->hits)
    if (names.empty() || names.back()->name != h.name ||
        names.back()->kind != h.kind)
      names.push_back(&h);
  if (names.empty())
    return "<p>No item found.</p>\n";
  size_t first, last;
  // With 250 names and 100 a page, page 3 gets first = 200 and last = 250. A page past the end
  // gets first == last, so the loop below writes nothing instead of indexing beyond the list.
  page_slice(req.page_number, names.size(), SEARCH_PAGE, &first, &last);
  // Repeats every choice of the request, so that the next page runs the same search. It ends in
  // "&" because pager_html appends "page=N" directly: "/search?q=ab&m=prefix&" becomes
  // "/search?q=ab&m=prefix&page=2".
  std::string url = "/search?q=" + url_escape(req.name) + "&m=" +
                    (req.mode == SEARCH_EXACT    ? "exact"
                     : req.mode == SEARCH_PREFIX ? "prefix"
                                                 : "substring") +
                    (req.own_case ? "&case=1&" : "&");
  std::string out =
      "<p>" + std::to_string(names.size()) +
      (names.size() == 1 ? " item" : " items") +
      (answer->cut ? " (the first only: type more of the name)" : "") +
      "</p>\n<ul class=\"hits\">\n";
  for (size_t i = first; i < last; ++i)
    out += "<li>" + name_html(names[i]->name) + kind_html(names[i]->kind) +
           "</li>\n";
  out +=
      "</ul>\n" + pager_html(url, req.page_number, names.size(), SEARCH_PAGE);
  return out;
}

page_answer search_page(const web_config& config, generation& gen,
                        const page_request& req) {
  page_answer a;
  std::string results = search_results(config, gen, req, &a.status);
  // A fragment is the results alone, without form or page frame. It is the same text that the full
  // page puts into its "results" element, so the one can replace the content of the other.
  if (req.fragment) {
    a.body = shared(results);
    return a;
  }
  // Marks the mode of this request as selected, so that the form comes back as it was sent.
  auto option = [&](search_mode m, const char* value, const char* label) {
    return std::string("<option value=\"") + value + "\"" +
           (req.mode == m ? " selected" : "") + ">" + label + "</option>";
  };
  std::string body =
      "<h1>Find an item</h1>\n<form id=\"searchform\" action=\"/search\" "
      "method=\"get\">\n"
      "<fieldset><input type=\"search\" name=\"q\" id=\"q\" "
      "autocomplete=\"off\" value=\"" +
      html_escape(req.name) + "\"> <select name=\"m\">" +
      option(SEARCH_PREFIX, "prefix", "begins with") +
      option(SEARCH_EXACT, "exact", "is") +
      option(SEARCH_SUBSTRING, "substring", "holds") +
      "</select> <label><input type=\"checkbox\" name=\"case\" value=\"1\"" +
      (req.own_case ? " checked" : "") +
      "> in the names' own case</label> <button "
      "type=\"submit\">Find</button></fieldset>\n"
      "</form>\n<div id=\"results\">\n" +
      results + "</div>\n";
  a.body = shared(
      html_page(req.name.empty() ? "Search" : req.name, req.name, body, false));
  return a;
}

// ---- the item ----

// A list of hits, paged, each "caller/callee, location, text".
std::string hit_list(const generation& gen, const std::vector<hit>& hits,
                     int page, bool names) {
  size_t first, last;
  page_slice(page, hits.size(), LIST_PAGE, &first, &last);
  std::string out = "<ul class=\"hits\">\n";
  for (size_t i = first; i < last; ++i) {
    const hit& h = hits[i];
    out += "<li>";
    // With names set, as for callers and callees, each line opens with the linked item and its
    // kind. Definitions all belong to the item in the heading, so their name is left out and the
    // kind follows the location instead.
    if (names)
      out += name_html(h.name) + kind_html(h.kind) + " ";
    out += location_html(gen, h) + (names ? std::string() : kind_html(h.kind)) +
           text_html(h.text) + "</li>\n";
  }
  return out + "</ul>\n";
}

// The references of one page of the list, grouped by file in their order.
std::string reference_list(const generation& gen, const std::vector<hit>& hits,
                           int page) {
  size_t first, last;
  page_slice(page, hits.size(), LIST_PAGE, &first, &last);
  std::string out;
  // Each round handles one run of hits of the same file: for files a, a, b the first run is [0, 2)
  // and the second [2, 3). Since end starts at i and hits[i] equals itself, a run holds at least
  // one hit and the loop moves on.
  for (size_t i = first; i < last;) {
    size_t end = i;
    // Stops at last as well, so a file whose references cross a page boundary gets its heading
    // again on the next page. Runs are only as long as the hits of a file are adjacent; a file
    // that comes back later gets a second heading.
    while (end < last && hits[end].file == hits[i].file)
      ++end;
    const hit& h = hits[i];
    char drive = 0;
    std::string path;
    // Looked up once for the run, from its first hit, and used for the heading and all its line
    // numbers. When it is false, src stays empty and both fall back to plain text.
    bool linked = !h.host.empty() && host_to_page(gen, h.host, &drive, &path);
    std::string src = linked ? source_url(drive, path) : std::string();
    out += "<h3>" +
           (linked ? "<a href=\"" + html_escape(src) + "\">" +
                         html_escape(path) + "</a>"
                   : html_escape(h.file)) +
           "</h3>\n<ul class=\"hits\">\n";
    for (size_t j = i; j < end; ++j) {
      std::string n = std::to_string(hits[j].line);
      out += "<li>" +
             (linked ? "<a class=\"line\" href=\"" + html_escape(src) + "#L" +
                           n + "\">" + n + "</a>"
                     : "<span class=\"line\">" + n + "</span>") +
             text_html(hits[j].text) + "</li>\n";
    }
    out += "</ul>\n";
    i = end;
  }
  return out;
}

// No item has this spelling: a 404 that lists the items of the name in
// other letter cases (a source's identifier is linked when the name is
// known in any case), each a link.
page_answer other_cases_page(const web_config& config, generation& gen,
                             const std::string& name) {
  // The asks of item_page carry --case and this one does not, which is what lets the other
  // spellings in. When it fails, the list is left out and the page is still a 404.
  auto others = molk_ask(config, gen, {"--json", "-a", name});
  std::string body = "<h1>Not found</h1>\n<p>No item is named " +
                     html_escape(name) + ".</p>\n";
  // Compares the name alone, unlike the search: a name with several kinds is listed once, with the
  // kind of its first hit, provided its hits are adjacent.
  std::vector<const hit*> names;
  if (others->ok)
    for (const hit& h : others->hits)
      if (names.empty() || names.back()->name != h.name)
        names.push_back(&h);
  if (!names.empty()) {
    body += "<p>In other letter cases:</p>\n<ul class=\"hits\">\n";
    for (const hit* h : names)
      body += "<li>" + name_html(h->name) + kind_html(h->kind) + "</li>\n";
    body += "</ul>\n";
  }
  page_answer a;
  a.status = 404;
  a.body = shared(html_page("Not found", name, body));
  return a;
}

page_answer item_page(const web_config& config, generation& gen,
                      const page_request& req) {
  const std::string& name = req.name;
  // The page number ends at the first blank after it, so no two pairs of page and name share a
  // key, whatever the name holds.
  std::string key = "item " + std::to_string(req.page_number) + ' ' + name;
  // A kept page is served with the default status 200. That holds because page_keep is reached
  // only at the end of this function, after the 503 and 404 answers have returned.
  if (auto kept = page_kept(gen, key)) {
    page_answer a;
    a.body = kept;
    return a;
  }
  // The order matters: got[0] to got[3] below are read as definitions, references, callers and
  // callees by their place in this list.
  std::vector<std::vector<std::string>> asks = {
      {"--json", "--case", "-A", name},
      {"--json", "--case", "-R" + name},
      {"--json", "--case", "-C" + name},
      {"--json", "--case", "-c" + name}};
  // The four asks run at once, each on a thread of its own, so the page waits about as long as the
  // slowest one. Each task copies its args but refers to config and gen, which is sound because
  // every future is waited for before this function returns.
  std::vector<std::future<std::shared_ptr<const molk_answer>>> running;
  for (const auto& args : asks)
    running.push_back(std::async(std::launch::async, [&config, &gen, args] {
      return molk_ask(config, gen, args);
    }));
  std::vector<std::shared_ptr<const molk_answer>> got;
  for (auto& r : running)
    got.push_back(r.get());
  // One failed ask fails the whole page, so a list that could not be read is never shown as an
  // empty one.
  for (const auto& a : got)
    if (!a->ok)
      return message_page(503, "The database cannot be read", answer_error(*a));
  const auto& defs = got[0]->hits;
  const auto& refs = got[1]->hits;
  const auto& callers = got[2]->hits;
  const auto& callees = got[3]->hits;
  // An item without a definition still gets its page when something refers to it; only a name with
  // neither counts as not found.
  if (defs.empty() && refs.empty())
    return other_cases_page(config, gen, name);
  std::string url = item_url(name) + "?";
  // One page number drives the three lists, so the pager must reach the end of the longest. With
  // 450 references and 30 callers there are 3 pages, and the callers are empty on pages 2 and 3.
  size_t longest = std::max({refs.size(), callers.size(), callees.size()});
  std::string body = "<h1>" + html_escape(name) + "</h1>\n<h2>Definitions (" +
                     std::to_string(defs.size()) + ")</h2>\n" +
                     hit_list(gen, defs, 1, false);
  body += pager_html(url, req.page_number, longest, LIST_PAGE);
  // The count is that of the hits received; when the answer was cut it is not the total, and the
  // heading says so.
  auto count = [](const molk_answer& a) {
    return std::to_string(a.hits.size()) + (a.cut ? ", the first only" : "");
  };
  body += "<h2>References (" + count(*got[1]) + ")</h2>\n" +
          reference_list(gen, refs, req.page_number);
  body += "<h2>Callers (" + count(*got[2]) + ")</h2>\n" +
          hit_list(gen, callers, req.page_number, true);
  body += "<h2>Callees (" + count(*got[3]) + ")</h2>\n" +
          hit_list(gen, callees, req.page_number, true);
  body += pager_html(url, req.page_number, longest, LIST_PAGE);
  std::string page = html_page(name, name, body);
  // Must come before the move below, which leaves page without its text.
  page_keep(config, gen, key, page);
  page_answer a;
  a.body = shared(std::move(page));
  return a;
}

// ---- the source ----

bool ident_start(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool ident_char(unsigned char c) {
  return ident_start(c) || (c >= '0' && c <= '9');
}

// One line with each identifier that names an item linked to its page;
// the words of comments and of string and character literals are left
// as they are. `in_comment` carries a block comment from line to line.
void line_html(const generation& gen, std::string_view line, bool* in_comment,
               std::unordered_map<std::string, bool>* known, std::string* out) {
  // plain is the first byte not yet written to out. In "int foo(x)" with only foo known, the link
  // starts at 4, so "int " is written, then the link, and plain becomes 7; the call after the loop
  // writes "(x)".
  size_t i = 0, plain = 0;
  while (i < line.size()) {
    if (*in_comment) {
      size_t end = line.find("*/", i);
      if (end == std::string_view::npos)
        break;
      *in_comment = false;
      i = end + 2;
      continue;
    }
    unsigned char c = static_cast<unsigned char>(line[i]);
    // Nothing after this can be linked, so the loop ends and the final append writes the rest of
    // the line from plain on, comment included.
    if (c == '/' && i + 1 < line.size() && line[i + 1] == '/')
      break;
    if (c == '/' && i + 1 < line.size() && line[i + 1] == '*') {
      *in_comment = true;
      i += 2;
      continue;
    }
    if (c == '"' || c == '\'') {  // to the closing quote or the line's end
      // A backslash skips the byte after it, so an escaped quote does not end the literal. i may
      // pass the end of the line here, which the loop conditions allow for. An open literal is not
      // carried to the next line; only a block comment is.
      for (++i; i < line.size() && line[i] != static_cast<char>(c); ++i)
        if (line[i] == '\\')
          ++i;
      ++i;
      continue;
    }
    // Taken whole, because otherwise the "x1F" of "0x1F" or the "UL" of "10UL" would be read as an
    // identifier and perhaps linked.
    if (c >= '0' && c <= '9') {  // a number, with its suffixes and hex digits
      while (
          i < line.size() &&
          (ident_char(static_cast<unsigned char>(line[i])) || line[i] == '.'))
        ++i;
      continue;
    }
    if (!ident_start(c)) {
      ++i;
      continue;
    }
    size_t start = i;
    while (i < line.size() && ident_char(static_cast<unsigned char>(line[i])))
      ++i;
    std::string word(line.substr(start, i - start));
    // known lives for the whole file, so names_item is asked once for each distinct word, however
    // often it occurs. Words that name no item are remembered too.
    auto it = known->find(word);
    if (it == known->end())
      it = known->emplace(word, names_item(gen, word)).first;
    if (!it->second)
      continue;
    // Writes the plain text since the last link, escaped. The word itself needs no escaping, as it
    // holds only letters, digits and underscores.
    html_append(out, line.substr(plain, start - plain));
    *out += "<a class=\"i\" href=\"" + html_escape(item_url(word)) + "\">" +
            word + "</a>";
    plain = i;
  }
  html_append(out, line.substr(std::min(plain, line.size())));
}

// True when the file is known to have changed since the build: molk's
// batch lookup of an item defined only in it says so (status 102).
bool source_stale(const web_config& config, generation& gen,
                  const source_entry& entry, const std::vector<hit>& defined,
                  const std::string& stamp) {
  // Holds the names really asked, at most STALE_TRIES of them. The insert is the last test below,
  // so names that molk would read as an option or a pattern use up no try, and a repeated name is
  // not asked twice.
  std::set<std::string> tried;
  for (const hit& d : defined) {
    if (tried.size() == STALE_TRIES)
      break;
    if (d.name.empty() || d.name[0] == '-' ||
        d.name.find('*') != std::string::npos || !tried.insert(d.name).second)
      continue;
    auto a =
        molk_ask(config, gen, {"--json", "--case", "-b", "-A", d.name}, stamp);
    if (!a->ok || a->hits.empty())
      continue;
    // Status 102 does not tell which file changed, so it counts only when every hit lies in this
    // file. The first such item decides, whichever way it turns out; if none is found the answer
    // is false, meaning not known to be stale.
    bool only_here =
        std::all_of(a->hits.begin(), a->hits.end(),
                    [&](const hit& h) { return h.file == entry.file; });
    if (only_here)
      return a->status == 102;
  }
  return false;
}

// Links to the folders above a path, and its name.
std::string crumbs_html(char drive, const std::string& path) {
  std::string out =
      "<p class=\"crumbs\"><a href=\"/tree/\">files</a> / <a href=\"" +
      html_escape(tree_url(drive, "")) + "\">" + drive + ":</a>";
  // For "src/web/url.cc" the rounds link "src" and then "src/web", each shown by its last
  // component, and "url.cc" is left over as plain text.
  size_t start = 0;
  while (true) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos)
      break;
    out += " / <a href=\"" +
           html_escape(tree_url(drive, path.substr(0, slash))) + "\">" +
           html_escape(path.substr(start, slash - start)) + "</a>";
    start = slash + 1;
  }
  return out + " / " + html_escape(path.substr(start)) + "</p>\n";
}

page_answer source_page(const web_config& config, generation& gen,
                        const page_request& req) {
  // Only the database's own files: a drive may be mapped to a folder that
  // holds far more than the sources (molkdb's default is C=/).
  const std::string& real = gen.real_folder[req.drive - 'A'];
  // Finds the file in the database's own list. The test below asks this first, so a path that the
  // list lacks is answered with 404 before the disk is touched.
  const source_entry* entry = source_at(gen, req.drive, req.path);
  source_text src;
  if (!entry || real.empty() || !source_read(real, req.path, &src))
    return message_page(404, "Not found",
                        "The database has no source file at " + req.path + ".");
  // Size, time and inode come from the same open file as the bytes, so an edited or replaced file
  // gets a new key and its old page is not found again.
  std::string stamp = std::to_string(src.size) + ' ' +
                      std::to_string(src.mtime_ns) + ' ' +
                      std::to_string(src.inode);
  // The zero byte separates path and stamp. target_parse refuses control bytes in a path, so the
  // two cannot run into each other.
  std::string key =
      std::string("source ") + req.drive + '/' + req.path + '\0' + stamp;
  if (auto kept = page_kept(gen, key)) {
    page_answer a;
    a.body = kept;
    return a;
  }
  std::string body = crumbs_html(req.drive, req.path) + "<h1>" +
                     html_escape(req.path) + "</h1>\n";
  // Serves the stale check alone: if it fails, the page is shown without the warning.
  auto defined =
      molk_ask(config, gen, {"--json", "--case", "-D" + entry->file});
  if (defined->ok && source_stale(config, gen, *entry, defined->hits, stamp))
    body +=
        "<p class=\"warning\">This file has changed since the database was "
        "built: "
        "the lines of its items and references may be elsewhere now.</p>\n";
  body += "<pre class=\"source\">";
  std::unordered_map<std::string, bool> known;
  bool in_comment = false;
  std::string_view text = src.bytes;
  size_t start = 0;
  int n = 0;
  // A newline ends a line and does not open another: "a\nb\n" gives two lines, as start then
  // equals the size. An empty file gives none, and a last line without a newline is still shown.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos)
      end = text.size();
    std::string_view line = text.substr(start, end - start);
    // Drops the carriage return of a CRLF line end, so it does not reach the page.
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    std::string num = std::to_string(++n);
    body += "<span class=\"l\" id=\"L" + num + "\"><a class=\"n\" href=\"#L" +
            num + "\">" + num + "</a>";
    line_html(gen, line, &in_comment, &known, &body);
    body += "</span>\n";
    start = end + 1;
  }
  body += "</pre>\n";
  std::string page = html_page(req.path, "", body);
  page_keep(config, gen, key, page);
  page_answer a;
  a.body = shared(std::move(page));
  return a;
}

// ---- the tree ----

page_answer tree_page(const generation& gen, const page_request& req) {
  std::string body;
  // target_parse leaves the drive at 0 for "/tree" and "/tree/", which ask for the list of drives.
  if (req.drive == 0) {
    std::map<char, size_t> drives;
    size_t unmapped = 0;
    for (const source_entry& e : gen.files) {
      if (e.drive)
        ++drives[e.drive];
      else
        ++unmapped;
    }
    body = "<h1>Source files</h1>\n<ul class=\"tree\">\n";
    for (const auto& [d, count] : drives)
      body += "<li><a href=\"" + html_escape(tree_url(d, "")) + "\">" + d +
              ":</a> (" + std::to_string(count) + " files)</li>\n";
    body += "</ul>\n";
    if (unmapped)
      body += "<p>" + std::to_string(unmapped) +
              " files lie on drives that are mapped to no folder.</p>\n";
    page_answer a;
    a.body = shared(html_page("Source files", "", body));
    return a;
  }
  // The "/" at the end keeps neighbours apart: "src/" matches "src/a.c" but not "src2/a.c". An
  // empty head matches every file of the drive.
  std::string head = req.path.empty() ? std::string() : req.path + "/";
  // The sets sort the names and merge repeats, as a folder turns up once for each file below it.
  std::set<std::string> folders, files;
  for (const source_entry& e : gen.files) {
    if (e.drive != req.drive || e.path.compare(0, head.size(), head) != 0)
      continue;
    // With head "src/", the file "src/web/url.cc" leaves "web/url.cc" and adds the folder "web",
    // while "src/a.c" leaves "a.c" and adds a file.
    std::string rest = e.path.substr(head.size());
    size_t slash = rest.find('/');
    if (slash == std::string::npos)
      files.insert(rest);
    else
      folders.insert(rest.substr(0, slash));
  }
  // Folders are known only through the files in them, so an unknown folder, a drive without files
  // and the path of a file itself all end here.
  if (folders.empty() && files.empty())
    return message_page(404, "Not found",
                        "No source file lies in " + req.path + ".");
  std::string title = std::string(1, req.drive) + ":/" + req.path;
  body = (req.path.empty()
              ? "<p class=\"crumbs\"><a href=\"/tree/\">files</a></p>\n"
              : crumbs_html(req.drive, req.path)) +
         "<h1>" + html_escape(title) + "</h1>\n<ul class=\"tree\">\n";
  for (const std::string& f : folders)
    body += "<li><a href=\"" + html_escape(tree_url(req.drive, head + f)) +
            "\">" + html_escape(f) + "/</a></li>\n";
  for (const std::string& f : files)
    body += "<li><a href=\"" + html_escape(source_url(req.drive, head + f)) +
            "\">" + html_escape(f) + "</a></li>\n";
  body += "</ul>\n";
  page_answer a;
  a.body = shared(html_page(title, "", body));
  return a;
}

// Needs a generation in hand, so page_serve must have answered the bad, unknown, style and script
// requests already. Of what target_parse sets, only PAGE_TREE is left for the default case.
page_answer generation_page(const web_config& config, generation& gen,
                            const page_request& req) {
  switch (req.page) {
    case PAGE_HOME:
    case PAGE_SEARCH:
      return search_page(config, gen, req);
    case PAGE_ITEM:
      return item_page(config, gen, req);
    case PAGE_SOURCE:
      return source_page(config, gen, req);
    default:
      return tree_page(gen, req);
  }
}

}  // namespace

// Answers what needs no database first, so the style sheet, the script and the error pages work
// even when it cannot be read.
page_answer page_serve(const web_config& config, const page_request& req) {
  switch (req.page) {
    case PAGE_BAD:
      return message_page(400, "Bad request", "This address cannot be read.");
    case PAGE_NOT_FOUND:
      return message_page(404, "Not found", "There is no such page.");
    case PAGE_STYLE: {
      page_answer a;
      a.type = "text/css; charset=utf-8";
      a.body = shared(STYLE_CSS);
      return a;
    }
    case PAGE_SCRIPT: {
      page_answer a;
      a.type = "text/javascript; charset=utf-8";
      a.body = shared(SEARCH_JS);
      return a;
    }
    default:
      break;
  }
  // A page of several molk answers is made again when the database was
  // replaced while they ran, so that all of them come from one database.
  for (int attempt = 1;; ++attempt) {
    std::string error;
    // Fetched anew on each attempt, so a retry works on the database that is there now. The shared
    // pointer keeps this generation alive while the page is made from it.
    std::shared_ptr<generation> gen = generation_now(config, &error);
    if (!gen)
      return message_page(503, "The database cannot be read", error);
    page_answer a = generation_page(config, *gen, req);
    // Compared after the page is made: an equal identity lets the page out, and a different one
    // discards it, error pages included. After the fourth mismatch the request ends with a 503
    // instead of looping on.
    if (database_identity(config) == gen->identity)
      return a;
    if (attempt == PAGE_ATTEMPTS)
      return message_page(
          503, "The database is being replaced",
          "It was replaced while this page was made. Ask again.");
  }
}

}  // namespace web
