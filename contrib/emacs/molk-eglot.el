;;; molk-eglot.el --- molk-lsp as eglot's server  -*- lexical-binding: t -*-

;;; Commentary:

;; Puts molk-lsp, the language server over a MOLK cross-reference
;; database, first in `eglot-server-programs' for the modes of the
;; languages that molkdb reads, so that M-x eglot (or `eglot-ensure') in
;; such a buffer answers M-. (xref-find-definitions), M-?
;; (xref-find-references), completion and the rest from the database.  The
;; project of such a buffer is the folder of the database nearest above its
;; file (QAR.SET of a set of parts, or QARFS.DBF), where molk-lsp finds it;
;; as molk does, it passes over a folder that others may write to or that
;; another user owns, and says so.  Without one, the project is the one
;; project.el finds.
;;
;;   (add-to-list 'load-path "/path/to/contrib/emacs")
;;   (require 'molk-eglot)
;;   (add-hook 'c-mode-hook #'eglot-ensure)   ; or M-x eglot
;;
;; molk.el, the xref backend that runs molk itself, stays usable beside it.

;;; Code:

(require 'eglot)
(require 'project)
(require 'seq)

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

;; The set file of a set of parts comes first, as for molk.
(defconst molk-eglot-markers '("QAR.SET" "QARFS.DBF")
  "The files that mark the folder of a database.")

(defvar molk-eglot--told nil
  "The databases passed over and said so, so that each is said once.")

(defun molk-eglot--distrust (dir attrs)
  "Why a database in DIR (of file attributes ATTRS) is not read unasked.
As molk passes over such a folder above the current one: others may
write to it, or another user owns it.  Nil when it may be read."
  (cond ((eq (aref (file-attribute-modes attrs) 8) ?w)
         (format "others may write to %s" dir))
        ((/= (file-attribute-user-id attrs) (user-uid))
         (format "%s belongs to another user" dir))))

(defun molk-eglot-root (dir)
  "The folder of the database nearest above DIR, or nil.
Looks up to the root, or to the last folder on DIR's file system.  A
database in a folder that others may write to or that another user owns
is passed over, with a message."
  (let* ((dir (directory-file-name (expand-file-name dir)))
         (device (file-attribute-device-number (file-attributes dir)))
         found)
    (while (and dir (not found))
      (let ((attrs (file-attributes dir 'integer))
            (marker (seq-find (lambda (m) (file-exists-p (expand-file-name m dir)))
                              molk-eglot-markers)))
        (cond ((or (null attrs)
                   (not (equal (file-attribute-device-number attrs) device)))
               (setq dir nil))
              (marker
               (let ((why (molk-eglot--distrust dir attrs))
                     (file (expand-file-name marker dir)))
                 (cond ((null why) (setq found (file-name-as-directory dir)))
                       ((not (member file molk-eglot--told))
                        (push file molk-eglot--told)
                        (message "molk: not reading %s: %s (name it with \
MOLKBASE or the :database option to read it)" file why))))))
        (when (and dir (not found))
          (let ((parent (directory-file-name (file-name-directory dir))))
            (setq dir (unless (equal parent dir) parent))))))
    found))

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
