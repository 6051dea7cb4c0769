 jmp $l1$
 show $s0$
 show $s1$
 jmp $l2$
$l2$:
 jmp $l3$
 show $s2$
 jmp $l4$
$l4$:
$l3$:
$l1$:

SEGMENT DATA
$s0$: db "one", "$"
$s1$: db "two", "$"
$s2$: db "three", "$"

SEGMENT stack stack
resb 2048
 stacktop:
