// platform/ascii_case.h: the two letter-case rules of the ASCII letters that
// molk and molkdb share: a..z upper-cased to A..Z and every other byte kept
// (whatever the locale, unlike the C library's toupper), and two texts
// compared without regard to that case. No system is asked anything; the
// rules sit here, in the lowest layer, so that every layer can use them.
#ifndef MOLK_PLATFORM_ASCII_CASE_H_
#define MOLK_PLATFORM_ASCII_CASE_H_

#include <string>
#include <string_view>

// `c` in capitals when it is a..z, else `c` itself.
constexpr char ascii_upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The same for a key code or any other int: a..z become A..Z.
constexpr int ascii_upper(int c) {
  return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}

// Upper-cases the NUL-terminated `text` in place.
inline void ascii_upper_in_place(char* text) {
  for (char* p = text; *p != '\0'; ++p) {
    *p = ascii_upper(*p);
  }
}

// `text` with its a..z in capitals.
inline std::string ascii_upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    c = ascii_upper(c);
  }
  return upper;
}

// True when `a` and `b` have the same length and differ at most in the
// case of a..z.
constexpr bool ascii_same_ignoring_case(std::string_view a,
                                        std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (size_t i = 0; i < a.size(); ++i) {
    if (ascii_upper(a[i]) != ascii_upper(b[i])) {
      return false;
    }
  }
  return true;
}

#endif  // MOLK_PLATFORM_ASCII_CASE_H_
