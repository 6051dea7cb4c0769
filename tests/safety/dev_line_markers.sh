#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# build's %line markers name each file as NASM reads it back, whatever the
# name holds: without the marker lines the output is zarvo's, byte for byte;
# NASM names the program's own file and line in its message and takes the
# markers without a word; run runs the program. A name NASM cannot take in
# any form is refused with exit 2 and a message, and nothing is written.
source "$(dirname "$0")/common.sh"

have_nasm=yes
command -v nasm >/dev/null || { have_nasm=no; skip_part "nasm not found: NASM's reading skipped"; }
names=('plain' 'a;b' 'a b' 'a  b' 'trail ' '"quoted"' "it's" 'back`quote' 'per%1cent' $'tab\tx'
  $'\xe9t\xe9' $'del\x7f')
for name in "${names[@]}"; do
  folder=$(pebble_folder)
  cd "$folder"
  cp loop.peb "$name.peb"
  "$dev" build "$name.peb" "out $name.asm" 2>"$scratch/stderr" || fail "[$name]: build failed: $(cat "$scratch/stderr")"
  "$zarvo" "$name.peb" zarvo.asm >/dev/null || fail "[$name]: zarvo failed"
  grep -a -v '^%line' "out $name.asm" | cmp -s zarvo.asm - || fail "[$name]: without its markers the output is not zarvo's"
  if [[ $have_nasm == yes ]]; then
    nasm -f bin -w+all -o prog.com "out $name.asm" 2>"$scratch/nasm" || fail "[$name]: nasm failed: $(cat "$scratch/nasm")"
    [[ ! -s $scratch/nasm ]] || fail "[$name]: nasm said $(cat "$scratch/nasm")"
    # An undefined name on line 3, and on line 1 of an include named like
    # the source where a source line can name it (no ";", no quote), in a
    # language that passes every name on to NASM.
    mkdir broken
    cd broken
    printf '%s\n' '/.' '!use (%f)' '  !s %1' '  !i %1' '!' '!print (%x)' '+ mov ax, %1' '!' '/.' >peb.def
    places=("$name.peb:3")
    include="print 1"
    if [[ $name != *[\;\"]* ]]; then
      include="use \"$name lib.peb\""
      printf 'print elsewhere\n' >"$name lib.peb"
      places+=("$name lib.peb:1")
    fi
    printf 'print 1\n%s\nprint nowhere\n' "$include" >"$name.peb"
    "$dev" build "$name.peb" broken.asm 2>"$scratch/stderr" || fail "[$name]: build failed: $(cat "$scratch/stderr")"
    nasm -f bin -o broken.com broken.asm 2>"$scratch/nasm" && fail "[$name]: nasm took an undefined name"
    for place in "${places[@]}"; do
      awk -v p="$place: error: " 'index($0, p) == 1 { found = 1 } END { exit !found }' "$scratch/nasm" ||
        fail "[$name]: NASM does not name $place: $(cat -v "$scratch/nasm")"
    done
  fi
  cd "$scratch"
done

if have_dos_tools; then
  for name in 'a;b' '"quoted"' 'per%1cent'; do
    folder=$(pebble_folder)
    cp "$folder/hello.peb" "$folder/$name.peb"
    (cd "$folder" && "$dev" run "$name.peb") </dev/null >"$scratch/stdout" 2>"$scratch/stderr" ||
      fail "[$name]: run failed: $(cat "$scratch/stderr")"
    cmp -s "$pebble/hello.out" "$scratch/stdout" || fail "[$name]: run printed $(cat -v "$scratch/stdout")"
  done
fi

for name in $'new\nline' $'carriage\rreturn' $'control\x01'; do
  folder=$(pebble_folder)
  cp "$folder/hello.peb" "$folder/$name.peb"
  for arguments in "$name.peb|out.asm" "hello.peb|$name.asm"; do
    code=0
    (cd "$folder" && "$dev" build "${arguments%%|*}" "${arguments#*|}") >"$scratch/stdout" 2>"$scratch/stderr" ||
      code=$?
    [[ $code == 2 ]] || fail "[$(cat -v <<<"$arguments")]: exit $code, expected 2"
    [[ $(cat "$scratch/stderr") == "zarvo-dev: NASM's %line markers cannot name '"*"': it holds a control character other than a tab" ]] ||
      fail "[$(cat -v <<<"$arguments")]: said $(cat -v "$scratch/stderr")"
    [[ ! -e $folder/out.asm && ! -e $folder/$name.asm && ! -e $folder/'code.$$$' ]] ||
      fail "[$(cat -v <<<"$arguments")]: a file was written"
  done
done
