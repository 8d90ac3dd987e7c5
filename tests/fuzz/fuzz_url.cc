// tests/fuzz/fuzz_url.cc: molk-web's reading of a request's target (the
// path and the query, any bytes) and the HTML escaping of any text. What
// a page is given must hold what target_parse promises: a name that molk
// takes as a pattern, a path with no way out of its folder; every link
// made from it must read back to the same page, and escaped text must be
// markup-free UTF-8.
#include <cstddef>
#include <cstdint>
#include <string>

#include "web/html.h"
#include "web/url.h"

namespace {

void check(bool ok) {
  if (!ok)
    __builtin_trap();
}

bool no_controls(const std::string& text) {
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f)
      return false;
  }
  return true;
}

bool path_safe(const std::string& path) {
  if (path.empty() || path.find('\\') != std::string::npos)
    return false;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos)
      end = path.size();
    std::string part = path.substr(start, end - start);
    if (part.empty() || part == "." || part == "..")
      return false;
    start = end + 1;
  }
  return true;
}

// Valid UTF-8 with no markup character outside a character reference.
bool escaped_ok(const std::string& html) {
  for (size_t i = 0; i < html.size();) {
    unsigned char c = static_cast<unsigned char>(html[i]);
    if (c == '<' || c == '>' || c == '"' || c == '\'' || c == 0)
      return false;
    size_t len = c < 0x80         ? 1
                 : (c >> 5) == 6  ? 2
                 : (c >> 4) == 14 ? 3
                 : (c >> 3) == 30 ? 4
                                  : 0;
    if (len == 0 || i + len > html.size())
      return false;
    for (size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(html[i + k]) & 0xc0) != 0x80)
        return false;
    i += len;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string target(reinterpret_cast<const char*>(data), size);
  web::page_request req = web::target_parse(target);
  check(req.page_number >= 1 && req.page_number <= web::URL_PAGE_MAX);
  switch (req.page) {
    case web::PAGE_ITEM: {
      check(!req.name.empty() && req.name[0] != '-' &&
            req.name.find('*') == std::string::npos && no_controls(req.name) &&
            req.name.size() <= web::URL_NAME_MAX);
      web::page_request back = web::target_parse(web::item_url(req.name));
      check(back.page == web::PAGE_ITEM && back.name == req.name);
      break;
    }
    case web::PAGE_SEARCH:
      check((req.name.empty() || req.name[0] != '-') &&
            req.name.find('*') == std::string::npos && no_controls(req.name));
      break;
    case web::PAGE_SOURCE: {
      check(req.drive >= 'A' && req.drive <= 'Z' && path_safe(req.path) &&
            no_controls(req.path));
      web::page_request back =
          web::target_parse(web::source_url(req.drive, req.path));
      check(back.page == web::PAGE_SOURCE && back.drive == req.drive &&
            back.path == req.path);
      break;
    }
    case web::PAGE_TREE:
      check(req.drive == 0 || (req.drive >= 'A' && req.drive <= 'Z'));
      check(req.path.empty() || (path_safe(req.path) && no_controls(req.path)));
      break;
    default:
      break;
  }
  check(escaped_ok(web::html_escape(target)));
  return 0;
}
