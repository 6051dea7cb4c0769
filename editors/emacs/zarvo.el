;;; zarvo.el --- zarvo-dev lsp through eglot  -*- lexical-binding: t -*-
;; SPDX-License-Identifier: MIT
;; A mode for definition files, and one for every program whose extension
;; has a definition in its folder (prog.peb beside peb.def), both served by
;; one zarvo-dev lsp. Load it from init.el.
(defgroup zarvo nil "Zarvo's definition files and programs." :group 'languages)
(defcustom zarvo-nasm t
  "Whether zarvo-dev lsp assembles each program that compiles with NASM and
shows NASM's messages."
  :type 'boolean)
(defcustom zarvo-initialization-options nil
  "More initializationOptions eglot gives zarvo-dev lsp when it starts, a
plist: :debounce and :compileTimeout are milliseconds; a :nasm here goes
before `zarvo-nasm'."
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
  (let ((options (copy-sequence zarvo-initialization-options)))
    (if (plist-member options :nasm)
        options
      (plist-put options :nasm (if zarvo-nasm t :json-false)))))

(with-eval-after-load 'eglot
  (add-to-list 'eglot-server-programs
               '((zarvo-def-mode zarvo-source-mode)
                 . ("zarvo-dev" "lsp" :initializationOptions zarvo--initialization-options))))
(add-hook 'zarvo-def-mode-hook #'eglot-ensure)
(add-hook 'zarvo-source-mode-hook #'eglot-ensure)
