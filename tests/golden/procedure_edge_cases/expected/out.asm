%define .retSpc 0
%define .retSpc 0
%define .x bp+2
%define .retSpc 2
%define .a  bp+2
%define .retSpc 2
 call e
push byte pq
push word px
 call e
push word px
push byte pq

SEGMENT DATA

SEGMENT stack stack
resb 2048
 stacktop:
