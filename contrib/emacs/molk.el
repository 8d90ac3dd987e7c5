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


(defun molk--run (&rest args)
  "Run molk -H with ARGS; return (STATUS . LINES) of its standard output.
What molk says on standard error (a drive mapped to no folder, a drive
record that cannot be read) is shown as a message."
  (let ((errors (make-temp-file "molk-errors")))
    (unwind-protect
        (with-temp-buffer
          (let ((status (apply #'process-file molk-program nil
                               (list t errors) nil "-H" args))
                (notes (with-temp-buffer
                         (insert-file-contents errors)
                         (buffer-string))))
            (when (string-match-p "[^\n]" notes)
              (message "%s" (replace-regexp-in-string "\n\\'" "" notes)))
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

(defun molk--definitions (name)
  "The xrefs of where NAME is defined, from molk's batch lines FILE:LINE: ."
  (let ((result (molk--run "-b%s:%d: " name)))
    (molk--check name result)
    (delq nil
          (mapcar (lambda (line)
                    (when (string-match "\\`\\(.*\\):\\(-?[0-9]+\\): \\'" line)
                      (molk--location (match-string 1 line)
                                      (string-to-number (match-string 2 line))
                                      name)))
                  (cdr result)))))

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
  (molk--definitions (concat "*" pattern)))

(cl-defmethod xref-backend-identifier-completion-table ((_backend (eql molk)))
  (completion-table-dynamic
   (lambda (prefix)
     (mapcar #'downcase (cdr (molk--run "-a" (concat prefix "*")))))))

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
