x
 after

SEGMENT DATA
y
z

SEGMENT stack stack
resb 2048
 stacktop:
