draw:
%define .x bp+3
%define .c bp+1
%define .retSpc 3
push word px
push byte pc
 call draw
push word $s0$
push ds
push byte pc
 call draw

SEGMENT DATA
$s0$: db "Hi", "$"

SEGMENT stack stack
resb 2048
 stacktop:
