// serve/percent.h: the %XX escapes of URLs and URIs, which the web view's
// addresses and the language server's file URIs share.
#pragma once

#include <string>
#include <string_view>

// Decodes `text` into `out` ("+" as a blank with `plus_is_blank`): false
// for a "%" without two hex digits after it. What the decoded bytes may be
// is the caller's rule.
bool percent_decode(std::string_view text, bool plus_is_blank,
                    std::string* out);

// `text` with every byte but the unreserved ones (letters, digits, "-",
// ".", "_", "~", and "/" with `keep_slash`) written as %XX.
std::string percent_encode(std::string_view text, bool keep_slash);
