// web/html.h: the text of the pages: HTML escaping and the frame that every
// page shares (its head, the style sheet, the search box at the top).
#ifndef MOLK_WEB_HTML_H_
#define MOLK_WEB_HTML_H_

#include <string>
#include <string_view>

namespace web {

// `text` with & < > " ' as character references, and every byte sequence
// that is not UTF-8 as U+FFFD, so that a page is valid UTF-8 whatever a
// source file holds.
std::string html_escape(std::string_view text);
void html_append(std::string* out, std::string_view text);

// A whole page: `title` (escaped here) and `body` (HTML already). `query`
// fills the search box at the top, which the search page, with a box of
// its own, leaves out (`header_search` false).
std::string html_page(std::string_view title, std::string_view query,
                      std::string_view body, bool header_search = true);

// The style sheet and the script of the search box.
extern const char* const STYLE_CSS;
extern const char* const SEARCH_JS;

}  // namespace web

#endif  // MOLK_WEB_HTML_H_
