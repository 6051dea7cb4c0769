#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# How an output replaces what is there: an existing file whole, keeping its
# permission bits; through a symbolic link, which stays a link; not at all
# when writing fails (the old file stays, a new one does not appear); in
# place where the folder takes no new file; pipes directly. No temporary
# output is ever left.
source "$(dirname "$0")/common.sh"

cd "$scratch"
printf 'org 100h\n/.\n!c (%%x)\n+ mov ax, %%1\n!\n@d (%%x)\n+%%1 dw 0\n@\n/.\n' >abc.def
# Code and data of about 3000 bytes each: an output of about 6000.
awk 'BEGIN { for (i = 0; i < 200; i++) { print "c value" i; print "d name" i } }' >prog.abc
"$zarvo" prog.abc expected.asm >/dev/null || fail "prog.abc does not compile"
printf 'old output\r\n' >old.asm

no_temporary_output() {
  if compgen -G "$1/.*.asm.*" >/dev/null; then
    fail "$2: a temporary output is left: $(echo "$1"/.*.asm.*)"
  fi
}

# An existing output keeps its permission bits.
cp old.asm out.asm
chmod 604 out.asm
"$zarvo" prog.abc out.asm >/dev/null || fail "writing over out.asm failed"
cmp -s expected.asm out.asm || fail "out.asm is not the new output"
[[ $(stat -c %a out.asm) == 604 ]] || fail "out.asm has mode $(stat -c %a out.asm), expected 604"
no_temporary_output . "over out.asm"

# A link to a file in another folder: the file is replaced, the link stays.
mkdir -p elsewhere
cp old.asm elsewhere/real.asm
ln -s elsewhere/real.asm link.asm
"$zarvo" prog.abc link.asm >/dev/null || fail "writing through link.asm failed"
[[ -L link.asm && $(readlink link.asm) == elsewhere/real.asm ]] || fail "link.asm is no longer the link"
cmp -s expected.asm elsewhere/real.asm || fail "elsewhere/real.asm is not the new output"
no_temporary_output elsewhere "through link.asm"

# A write that fails (the output outgrows the largest file the process may
# write): the old output stays as it was, a new one is not made.
cp old.asm out.asm
for output in out.asm none.asm; do
  code=0
  (trap '' XFSZ && ulimit -f 4 && exec "$zarvo" prog.abc "$output") >failed.stdout || code=$?
  printf "Runtime error 27: cannot write '%s': File too large\r\n" "$output" | cmp -s - failed.stdout ||
    fail "$output: printed $(cat -v failed.stdout)"
  [[ $code == 27 ]] || fail "$output: exit $code, expected 27"
  no_temporary_output . "a failed write of $output"
done
cmp -s old.asm out.asm || fail "out.asm changed although writing it failed"
[[ ! -e none.asm ]] || fail "none.asm was made although writing it failed"

# A pipe is written directly.
"$zarvo" prog.abc /dev/stdout | cat >piped.asm
cmp -s expected.asm piped.asm || fail "the output through a pipe differs"

# A folder that takes no new file, holding an output that may be written:
# the output is written in place. Root may write anywhere, so the run is
# then made as nobody, where the system lets it.
mkdir -p locked
cp old.asm locked/out.asm
chmod 666 locked/out.asm
as_user=()
if [[ $(id -u) == 0 ]]; then
  chmod 755 "$scratch"
  cp "$zarvo" "$scratch/zarvo-copy"
  chown 65534 . && chmod 755 . locked
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  if ! "${as_user[@]}" test -x "$scratch/zarvo-copy" 2>/dev/null; then
    skip "skipped the locked folder: cannot run as nobody here"
  fi
  zarvo=$scratch/zarvo-copy
else
  chmod 555 locked
fi
rm -f 'code.$$$' 'data.$$$'
inode=$(stat -c %i locked/out.asm)
"${as_user[@]}" "$zarvo" prog.abc locked/out.asm >/dev/null || fail "writing locked/out.asm failed"
cmp -s expected.asm locked/out.asm || fail "locked/out.asm is not the new output"
[[ $(stat -c %i locked/out.asm) == "$inode" ]] || fail "locked/out.asm is another file"
chmod 755 locked
