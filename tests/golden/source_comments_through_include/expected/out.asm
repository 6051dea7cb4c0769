org 100h
;prog.abc  1 first;
 first
;prog.abc  2 include sub\lib.abc
;sub\lib.abc  1 one
 one
;sub\lib.abc  2 two
 two
;prog.abc  3 last
 last

SEGMENT DATA

SEGMENT stack stack
resb 2048
 stacktop:
