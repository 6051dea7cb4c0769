; SPDX-License-Identifier: MIT
; Shows the command tail DOS handed over: prints it between brackets, then a
; CR LF, and exits with its length as the exit code.
org 100h
 mov ah, 40h
 mov bx, 1
 mov cx, 1
 mov dx, open
 int 21h
 mov ah, 40h
 mov bx, 1
 xor cx, cx
 mov cl, [80h]
 mov dx, 81h
 int 21h
 mov ah, 40h
 mov bx, 1
 mov cx, 3
 mov dx, close
 int 21h
 mov al, [80h]
 mov ah, 4Ch
 int 21h
open: db "["
close: db "]", 13, 10
