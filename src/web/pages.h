// web/pages.h: each page of molk-web made from the request that
// target_parse read (web/url.h) and the database's generation.
#ifndef MOLK_WEB_PAGES_H_
#define MOLK_WEB_PAGES_H_

#include <memory>
#include <string>

#include "web/database.h"
#include "web/url.h"

namespace web {

// Lines of a paged list on one page, and names of the search on one page.
constexpr size_t LIST_PAGE = 200;
constexpr size_t SEARCH_PAGE = 100;

struct page_answer {
  int status = 200;
  const char* type = "text/html; charset=utf-8";
  std::shared_ptr<const std::string> body;
};

// The answer to `req`: 400 for PAGE_BAD, 404 for a page, item or file
// that is not there, 503 when the database cannot be read now.
page_answer page_serve(const web_config& config, const page_request& req);

}  // namespace web

#endif  // MOLK_WEB_PAGES_H_
