" SPDX-License-Identifier: MIT
" Vim syntax file
" Language: Zarvo language definition (EXT.def); see zarvo-def(5)
"
" The file is a header section, a rules section and text that is never read,
" the sections closed by lines that are exactly "/.". A rule is a pattern
" line, body lines, and an end line: the first line that begins with the
" rule's marker, the pattern line's first character.

if exists('b:current_syntax')
  finish
endif

" The regions begin at the top of the file, so every redraw looks from there.
syntax sync fromstart

" Header lines go to the output as they stand: nothing in them is marked.
syntax region zarvoHeader start=/\%^\%(\/\.\r\=$\)\@!/ end=/^\ze\/\.\r\=$/
syntax region zarvoRules matchgroup=zarvoSectionEnd start=/^\/\.\r\=$/ end=/^\/\.\r\=$/
      \ contains=zarvoComment,zarvoRule nextgroup=zarvoUnread skipnl
syntax region zarvoUnread start=/^/ end=/\%$/ contained

" A rule: its marker, kept in \z1, starts it, and the next line that begins
" with the marker ends it. The rest of the first line is the pattern.
syntax region zarvoRule matchgroup=zarvoMarker start=/^\%(\/\.\r\=$\)\@!\z([^# ]\)/
      \ end=/^\z1.*$/ contained contains=zarvoPattern,zarvoBodyNothing,zarvoComment,
      \zarvoEmit,zarvoTyped,zarvoDirective,zarvoControl
syntax match zarvoPattern /\%(^.\)\@<=.*$/ contained contains=zarvoCapture,zarvoWordCapture
syntax match zarvoCapture /(%[^)]*)\=/ contained
syntax match zarvoWordCapture /(%s[^)]*)\=/ contained

" Body lines by their first non-blank character; any other line does nothing.
" Between rules too, a line whose first non-blank character is "#" is a
" comment.
syntax match zarvoBodyNothing /^.*$/ contained
syntax match zarvoComment /^ *#.*$/ contained contains=@Spell
syntax match zarvoEmit /^ *+.*$/ contained contains=zarvoEmitClass,@zarvoForms
syntax match zarvoEmitClass /^ *\zs+/ contained
syntax match zarvoTyped /^ *_.*$/ contained contains=zarvoTypedClass,@zarvoForms
syntax match zarvoTypedClass /^ *\zs_/ contained
syntax match zarvoDirective /^ *!.*$/ contained contains=zarvoDirectiveLetter,@zarvoForms
syntax match zarvoControl /^ *&.*$/ contained contains=zarvoControlLetter,@zarvoForms
" The letters of the directives and control commands come from the table of
" body-line forms, generated beside this file; without it they are not marked.
let s:forms = expand('<sfile>:p:h') . '/zarvo_forms.vim'
if filereadable(s:forms)
  execute 'source' fnameescape(s:forms)
endif

" %-forms: %% a percent sign, %0 the register, %1..%9 the captures, %Nd the
" size keyword of capture N's type; "%" before anything else is capture 0,
" the empty text, which is seldom what was meant.
syntax cluster zarvoForms contains=zarvoPercent,zarvoPercentOdd
syntax match zarvoPercent /%\%(%\|0\|[1-9]d\=\)/ contained
syntax match zarvoPercentOdd /%[^%0-9]d\=/ contained

highlight default link zarvoSectionEnd      Title
highlight default link zarvoUnread          Comment
highlight default link zarvoComment         Comment
highlight default link zarvoMarker          Statement
highlight default link zarvoPattern         String
highlight default link zarvoCapture         Identifier
highlight default link zarvoWordCapture     Type
highlight default link zarvoBodyNothing     Comment
highlight default link zarvoEmitClass       Special
highlight default link zarvoTypedClass      Special
highlight default link zarvoDirectiveLetter PreProc
highlight default link zarvoControlLetter   Keyword
highlight default link zarvoPercent         Identifier
highlight default link zarvoPercentOdd      Error

let b:current_syntax = 'zarvo'
