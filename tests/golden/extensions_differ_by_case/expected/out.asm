abc header
 upper bee
 lower sea
 upper bee

SEGMENT DATA

SEGMENT stack stack
resb 2048
 stacktop:
