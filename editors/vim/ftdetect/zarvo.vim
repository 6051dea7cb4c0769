" Zarvo language definitions (EXT.def). Vim gives every *.def file the type
" of module-definition files, so only the contents tell a Zarvo definition
" apart: a section end "/." alone on a line, then a rule pattern with a
" capture "(%". Other .def files keep the type Vim gave them.
function! s:IsZarvoDefinition() abort
  let l:lines = getline(1, min([line('$'), 2000]))
  let l:sectionEnd = match(l:lines, '^/\.\r\=$')
  return l:sectionEnd >= 0 && match(l:lines, '(%', l:sectionEnd + 1) >= 0
endfunction

autocmd BufNewFile,BufRead *.def if s:IsZarvoDefinition() | set filetype=zarvo | endif
