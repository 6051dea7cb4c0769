#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Zarvo's Vim support in a real Vim, headless: which .def files get the file
# type zarvo (Pebble's definition does, and definitions told by their body
# lines alone; module-definition files and other .def files keep theirs),
# and which syntax group marks the parts of a definition.
#
#   check_vim.sh VIMFILES_DIR PEB_DEF
source "$(dirname "$0")/../common.sh"

if [[ $# -ne 2 ]]; then
  echo "usage: $0 VIMFILES_DIR PEB_DEF" >&2
  exit 1
fi
vimfiles=$(realpath "$1")
peb_def=$(realpath "$2")
command -v vim >/dev/null || skip "vim not found (apt-get install vim): skipped"
make_scratch check_vim
cd "$scratch"

printf 'LIBRARY foo\r\nEXPORTS\r\n  bar @1\r\n' >module.def
# Zarvo-like lines in a .def that has no section end, and a section end in a
# .def without any capture: neither is taken for a definition.
printf 'EXPORTS\n  f (%%x)\n' >captures_only.def
printf 'LIBRARY foo\n/.\nEXPORTS\n' >section_end_only.def
# Definitions without a capture, told by their body lines: indented, as the
# directives of a "!" rule are, and at the start of the line.
printf 'org 100h\r\n/.\r\n!exit\r\n + mov ax, 4C00h\r\n !i lib.abc\r\n!\r\n/.\r\n' >indented_body.def
printf '/.\n!ok\n+ ret\n!\n/.\n' >plain_body.def
printf '/.\n@msg\n_ db 1\n@\n' >typed_body.def
printf '/.\n!a\n &u\n!\n' >control_body.def
printf '/.\r\n!ok\r\n!\r\n/.\r\n' >empty_rule.def
# Module-definition files whose exports look like body lines keep their type.
printf 'LIBRARY foo\r\n/.\r\nEXPORTS\r\n _bar@4\r\n +baz\r\n' >module_body_like.def
printf '; exports only\n\nEXPORTS\n/.\n  &x\n_y\n' >exports_first.def
# Body-like lines before the only section end say nothing.
printf ' + a\n_b\n/.\nfoo\n' >body_before_end.def
cp "$peb_def" peb.txt
# Every part the syntax marks, by line: the header, a pattern with a capture
# left open, a "/." that is a body line, %-forms, a "@" rule whose directive
# starts the line, body lines of no class, a tab marker, what follows the
# rules section.
printf '%s\n' 'org 100h' '/.' '# about' '!a (%x' '/.' '+ 100%d %% %0d %2d' '!' \
  '@d (%s) (%v)' '!a %1 word' 'foo' '  # note' '  &gj' '  !A x' '@' \
  $'\t(%x)' '_ %1' $'\t' '/.' '!x (%y)' >edge.def

# filetype FILE: the file type Vim gives FILE; synstack FILE LINE COL: the
# innermost syntax group at that place.
cat >probe.vim <<'VIM'
let s:out = []
for s:name in split($FILES)
  execute 'edit ' . fnameescape(s:name)
  call add(s:out, s:name . ' ' . &filetype)
endfor
edit edge.def
for s:place in split($PLACES)
  let [s:line, s:col] = split(s:place, ':')
  call add(s:out, s:place . ' ' . synIDattr(synID(s:line, s:col, 1), 'name'))
endfor
call writefile(s:out, 'probe.out')
qall!
VIM

places=(
  1:1:zarvoHeader 2:1:zarvoSectionEnd 3:1:zarvoComment
  4:1:zarvoMarker 4:2:zarvoPattern 4:4:zarvoCapture 4:6:zarvoCapture
  5:1:zarvoBodyNothing
  6:1:zarvoEmitClass 6:2:zarvoEmit 6:6:zarvoPercentOdd 6:9:zarvoPercent
  6:12:zarvoPercent 6:14:zarvoEmit 6:16:zarvoPercent 6:17:zarvoPercent
  7:1:zarvoMarker
  8:1:zarvoMarker 8:4:zarvoWordCapture 8:9:zarvoCapture
  9:1:zarvoDirectiveLetter 9:2:zarvoDirectiveLetter 9:4:zarvoPercent
  10:1:zarvoBodyNothing 11:3:zarvoComment 12:3:zarvoControlLetter 12:4:zarvoControlLetter
  13:3:zarvoDirective
  14:1:zarvoMarker 15:1:zarvoMarker 15:2:zarvoCapture
  16:1:zarvoTypedClass 16:3:zarvoPercent 17:1:zarvoMarker
  18:1:zarvoSectionEnd 19:1:zarvoUnread 19:4:zarvoUnread
)
expected=(
  'peb.def zarvo' 'edge.def zarvo' 'module.def def' 'new.def def'
  'captures_only.def def' 'section_end_only.def def' 'peb.txt text'
  'indented_body.def zarvo' 'plain_body.def zarvo' 'typed_body.def zarvo'
  'control_body.def zarvo' 'empty_rule.def zarvo' 'module_body_like.def def' 'exports_first.def def'
  'body_before_end.def def'
)
for place in "${places[@]}"; do
  expected+=("${place%:*} ${place##*:}")
done

cp "$peb_def" peb.def
status=0
FILES='peb.def edge.def module.def new.def captures_only.def section_end_only.def peb.txt
  indented_body.def plain_body.def typed_body.def control_body.def empty_rule.def
  module_body_like.def
  exports_first.def body_before_end.def' \
PLACES=$(printf '%s ' "${places[@]%:*}") HOME=$scratch \
  timeout 60 vim -N -u NONE -i NONE -n -es --cmd "set rtp^=$vimfiles" \
  -c 'filetype on' -c 'syntax on' -S probe.vim </dev/null || status=$?
if [[ $status -ne 0 || ! -f probe.out ]]; then
  echo "FAIL: vim exited with $status and no answer" >&2
  exit 1
fi
if ! diff -u <(printf '%s\n' "${expected[@]}") probe.out >&2; then
  echo "FAIL: file types or syntax groups differ (- expected, + vim)" >&2
  exit 1
fi
echo "ok: file types and syntax groups in $(vim --version | head -n 1)"
