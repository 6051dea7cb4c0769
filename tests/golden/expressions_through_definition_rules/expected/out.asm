 mov ax, x
 add ax, 1
 mov bx, y
 sub bx, 2
 imul bx
 after ax
 mov ax, a
 add ax, 1
 sub ax, b
 add ax, c
 after ax
 mov ax, p
 mov bx, q
 after ax
 mov ax, q
 mov ax, w
 mov bx, w
 twice done ax
 after ax
 show $s0$ in ax
 show $s1$ in bx
 after ax
 after ax
 mov ax, m
 mov bx, n
 evaluated ax
 show $s2$ in ax
 evaluated ax
 mov ax, 
 after ax

SEGMENT DATA
$s0$: db "hi", "$"
$s1$: db "yo", "$"
$s2$: db "z", "$"

SEGMENT stack stack
resb 2048
 stacktop:
