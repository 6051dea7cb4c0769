org 100h
 a

SEGMENT DATA

SEGMENT stack stack
resb 2048
 stacktop:
