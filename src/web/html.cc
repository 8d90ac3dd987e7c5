// web/html.cc: escaping, the page frame, the style sheet and the script.
// The script only makes the search box answer as one types: every page
// works without it, and it fetches nothing but this server's /search.
#include "web/html.h"

namespace web {

namespace {

// The length of the UTF-8 sequence at `s` (at most `n` bytes), 0 when
// none begins there.
size_t utf8_length(const unsigned char* s, size_t n) {
  // Reads s[0] before looking at `n`, so a caller must pass at least one byte; the loop in
  // html_append does, as it calls this only while i < n.
  unsigned char c = s[0];
  // The lead byte alone sets the length. 0x80 to 0xbf can only continue a sequence, 0xc0 and 0xc1
  // could only begin overlong forms of ASCII, and 0xf5 upwards would pass U+10FFFF, so all of
  // these give 0.
  size_t len = c < 0x80                 ? 1
               : c >= 0xc2 && c <= 0xdf ? 2
               : c >= 0xe0 && c <= 0xef ? 3
               : c >= 0xf0 && c <= 0xf4 ? 4
                                        : 0;
  // Must come before the loop, which reads s[1] to s[len - 1]: "\xe2\x82" at the end of a text
  // asks for 3 bytes with n = 2 and gives 0.
  if (len == 0 || len > n)
    return 0;
  for (size_t i = 1; i < len; ++i)
    if ((s[i] & 0xc0) != 0x80)
      return 0;
  // The four checks from here look at the second byte only, because it holds the highest bits
  // after the lead byte. 0xe0 0x9f 0xbf would be U+07FF, which fits in two bytes; 0xe0 0xa0 0x80
  // is U+0800, the first that needs three.
  if (len == 3 && c == 0xe0 && s[1] < 0xa0)
    return 0;  // overlong
  if (len == 3 && c == 0xed && s[1] >= 0xa0)
    return 0;  // surrogate
  if (len == 4 && c == 0xf0 && s[1] < 0x90)
    return 0;  // overlong
  if (len == 4 && c == 0xf4 && s[1] >= 0x90)
    return 0;  // past U+10FFFF
  return len;
}

}  // namespace

// Adds to what `out` already holds, so html_page can build a page in one string. `i` stands at the
// start of a sequence or at a stray byte on each turn, and each branch moves it on by at least
// one.
void html_append(std::string* out, std::string_view text) {
  // Unsigned, since where char is signed a byte such as 0xe9 would be negative and pass the c <
  // 0x80 test as ASCII.
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text.data());
  size_t n = text.size();
  for (size_t i = 0; i < n;) {
    char c = text[i];
    // Each case ends in `continue`, which goes on with the for loop and skips the UTF-8 step
    // below.
    switch (c) {
      case '&':
        *out += "&amp;";
        ++i;
        continue;
      case '<':
        *out += "&lt;";
        ++i;
        continue;
      case '>':
        *out += "&gt;";
        ++i;
        continue;
      case '"':
        *out += "&quot;";
        ++i;
        continue;
      case '\'':
        *out += "&#39;";
        ++i;
        continue;
      // A zero byte is valid UTF-8 of length 1, so utf8_length would let it through; it needs its
      // own case to become U+FFFD.
      case '\0':
        *out += "\xEF\xBF\xBD";
        ++i;
        continue;
      default:
        break;
    }
    size_t len = utf8_length(s + i, n - i);
    // Skips one byte, not the length the lead byte announced, so that what follows is looked at
    // afresh: "\xe2<" becomes U+FFFD and then "&lt;", and the markup character is not swallowed.
    if (len == 0) {
      *out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out->append(text.data() + i, len);
      i += len;
    }
  }
}

std::string html_escape(std::string_view text) {
  std::string out;
  html_append(&out, text);
  return out;
}

// `body` goes in as it stands, so the caller must have escaped any text in it.
std::string html_page(std::string_view title, std::string_view query,
                      std::string_view body, bool header_search) {
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width\">\n<title>";
  html_append(&out, title);
  out +=
      " - molk</title>\n<link rel=\"stylesheet\" href=\"/style.css\">\n"
      "<script src=\"/search.js\" defer></script>\n</head><body>\n"
      "<header><a class=\"home\" href=\"/\">molk</a>\n";
  if (header_search) {
    out +=
        "<form action=\"/search\" method=\"get\" role=\"search\">"
        "<input type=\"search\" name=\"q\" autocomplete=\"off\" "
        "placeholder=\"item name\" value=\"";
    html_append(&out, query);
    out += "\"> <button type=\"submit\">Find</button></form>\n";
  } else {
    // Takes the place of the form: the style sheet lets both grow, which keeps the "files" link at
    // the right end of the header.
    out += "<span class=\"space\"></span>\n";
  }
  out += "<a href=\"/tree/\">files</a></header>\n<main>\n";
  out += body;
  out += "</main>\n</body></html>\n";
  return out;
}

const char* const STYLE_CSS =
    R"(body { font-family: sans-serif; margin: 0; color: #222; }
header { background: #eee; padding: .4em 1em; display: flex; gap: 1em; align-items: center; }
header form, header .space { flex: 1; }
header input[type=search] { width: 60%; font-size: 1em; }
a.home { font-weight: bold; text-decoration: none; color: #222; }
main { padding: 0 1em 2em; }
code, pre { font-family: monospace; }
.kind { color: #666; font-size: .9em; }
.warning { background: #fdd; border: 1px solid #c66; padding: .3em .6em; }
.pager a, .pager span { margin-right: .6em; }
ul.hits { list-style: none; padding-left: 0; }
ul.hits li { margin: .1em 0; white-space: pre; overflow-x: auto; }
ul.hits a.line { display: inline-block; min-width: 4em; text-align: right; margin-right: 1em; }
pre.source { line-height: 1.3; }
pre.source span.l:target, pre.source span.l:target a.n { background: #ffc; }
pre.source a.n { display: inline-block; width: 5em; text-align: right; margin-right: 1em; color: #999; text-decoration: none; }
pre.source a.i { color: inherit; text-decoration: none; border-bottom: 1px dotted #99c; }
pre.source a.i:hover { background: #def; }
fieldset { border: 0; padding: 0; margin: .5em 0; }
)";

// html_page links this script from every page, but it stops at once unless the body has the ids
// "searchform" and "results"; the header's form has neither. `asked` numbers the requests, so a
// slow answer to an earlier text is dropped when a later one has been sent. Typing restarts a 150
// ms timer, and the address is set without "frag=1", so a reload gets the whole page.
const char* const SEARCH_JS =
    R"(// Results as one types: asks this server's /search for the results alone
// and puts them under the box; the address follows, so a result can be
// shared and the back button returns to it.
(function () {
  var form = document.getElementById('searchform');
  var results = document.getElementById('results');
  if (!form || !results) return;
  var box = form.querySelector('input[name=q]');
  var timer = null, asked = 0;
  function ask() {
    var params = new URLSearchParams(new FormData(form));
    var url = '/search?' + params.toString();
    var mine = ++asked;
    fetch(url + '&frag=1').then(function (r) {
      if (r.status === 400) return '<p>No item can have this name.</p>';
      return r.text();
    }).then(function (html) {
      if (mine !== asked) return;
      results.innerHTML = html;
      history.replaceState(null, '', url);
    });
  }
  function soon() { clearTimeout(timer); timer = setTimeout(ask, 150); }
  form.addEventListener('input', soon);
  form.addEventListener('change', soon);
  box.focus();
})();
)";

}  // namespace web
