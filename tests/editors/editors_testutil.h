// tests/editors/editors_testutil.h: what the headless editor tests share:
// finding an editor on PATH, and the Emacs forms that print xref results.
#ifndef MOLK_TESTS_EDITORS_EDITORS_TESTUTIL_H_
#define MOLK_TESTS_EDITORS_EDITORS_TESTUTIL_H_

#include <string>

// The path of `program` on PATH; empty when there is none.
std::string find_program(const char* program);

// Emacs forms: `root` (the folder Emacs started in) and (show TITLE XREFS),
// which prints TITLE: and each xref of the list XREFS as FILE:LINE SUMMARY,
// the file relative to `root`.
extern const std::string EMACS_PRINT;

#endif  // MOLK_TESTS_EDITORS_EDITORS_TESTUTIL_H_
