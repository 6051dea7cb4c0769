 false []
 jmp $l1$ $l1$ []
$l1$:
 placed
 still placed
 blank
 empty
 carried

SEGMENT DATA
 db 0

SEGMENT stack stack
resb 2048
 stacktop:
