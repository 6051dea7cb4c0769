org 100h
 last first
 last second

SEGMENT DATA

SEGMENT stack stack
resb 2048
 stacktop:
