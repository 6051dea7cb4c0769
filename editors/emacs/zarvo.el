;;; zarvo.el --- zarvo-dev lsp through eglot  -*- lexical-binding: t -*-
;; A mode for definition files and one for the programs of a language
;; (Pebble's .peb here: add a mode and a line for each of yours), both
;; served by one zarvo-dev lsp. Load it from init.el.
(define-derived-mode zarvo-def-mode prog-mode "Zarvo-Def")
(add-to-list 'auto-mode-alist '("\\.def\\'" . zarvo-def-mode))
(define-derived-mode pebble-mode prog-mode "Pebble")
(add-to-list 'auto-mode-alist '("\\.peb\\'" . pebble-mode))
(with-eval-after-load 'eglot
  (add-to-list 'eglot-server-programs
               '((zarvo-def-mode pebble-mode) . ("zarvo-dev" "lsp"))))
(add-hook 'zarvo-def-mode-hook #'eglot-ensure)
(add-hook 'pebble-mode-hook #'eglot-ensure)
