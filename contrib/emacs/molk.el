;;; molk.el --- MOLK lookups as an xref backend  -*- lexical-binding: t -*-

;;; Commentary:

;; M-. (xref-find-definitions) and M-? (xref-find-references) answered by
;; molk, the lookup tool over a MOLK cross-reference database.  molk finds
;; its database as on the command line (MOLKBASE, or QARFS.DBF in the
;; current folder or one above it) and its sources through MOLKDRIVES, or
;; without it through the drive record that molkdb writes beside the
;; database; both variables come from Emacs's environment (M-x setenv).  It
;; is run with -H, so the file names it prints are host names that Emacs can
;; visit; what molk says on standard error is shown as a message.
;;
;;   (add-to-list 'load-path "/path/to/contrib/emacs")
;;   (require 'molk)
;;   (molk-setup)          ; in every buffer, or:
;;   (add-hook 'c-mode-hook #'molk-setup)
;;
;; Also: M-x molk-callers and M-x molk-callees list the functions that call
;; a name and those that it calls.
;;
;; Names are compared in their own case (molk --case: foo and Foo are two
;; items), and every item of the name counts (molk -A).  Several
;; definitions of a name come ranked: the one in the current file first,
;; then those in files of the current file's folder, then the rest, each
;; group in molk's order (a pattern keeps molk's order).  Where Emacs jumps
;; straight to the first (`xref-auto-jump-to-first-definition' t or
;; `show'), that is said as "molk: 1 of 3 definitions of foo".  Completion
;; and `xref-find-apropos' give the names as the sources spell them.  A
;; database without the items' own spellings (of an older molkdb) is
;; compared in capitals, completion offers the names in lower case as
;; before, and molk's note of it is shown once.

;;; Code:

(require 'xref)
(require 'cl-lib)
(require 'subr-x)

(defgroup molk nil
  "Lookups in a MOLK cross-reference database."
  :group 'tools)

(defcustom molk-program "molk"
  "The molk program to run."
  :type 'string)


(defvar molk--no-spellings nil
  "Non-nil when the last run of molk said that the database holds no
spellings of its names, so that they come in capitals.")

(defvar molk--shown nil
  "The notes of molk shown that are shown only once: the one that says the
database holds no spellings comes with every run.")

(defun molk--notes (notes)
  "Show the lines of NOTES, what molk said on standard error, as a message.
Sets `molk--no-spellings'; that note is shown once."
  (setq molk--no-spellings nil)
  (let (shown)
    (dolist (note (split-string notes "\n" t))
      (if (not (string-prefix-p "molk: --case: " note))
          (push note shown)
        (setq molk--no-spellings t)
        (unless (member note molk--shown)
          (push note molk--shown)
          (push note shown))))
    (when shown
      (message "%s" (mapconcat #'identity (nreverse shown) "\n")))))

(defun molk--run (&rest args)
  "Run molk -H --case -A with ARGS; return (STATUS . LINES) of its standard
output.  What molk says on standard error (a drive mapped to no folder, a
drive record that cannot be read, no spellings) is shown as a message."
  (let ((errors (make-temp-file "molk-errors")))
    (unwind-protect
        (with-temp-buffer
          (let ((status (apply #'process-file molk-program nil
                               (list t errors) nil "-H" "--case" "-A" args)))
            (molk--notes (with-temp-buffer
                           (insert-file-contents errors)
                           (buffer-string)))
            (cons status (split-string (buffer-string) "\n" t))))
      (delete-file errors))))

(defun molk--check (name result)
  "Signal an error for a RESULT of molk that is neither a find nor a miss.
NAME is what was looked up."
  (let ((status (car result)))
    (unless (memq status '(100 101 102))
      (error "molk: %s (status %s)" (or (cadr result) name) status))))

(defun molk--location (file line &optional summary)
  "An xref for FILE at LINE, with SUMMARY or FILE:LINE as its text."
  (xref-make (or summary (format "%s:%d" file line))
             (xref-make-file-location (expand-file-name file) line 0)))

(defun molk--report (pattern)
  "The xrefs of the items that PATTERN matches, from molk's report lines
NAME: FILE(LINE); each named as molk prints the name."
  (let ((result (molk--run pattern)))
    (molk--check pattern result)
    (delq nil
          (mapcar (lambda (line)
                    (when (string-match
                           "\\`\\(.*?\\): \\(.*\\)(\\([0-9]+\\))\\'" line)
                      (molk--location (match-string 2 line)
                                      (string-to-number (match-string 3 line))
                                      (match-string 1 line))))
                  (cdr result)))))

(defun molk--rank (xrefs)
  "XREFS ranked: those in the current buffer's file first, then those in
files of its folder, then the rest, each group in molk's order.  Without a
file, molk's order."
  (if (not buffer-file-name)
      xrefs
    (let* ((here (file-truename buffer-file-name))
           (folder (file-name-directory here))
           (groups (list nil nil nil)))
      (dolist (x xrefs)
        (let ((file (file-truename (xref-location-group (xref-item-location x)))))
          (push x (nth (cond ((string= file here) 0)
                             ((string= (file-name-directory file) folder) 1)
                             (t 2))
                       groups))))
      (apply #'nconc (mapcar #'nreverse groups)))))

(defun molk--definitions (name)
  "The xrefs of where NAME is defined, ranked by `molk--rank' unless NAME
is a pattern.  Where Emacs jumps straight to the first, says which of how
many it is."
  (let ((xrefs (molk--report name)))
    (unless (string-match-p "\\*" name)
      (setq xrefs (molk--rank xrefs)))
    (when (and (cdr xrefs)
               (memq (bound-and-true-p xref-auto-jump-to-first-definition)
                     '(t show)))
      (message "molk: 1 of %d definitions of %s" (length xrefs) name))
    xrefs))

(defun molk--line-text (file line cache)
  "The text of LINE in FILE, trimmed; nil when FILE cannot be read.
CACHE is a hash table from file names to their lines."
  (let ((lines (or (gethash file cache)
                   (puthash file
                            (ignore-errors
                              (with-temp-buffer
                                (insert-file-contents file)
                                (vconcat (split-string (buffer-string) "\n"))))
                            cache))))
    (when (and lines (> line 0) (<= line (length lines)))
      (string-trim (aref lines (1- line))))))

(defun molk--tab-list (option name)
  "The xrefs of molk's OPTION list for NAME: tab-separated lines that end
in FILE and LINE.  The item before them (if any) is the summary, else the
text of that line."
  (let ((result (molk--run (concat option name)))
        (cache (make-hash-table :test #'equal)))
    (molk--check name result)
    (delq nil
          (mapcar (lambda (line)
                    (let* ((fields (split-string line "\t"))
                           (n (length fields)))
                      (when (and (>= n 2)
                                 (string-match-p "\\`-?[0-9]+\\'"
                                                 (nth (1- n) fields)))
                        (let ((file (nth (- n 2) fields))
                              (number (string-to-number (nth (1- n) fields))))
                          (molk--location
                           file number
                           (if (> n 2)
                               (mapconcat #'identity (butlast fields 2) "\t")
                             (molk--line-text file number cache)))))))
                  (cdr result)))))

;;;###autoload
(defun molk-xref-backend ()
  "The molk backend for `xref-backend-functions'."
  'molk)

(cl-defmethod xref-backend-identifier-at-point ((_backend (eql molk)))
  (thing-at-point 'symbol t))

(cl-defmethod xref-backend-definitions ((_backend (eql molk)) name)
  (molk--definitions name))

(cl-defmethod xref-backend-references ((_backend (eql molk)) name)
  (molk--tab-list "-R" name))

(cl-defmethod xref-backend-apropos ((_backend (eql molk)) pattern)
  (molk--report (concat "*" pattern)))

(cl-defmethod xref-backend-identifier-completion-table ((_backend (eql molk)))
  (completion-table-dynamic
   (lambda (prefix)
     (let ((names (delete-dups (cdr (molk--run "-a" (concat prefix "*"))))))
       (if molk--no-spellings
           (delete-dups (mapcar #'downcase names))
         names)))))

;;;###autoload
(defun molk-setup ()
  "Make molk answer M-. and M-? in this buffer."
  (add-hook 'xref-backend-functions #'molk-xref-backend nil t))

(defun molk--show (option what name)
  "Show molk's OPTION list for NAME in an xref buffer; WHAT names it."
  (let ((xrefs (molk--tab-list option name)))
    (if xrefs
        (funcall xref-show-xrefs-function (lambda () xrefs) nil)
      (user-error "No %s found for: %s" what name))))

;;;###autoload
(defun molk-callers (name)
  "List the functions that call NAME."
  (interactive (list (read-string "Callers of: " (thing-at-point 'symbol t))))
  (molk--show "-C" "callers" name))

;;;###autoload
(defun molk-callees (name)
  "List what NAME calls."
  (interactive (list (read-string "Callees of: " (thing-at-point 'symbol t))))
  (molk--show "-c" "callees" name))

(provide 'molk)

;;; molk.el ends here
