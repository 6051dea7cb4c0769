 mov ax,x
 cmp ax,5
 jne $l1$
 mov ax, 5
 ret
$l1$:
 ret

SEGMENT DATA

SEGMENT stack stack
resb 2048
 stacktop:
