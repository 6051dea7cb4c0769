#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A zarvo-dev command whose standard output cannot be written, a full disk
# (/dev/full) or a descriptor closed at start-up, fails with exit 2 and says
# so on standard error, whatever it would have exited with. With standard
# output closed, no file the command opens takes its descriptor.
source "$(dirname "$0")/common.sh"

folder=$(pebble_folder)
cd "$folder"
printf 'no rule takes this\n' >bad.peb
# exit with a working standard output | command
cases=(
  "0|trace hello.peb"
  "0|trace --json hello.peb"
  "1|trace bad.peb"
  "2|trace missing.peb"
  "0|deps hello.peb hello.asm"
  "1|build bad.peb bad.asm"
  "0|--help"
  "0|lint --version"
)
if have_dos_tools; then
  cases+=("0|run hello.peb")
fi
for entry in "${cases[@]}"; do
  expected=${entry%%|*}
  read -r -a command <<<"${entry#*|}"
  code=0
  "$dev" "${command[@]}" >/dev/null 2>/dev/null || code=$?
  [[ $code == "$expected" ]] || fail "${command[*]}: exit $code, expected $expected"
  for how in full closed; do
    code=0
    if [[ $how == full ]]; then
      "$dev" "${command[@]}" >/dev/full 2>"$scratch/stderr" || code=$?
    else
      "$dev" "${command[@]}" >&- 2>"$scratch/stderr" || code=$?
    fi
    [[ $code == 2 ]] || fail "${command[*]} with standard output $how: exit $code, expected 2"
    grep -q '^zarvo-dev: cannot write standard output: ' "$scratch/stderr" ||
      fail "${command[*]} with standard output $how: said $(cat "$scratch/stderr")"
  done
done
# A command that writes nothing there has not failed.
"$dev" build hello.peb hello.asm >&- || fail "build with standard output closed failed"
"$zarvo" hello.peb zarvo.asm >/dev/null
grep -v '^%line' hello.asm | cmp -s zarvo.asm - || fail "build with standard output closed wrote another output"
[[ ! -e 'code.$$$' && ! -e 'data.$$$' ]] || fail "build left its streams beside the source"
