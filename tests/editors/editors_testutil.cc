// tests/editors/editors_testutil.cc: finding an editor on PATH, and the
// Emacs forms that print xref results.
#include "editors_testutil.h"

#include "e2e_support.h"

std::string find_program(const char* program) {
  run_result r =
      run_program({"/bin/sh", "-c", std::string("command -v ") + program}, {});
  return r.status == 0 ? r.out.substr(0, r.out.find('\n')) : "";
}

const std::string EMACS_PRINT = R"(
(defvar root default-directory)
(defun show (title xrefs)
  (princ (format "%s:\n" title))
  (dolist (x xrefs)
    (let ((loc (xref-item-location x)))
      (princ (format "%s:%d %s\n"
                     (file-relative-name (xref-location-group loc) root)
                     (xref-location-line loc)
                     (xref-item-summary x))))))
)";
