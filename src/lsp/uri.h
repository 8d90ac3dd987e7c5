// lsp/uri.h: document URIs (file:///path, percent-encoded) and the host
// paths they name.
#ifndef MOLK_LSP_URI_H_
#define MOLK_LSP_URI_H_

#include <string>
#include <string_view>

// The absolute path of a "file:" URI ("file:///a/b%20c", "file://localhost/a"),
// percent-decoded. False, `path` untouched, for any other scheme, another
// host, a query or fragment, a bad or NUL escape, or a relative path.
bool uri_to_path(std::string_view uri, std::string* path);

// The "file://" URI of an absolute path: every byte but the letters, the
// digits, "-._~/" percent-encoded.
std::string path_to_uri(std::string_view path);

#endif  // MOLK_LSP_URI_H_
