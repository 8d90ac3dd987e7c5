// lsp/uri.cc: file URIs to host paths and back.
#include "lsp/uri.h"

#include "platform/ascii_case.h"
#include "serve/percent.h"

bool uri_to_path(std::string_view uri, std::string* path) {
  if (uri.size() < 7 ||
      !ascii_same_ignoring_case(uri.substr(0, 7), "file://")) {
    return false;
  }
  uri.remove_prefix(7);
  std::size_t slash = uri.find('/');
  if (slash == std::string_view::npos) {
    return false;
  }
  std::string_view host = uri.substr(0, slash);
  if (!host.empty() && !ascii_same_ignoring_case(host, "localhost")) {
    return false;
  }
  std::string_view rest = uri.substr(slash);
  if (rest.find_first_of("?#") != std::string_view::npos) {
    return false;
  }
  // A NUL would end the path where the system reads it.
  std::string out;
  if (!percent_decode(rest, false, &out) ||
      out.find('\0') != std::string::npos) {
    return false;
  }
  *path = out;
  return true;
}

std::string path_to_uri(std::string_view path) {
  return "file://" + percent_encode(path, true);
}
