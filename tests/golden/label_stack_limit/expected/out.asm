 jmp $l33$
$l33$:
$l32$:
$l31$:
$l30$:
$l29$:
$l28$:
$l27$:
$l26$:
$l25$:
$l24$:
$l23$:
$l22$:
$l21$:
$l20$:
$l19$:
$l18$:
$l17$:
$l16$:
$l15$:
$l14$:
$l13$:
$l12$:
$l11$:
$l10$:
$l9$:
$l8$:
$l7$:
$l6$:
$l5$:
$l4$:
$l3$:
$l2$:
$l1$:
 jmp 
 jmp $l34$
$l34$:

SEGMENT DATA

SEGMENT stack stack
resb 2048
 stacktop:
