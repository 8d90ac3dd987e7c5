// web/url.h: the pages of molk-web by their URLs, and the reading of a
// request's target (its path and query, as the client sent them) into the
// page it asks for. Every URL that a page links to is one that
// target_parse reads back to the same page:
//
//   /                         the search box
//   /search?q=NAME&m=MODE&case=1&page=N   names found (MODE: exact, prefix,
//                             substring; case: in the names' own case)
//   /item/NAME?page=N         an item: definitions, references, calls
//   /source/D/PATH            a source file under the folder of drive D
//   /tree/  /tree/D/PATH/     the folders and files of the database
//   /style.css  /search.js    the page's look and its one script
//
// Percent escapes are decoded once; "+" in the query is a blank.
#ifndef MOLK_WEB_URL_H_
#define MOLK_WEB_URL_H_

#include <string>
#include <string_view>

namespace web {

enum page_kind {
  PAGE_NOT_FOUND,  // no such page: 404
  PAGE_BAD,        // a target no page reads: 400
  PAGE_HOME,
  PAGE_SEARCH,
  PAGE_ITEM,
  PAGE_SOURCE,
  PAGE_TREE,
  PAGE_STYLE,
  PAGE_SCRIPT,
};

enum search_mode { SEARCH_EXACT, SEARCH_PREFIX, SEARCH_SUBSTRING };

// The longest name, search text and path below a drive that a page takes
// (molk refuses values past 299 characters).
constexpr size_t URL_NAME_MAX = 255;
constexpr size_t URL_PATH_MAX = 4096;
// The highest page number of a paged list.
constexpr int URL_PAGE_MAX = 100000;

struct page_request {
  page_kind page = PAGE_NOT_FOUND;
  std::string name;  // PAGE_ITEM: the item; PAGE_SEARCH: the text searched
  char drive = 0;    // PAGE_SOURCE, PAGE_TREE: 'A'..'Z'; 0: the tree's top
  std::string path;  // below the drive's folder, components joined by '/'
  search_mode mode = SEARCH_PREFIX;
  bool own_case = false;
  bool fragment = false;  // PAGE_SEARCH: the results alone, for the script
  int page_number = 1;    // of a paged list, from 1
};

// The page that `target` asks for. PAGE_BAD for a malformed escape, a
// byte below 0x20 or 0x7f anywhere, an item name or search text that no
// molk pattern can carry (it begins with '-' or holds '*'), a path with an
// empty, "." or ".." component or a backslash, a value past its limit, or
// a page number or mode that cannot be read. PAGE_NOT_FOUND for a path
// that names no page.
page_request target_parse(std::string_view target);

// `text` as one component of a URL path or query: every byte but letters,
// digits and "-._~" percent-escaped (and "/" kept when `keep_slash`).
std::string url_escape(std::string_view text, bool keep_slash = false);

// The URLs of the pages, escaped.
std::string item_url(std::string_view name);
std::string source_url(char drive, std::string_view path);
std::string tree_url(char drive, std::string_view path);

}  // namespace web

#endif  // MOLK_WEB_URL_H_
