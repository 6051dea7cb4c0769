echo
buffer
exit 00
