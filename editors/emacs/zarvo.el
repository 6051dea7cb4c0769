;;; zarvo.el --- zarvo-dev lsp through eglot  -*- lexical-binding: t -*-
;; SPDX-License-Identifier: MIT
;; A mode for definition files, and one for every program whose extension
;; has a definition in its folder (prog.peb beside peb.def), both served by
;; one zarvo-dev lsp. Load it from init.el.
(defgroup zarvo nil "Zarvo's definition files and programs." :group 'languages)
(defcustom zarvo-initialization-options nil
  "The initializationOptions eglot gives zarvo-dev lsp when it starts, a plist:
:nasm t assembles each source that compiles and shows NASM's messages,
:debounce and :compileTimeout are milliseconds.  nil sends none."
  :type 'plist)

(define-derived-mode zarvo-def-mode prog-mode "Zarvo-Def")
(define-derived-mode zarvo-source-mode prog-mode "Zarvo-Source")
(add-to-list 'auto-mode-alist '("\\.def\\'" . zarvo-def-mode))

(defun zarvo-source-p ()
  "Whether the buffer's file has a definition for its extension beside it."
  (let ((extension (and buffer-file-name (file-name-extension buffer-file-name))))
    (and extension (not (string= extension "def")) (not (string= extension ""))
         (file-exists-p (expand-file-name (concat extension ".def")
                                          (file-name-directory buffer-file-name))))))
(add-to-list 'magic-mode-alist '(zarvo-source-p . zarvo-source-mode))

(defun zarvo--initialization-options (_server)
  "What eglot sends as initializationOptions when the server starts."
  (or zarvo-initialization-options (make-hash-table)))

(with-eval-after-load 'eglot
  (add-to-list 'eglot-server-programs
               '((zarvo-def-mode zarvo-source-mode)
                 . ("zarvo-dev" "lsp" :initializationOptions zarvo--initialization-options))))
(add-hook 'zarvo-def-mode-hook #'eglot-ensure)
(add-hook 'zarvo-source-mode-hook #'eglot-ensure)
