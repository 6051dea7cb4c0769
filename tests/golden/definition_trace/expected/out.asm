org 100h
SEGMENT CODE
mov ax, 4C00h
int 21h

SEGMENT DATA

SEGMENT stack stack
resb 2048
 stacktop:
