 word $l1$
$l1$:
 mov byte [a]
 again byte
 mov word [b]
 again word
 mov dword [c]
 again dword
 mov qword [d]
 again qword
 mov  [e]
 again 

SEGMENT DATA

SEGMENT stack stack
resb 2048
 stacktop:
