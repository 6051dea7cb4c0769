h1
 a
 b
 c
 d
 
 e

SEGMENT DATA

SEGMENT stack stack
resb 2048
 stacktop:
