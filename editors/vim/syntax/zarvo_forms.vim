" SPDX-License-Identifier: MIT
" Generated from the table of body-line forms (src/definitions/body_forms.cpp)
" by editors/generate_body_forms.cpp; do not edit. After a change of the
" table: cmake --build build --target body_forms_files
" A directive's and a control command's class character and letters.
syntax match zarvoDirectiveLetter /^ *\zs!\%(a\|d\|s\|i\|"\|v\|c\|e\|E\)/ contained
syntax match zarvoControlLetter /^ *\zs&\%(gj\|gt\|ij\|in\|u\|o\|l\|+\|e\)/ contained
