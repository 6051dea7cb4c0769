 show $s0$, x, $s1$
 show $s2$$s3$
 show $s4$
 show plain
 dword

SEGMENT DATA
$s0$: db "Hi", "$"
$s1$: db "there", "$"
$s2$: db "a", "$"
$s3$: db "b", "$"
$s4$: db "", "$"
$s5$: db "q", "$"

SEGMENT stack stack
resb 2048
 stacktop:
