tail
exit 00
