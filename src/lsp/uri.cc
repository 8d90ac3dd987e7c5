// lsp/uri.cc: file URIs to host paths and back.
#include "lsp/uri.h"

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

bool plain_byte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
         c == '~' || c == '/';
}

bool has_prefix_ignoring_case(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) {
    return false;
  }
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
    if (c != prefix[i]) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool uri_to_path(std::string_view uri, std::string* path) {
  if (!has_prefix_ignoring_case(uri, "file://")) {
    return false;
  }
  uri.remove_prefix(7);
  std::size_t slash = uri.find('/');
  if (slash == std::string_view::npos) {
    return false;
  }
  std::string_view host = uri.substr(0, slash);
  if (!host.empty() &&
      (host.size() != 9 || !has_prefix_ignoring_case(host, "localhost"))) {
    return false;
  }
  std::string_view rest = uri.substr(slash);
  if (rest.find_first_of("?#") != std::string_view::npos) {
    return false;
  }
  std::string out;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] != '%') {
      out += rest[i];
      continue;
    }
    if (i + 2 >= rest.size()) {
      return false;
    }
    int hi = hex_value(rest[i + 1]);
    int lo = hex_value(rest[i + 2]);
    if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) {
      return false;
    }
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  *path = out;
  return true;
}

std::string path_to_uri(std::string_view path) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out = "file://";
  for (char c : path) {
    auto b = static_cast<unsigned char>(c);
    if (plain_byte(b)) {
      out += c;
    } else {
      out += '%';
      out += digits[b >> 4];
      out += digits[b & 15];
    }
  }
  return out;
}
