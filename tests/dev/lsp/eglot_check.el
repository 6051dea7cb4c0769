;;; eglot_check.el --- Emacs with eglot against zarvo-dev lsp  -*- lexical-binding: t -*-
;; SPDX-License-Identifier: MIT
;; Run by check_editor.sh, after editors/emacs/zarvo.el, in a scratch folder
;; holding broken.peb, the Pebble files and peb.def.
(require 'eglot)
(require 'flymake)
(require 'json)
(require 'xref)

(setq eglot-sync-connect t
      eglot-send-changes-idle-time 0
      flymake-no-changes-timeout nil
      xref-show-definitions-function #'xref-show-definitions-buffer)

(defvar failures 0)
(defun check (ok what)
  (if ok
      (princ (format "ok: %s\n" what))
    (setq failures (1+ failures))
    (princ (format "FAILED: %s\n" what))))

(defun json-lines (command)
  "The JSON Lines that the zarvo-dev COMMAND prints, as alists."
  (mapcar (lambda (line) (json-read-from-string line))
          (split-string (shell-command-to-string command) "\n" t)))

(defun wait-until (test)
  "Waits up to 10 seconds for TEST to hold."
  (let ((tries 0))
    (while (and (not (funcall test)) (< tries 500))
      (when (bound-and-true-p flymake-mode)
        (flymake-start))
      (accept-process-output nil 0.02)
      (setq tries (1+ tries)))
    (funcall test)))

(defun diagnostic-on (line wanted)
  "Whether flymake shows a diagnostic on LINE (from 1) for which WANTED holds."
  (seq-some (lambda (d)
              (and (= line (line-number-at-pos (flymake-diagnostic-beg d)))
                   (funcall wanted (flymake-diagnostic-text d))))
            (flymake-diagnostics)))

(defun open-managed (name)
  (find-file name)
  ;; eglot-ensure starts the server after the next command, and batch Emacs
  ;; runs none: start it as that command would, from the setup's modes.
  (check (memq major-mode '(zarvo-def-mode zarvo-source-mode))
         (format "the setup gives %s the mode %s" name major-mode))
  (unless (eglot-current-server)
    (apply #'eglot (eglot--guess-contact)))
  (eglot--managed-mode 1))

(defvar published (make-hash-table :test #'equal)
  "Each file's diagnostics as the server last published them, so that a
check for none knows the server has answered.")
(advice-add 'eglot-handle-notification :after
            (lambda (_server method &rest params)
              (when (eq method 'textDocument/publishDiagnostics)
                (puthash (eglot--uri-to-path (plist-get params :uri))
                         (plist-get params :diagnostics) published))))

(defun finish ()
  (ignore-errors (eglot-shutdown (eglot-current-server)))
  (kill-emacs (if (> failures 0) 1 0)))

(defun check-assembly (nasm)
  "quote.bytes compiles, and NASM stops at its line 2: with the setup as
shipped the diagnostic NASM's own run gives, with `zarvo-nasm' nil none."
  (let* ((assembled (shell-command-to-string
                     (concat "zarvo-dev build quote.bytes quote.asm && "
                             "nasm -f bin -w+all -o quote.com quote.asm 2>&1")))
         (expected (and (string-match "quote\\.bytes:2: error: \\([^\n]+\\)" assembled)
                        (match-string 1 assembled))))
    (ignore-errors (delete-file "quote.asm"))
    (ignore-errors (delete-file "quote.com"))
    (check expected "NASM stops at quote.bytes:2")
    (open-managed "quote.bytes")
    (check (wait-until (lambda () (gethash (expand-file-name "quote.bytes") published)))
           "diagnostics published for quote.bytes")
    (if nasm
        (check (wait-until
                (lambda () (diagnostic-on 2 (lambda (text) (equal text (concat "nasm: " expected))))))
               (format "by default, NASM's error at line 2: %s" expected))
      (check (and (seq-empty-p (gethash (expand-file-name "quote.bytes") published))
                  (progn (flymake-start) (accept-process-output nil 0.1)
                         (null (flymake-diagnostics))))
             "with zarvo-nasm nil, no diagnostic"))))

(unless zarvo-nasm
  (check-assembly nil)
  (finish))
(if (executable-find "nasm")
    (check-assembly t)
  (princ "skipped: nasm not found, so NASM's error on quote.bytes\n"))

;; The program's mistake: the diagnostic at the trace's line, with the catalog's text.
(let* ((traced (json-lines "zarvo-dev trace --json broken.peb"))
       (error-event (car (last traced)))
       (error-line (alist-get 'line error-event))
       (message (alist-get 'message error-event)))
  (open-managed "broken.peb")
  (check (wait-until (lambda () (diagnostic-on error-line
                                               (lambda (text) (string-search message text)))))
         (format "diagnostic at line %d: %s" error-line message))

  ;; Hover on "i := 1" shows the rule the trace names.
  (goto-char (point-min))
  (re-search-forward "^i := 1$")
  (beginning-of-line)
  (let* ((line (line-number-at-pos))
         (statement (seq-find (lambda (e) (and (equal (alist-get 'event e) "statement")
                                               (equal (alist-get 'source e) "broken.peb")
                                               (= (alist-get 'line e) line)
                                               (= (alist-get 'depth e) 0)))
                              traced))
         (rule-line (alist-get 'rule_line statement))
         (rule (format "rule peb.def:%d '%s'" rule-line (alist-get 'pattern statement)))
         (hover (jsonrpc-request (eglot-current-server) :textDocument/hover
                                 (eglot--TextDocumentPositionParams)))
         (shown (plist-get (plist-get hover :contents) :value)))
    (check (and shown (string-search rule shown)) (format "hover shows %s" rule))

    ;; Completion at the start of a line offers the language's statements
    ;; as snippets, write among them.
    (let* ((offered (jsonrpc-request (eglot-current-server) :textDocument/completion
                                     (eglot--TextDocumentPositionParams)))
           (write (seq-find (lambda (item) (equal (plist-get item :label) "write text"))
                            (plist-get offered :items))))
      (check (and write
                  (equal (plist-get (plist-get write :textEdit) :newText) "write ${1:text}")
                  (eql (plist-get write :insertTextFormat) 2))
             "completion offers the snippet write ${1:text}"))

    ;; Go to definition lands on the rule's line in peb.def.
    (call-interactively #'xref-find-definitions)
    (check (wait-until (lambda () (equal (file-name-nondirectory (or buffer-file-name "")) "peb.def")))
           "definition opens peb.def")
    (check (= (line-number-at-pos) rule-line) (format "definition lands on line %d" rule-line))))

;; A generated statement no rule takes: the language's own reason is in the
;; message itself, not only in the related information.
(let* ((refusal (car (last (json-lines "zarvo-dev trace --json reason.peb"))))
       (notes (alist-get 'notes refusal))
       (reason (concat (alist-get 'message refusal) "\n"
                       (if (> (length notes) 0) (aref notes (1- (length notes))) ""))))
  (check (and (eql (alist-get 'number refusal) 5) (> (length notes) 0))
         "the trace of reason.peb has notes")
  (open-managed "reason.peb")
  (check (wait-until (lambda () (diagnostic-on (alist-get 'line refusal)
                                               (lambda (text) (string-search reason text)))))
         (format "diagnostic at line %d: %s" (alist-get 'line refusal) reason)))

;; A lint mistake planted in peb.def: the diagnostic lint gives the same text.
(open-managed "peb.def")
(goto-char (point-min))
(re-search-forward "^  !d %1 %2$")
(replace-match "  !q %1 %2")
(write-region (point-min) (point-max) "mistaken.def")
;; Batch Emacs is never idle, so the change is sent at once.
(eglot--signal-textDocument/didChange)
(let* ((finding (car (json-lines "zarvo-dev lint --json mistaken.def")))
       (line (alist-get 'line finding))
       (text (alist-get 'text finding)))
  (check (wait-until (lambda () (diagnostic-on line (lambda (shown) (string-search text shown)))))
         (format "lint diagnostic at line %d: %s" line (alist-get 'class finding))))

(finish)
