text hi Hello, tests!
say hi
exit 00
