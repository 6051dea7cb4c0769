" SPDX-License-Identifier: MIT
" Zarvo language definitions (EXT.def). Vim gives every *.def file the type
" of module-definition files, so only the contents tell a Zarvo definition
" apart: a section end "/." alone on a line, then either a rule pattern with
" a capture "(%" or a body line: an emit, directive or control line ("+",
" "_", "!", "&" after blanks; "+", "_", "&" at the start), or the "!" alone
" that ends a rule, even an empty one. A file that opens with a
" module-definition statement (LIBRARY, EXPORTS, ...) is taken for a
" definition only by a capture. Other .def files keep the type Vim gave them.
function! s:OpensLikeModuleDefinition(lines) abort
  for l:line in a:lines
    if l:line =~# '^\s*\%(;.*\)\=\r\=$'
      continue
    endif
    return l:line =~# '^\s*\%(LIBRARY\|EXPORTS\|IMPORTS\|NAME\|DESCRIPTION\|STACKSIZE\|HEAPSIZE\|SECTIONS\|SEGMENTS\|VERSION\|STUB\|EXETYPE\)\>'
  endfor
  return 0
endfunction

function! s:IsZarvoDefinition() abort
  let l:lines = getline(1, min([line('$'), 2000]))
  let l:sectionEnd = match(l:lines, '^/\.\r\=$')
  if l:sectionEnd < 0
    return 0
  endif
  if match(l:lines, '(%', l:sectionEnd + 1) >= 0
    return 1
  endif
  return !s:OpensLikeModuleDefinition(l:lines)
        \ && match(l:lines, '^\%([ \t]\+[+_!&]\|[+_&]\|!\r\=$\)', l:sectionEnd + 1) >= 0
endfunction

autocmd BufNewFile,BufRead *.def if s:IsZarvoDefinition() | set filetype=zarvo | endif
