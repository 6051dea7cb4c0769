; SPDX-License-Identifier: MIT
org 100h
%macro SEGMENT 1
 %ifidn %1,stack stack
  section stack nobits
 %else
  section %1
 %endif
%endmacro
 mov cx, 3
$l1$:
 mov dx, $s0$
 mov ah, 09h
 int 21h
 loop $l1$
 mov dx, $s1$
 mov ah, 09h
 int 21h
 mov ax, 4CC9h
 int 21h

SEGMENT DATA
$s0$: db "frame ", "$"
$s1$: db 13, 10, "$"

SEGMENT stack stack
resb 2048
 stacktop:
