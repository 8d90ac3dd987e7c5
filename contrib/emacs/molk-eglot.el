;;; molk-eglot.el --- molk-lsp as eglot's server  -*- lexical-binding: t -*-

;;; Commentary:

;; Puts molk-lsp, the language server over a MOLK cross-reference
;; database, first in `eglot-server-programs' for the modes of the
;; languages that molkdb reads, so that M-x eglot (or `eglot-ensure') in
;; such a buffer answers M-. (xref-find-definitions), M-?
;; (xref-find-references), completion and the rest from the database.  The
;; project of such a buffer is the folder of the database nearest above its
;; file (QARFS.DBF, or QAR.SET for a set of parts), where molk-lsp finds it;
;; without one, the project is the one project.el finds.
;;
;;   (add-to-list 'load-path "/path/to/contrib/emacs")
;;   (require 'molk-eglot)
;;   (add-hook 'c-mode-hook #'eglot-ensure)   ; or M-x eglot
;;
;; molk.el, the xref backend that runs molk itself, stays usable beside it.

;;; Code:

(require 'eglot)
(require 'project)

(defgroup molk-eglot nil
  "The MOLK language server in eglot."
  :group 'eglot)

(defcustom molk-eglot-program "molk-lsp"
  "The molk-lsp program: a name on PATH or a path."
  :type 'string)

(defcustom molk-eglot-options nil
  "molk-lsp's initializationOptions, a plist.
:database (a base, as MOLKBASE), :drives (as MOLKDRIVES), :build
\(t: build a missing database on the first request), :molk and :molkdb
\(the programs' paths), as in (:build t :drives \"C=/srv/src\")."
  :type 'plist)

(defconst molk-eglot-modes
  '(c-mode c++-mode csharp-mode java-mode js-mode go-mode rust-mode
    python-mode ruby-mode perl-mode cperl-mode sh-mode makefile-mode
    lua-mode sql-mode
    c-ts-mode c++-ts-mode csharp-ts-mode java-ts-mode js-ts-mode
    go-ts-mode rust-ts-mode python-ts-mode ruby-ts-mode bash-ts-mode
    lua-ts-mode)
  "The major modes of the languages that molkdb reads.")

(defconst molk-eglot-markers '("QARFS.DBF" "QAR.SET")
  "The files that mark the folder of a database.")

(defun molk-eglot-root (dir)
  "The folder of the database nearest above DIR, or nil."
  (let ((root (locate-dominating-file
               dir (lambda (d)
                     (seq-some (lambda (m) (file-exists-p (expand-file-name m d)))
                               molk-eglot-markers)))))
    (and root (file-name-as-directory (expand-file-name root)))))

(defun molk-eglot--project (dir)
  "For eglot in a buffer of `molk-eglot-modes': the database's folder.
A transient project at the folder of the database above DIR."
  (when (and (bound-and-true-p eglot-lsp-context)
             (apply #'derived-mode-p molk-eglot-modes))
    (let ((root (molk-eglot-root dir)))
      (and root (cons 'transient root)))))

(defun molk-eglot--contact (&optional _interactive)
  "How eglot starts molk-lsp: the program and its options."
  (list molk-eglot-program :initializationOptions molk-eglot-options))

(add-hook 'project-find-functions #'molk-eglot--project)
(add-to-list 'eglot-server-programs
             (cons molk-eglot-modes #'molk-eglot--contact))

(provide 'molk-eglot)

;;; molk-eglot.el ends here
