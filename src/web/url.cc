// web/url.cc: percent decoding, the split of a target into its path and
// query, and the checks of each page's parts.
#include "web/url.h"

#include <charconv>
#include <vector>

#include "serve/percent.h"

namespace web {

namespace {

// Decodes `text` into `out`: false for a "%" without two hex digits after
// it, or for a control byte before or after decoding.
bool decode_text(std::string_view text, bool plus_is_blank, std::string* out) {
  if (!percent_decode(text, plus_is_blank, out)) {
    return false;
  }
  for (char c : *out) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f)
      return false;
  }
  return true;
}

// A name that molk can take as a pattern or as the value of -R, -C, -c.
bool name_ok(const std::string& name) {
  return name.size() <= URL_NAME_MAX && name.find('*') == std::string::npos &&
         (name.empty() || name[0] != '-');
}

// A path below a drive's folder: components that are not empty, "." or
// "..", and no backslash.
bool path_ok(const std::string& path) {
  if (path.size() > URL_PATH_MAX || path.find('\\') != std::string::npos)
    return false;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos)
      end = path.size();
    std::string_view part(path.data() + start, end - start);
    if (part.empty() || part == "." || part == "..")
      return false;
    start = end + 1;
  }
  return true;
}

bool read_page_number(const std::string& text, int* page) {
  int n = 0;
  auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (err != std::errc() || end != text.data() + text.size() || n < 1 ||
      n > URL_PAGE_MAX)
    return false;
  *page = n;
  return true;
}

// Reads the query's NAME=VALUE pairs that the pages know into `req`;
// others are passed over. False for one that cannot be read.
bool read_query(std::string_view query, page_request* req) {
  size_t start = 0;
  while (start < query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string_view::npos)
      end = query.size();
    std::string_view pair = query.substr(start, end - start);
    start = end + 1;
    if (pair.empty())
      continue;
    size_t eq = pair.find('=');
    std::string key, value;
    if (!decode_text(pair.substr(0, eq), true, &key))
      return false;
    if (eq != std::string_view::npos &&
        !decode_text(pair.substr(eq + 1), true, &value))
      return false;
    if (key == "q") {
      req->name = value;
    } else if (key == "m") {
      if (value == "exact")
        req->mode = SEARCH_EXACT;
      else if (value == "prefix")
        req->mode = SEARCH_PREFIX;
      else if (value == "substring")
        req->mode = SEARCH_SUBSTRING;
      else
        return false;
    } else if (key == "case") {
      req->own_case = !value.empty() && value != "0";
    } else if (key == "frag") {
      req->fragment = !value.empty() && value != "0";
    } else if (key == "page") {
      if (!read_page_number(value, &req->page_number))
        return false;
    }
  }
  return true;
}

bool starts_with(std::string_view text, std::string_view head) {
  return text.substr(0, head.size()) == head;
}

// "D" or "D/PATH" (a trailing "/" allowed when `folder`) into `req`.
page_kind drive_and_path(const std::string& rest, bool folder,
                         page_request* req) {
  if (rest.empty())
    return folder ? PAGE_TREE : PAGE_NOT_FOUND;
  if (rest[0] < 'A' || rest[0] > 'Z')
    return PAGE_NOT_FOUND;
  if (rest.size() > 1 && rest[1] != '/')
    return PAGE_NOT_FOUND;
  req->drive = rest[0];
  std::string path = rest.size() > 2 ? rest.substr(2) : std::string();
  if (folder && !path.empty() && path.back() == '/')
    path.pop_back();
  if (path.empty())
    return folder ? PAGE_TREE : PAGE_NOT_FOUND;
  if (!path_ok(path))
    return PAGE_BAD;
  req->path = path;
  return folder ? PAGE_TREE : PAGE_SOURCE;
}

}  // namespace

page_request target_parse(std::string_view target) {
  page_request req;
  size_t question = target.find('?');
  std::string_view raw_path = target.substr(0, question);
  std::string path;
  if (raw_path.empty() || raw_path[0] != '/' ||
      !decode_text(raw_path, false, &path)) {
    req.page = PAGE_BAD;
    return req;
  }
  if (question != std::string_view::npos &&
      !read_query(target.substr(question + 1), &req)) {
    req.page = PAGE_BAD;
    return req;
  }
  page_kind page = PAGE_NOT_FOUND;
  if (path == "/") {
    page = PAGE_HOME;
  } else if (path == "/search") {
    page = name_ok(req.name) ? PAGE_SEARCH : PAGE_BAD;
  } else if (path == "/style.css") {
    page = PAGE_STYLE;
  } else if (path == "/search.js") {
    page = PAGE_SCRIPT;
  } else if (starts_with(path, "/item/")) {
    req.name = path.substr(6);
    page = req.name.empty()    ? PAGE_NOT_FOUND
           : name_ok(req.name) ? PAGE_ITEM
                               : PAGE_BAD;
  } else if (starts_with(path, "/source/")) {
    page = drive_and_path(path.substr(8), false, &req);
  } else if (path == "/tree" || starts_with(path, "/tree/")) {
    page = drive_and_path(path.size() > 6 ? path.substr(6) : std::string(),
                          true, &req);
  }
  if (page != PAGE_SEARCH && page != PAGE_ITEM)
    req.name.clear();
  req.page = page;
  return req;
}

std::string url_escape(std::string_view text, bool keep_slash) {
  return percent_encode(text, keep_slash);
}

std::string item_url(std::string_view name) {
  return "/item/" + url_escape(name);
}

std::string source_url(char drive, std::string_view path) {
  return std::string("/source/") + drive + "/" + url_escape(path, true);
}

std::string tree_url(char drive, std::string_view path) {
  if (drive == 0)
    return "/tree/";
  std::string url = std::string("/tree/") + drive + "/";
  if (!path.empty())
    url += url_escape(path, true) + "/";
  return url;
}

}  // namespace web
