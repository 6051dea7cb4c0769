#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every file zarvo-dev writes follows zarvo's rules for its output: one that
# is the same file as an input of the compile, under any spelling or link,
# is refused with Runtime error 16 and every input stays byte for byte as it
# was; a file is replaced whole or not at all; a link planted among the
# files run --keep leaves is replaced, never written through.
source "$(dirname "$0")/common.sh"

check_inputs() {
  local folder=$1 what=$2 input
  for input in loop.peb lib.peb peb.def; do
    cmp -s "$pebble/$input" "$folder/$input" || fail "$what: $input changed"
  done
}

# deps -o and build name an input | how the folder gets it
cases=(
  "deps -o peb.def loop.peb loop.asm|"
  "deps -o ./loop.peb loop.peb loop.asm|"
  "deps -o lib.peb loop.peb loop.asm|"
  "deps -o link.d loop.peb loop.asm|ln -s peb.def link.d"
  "deps -o hard.d loop.peb loop.asm|ln lib.peb hard.d"
  "build loop.peb lib.peb|"
  "build loop.peb link.asm|ln -s loop.peb link.asm"
)
for entry in "${cases[@]}"; do
  read -r -a command <<<"${entry%%|*}"
  make=${entry#*|}
  folder=$(pebble_folder)
  (cd "$folder" && eval "$make")
  # The file written: -o's FILE, or build's OUTPUT.
  named=${command[2]}
  code=0
  (cd "$folder" && "$dev" "${command[@]}") >"$folder.stdout" 2>"$folder.stderr" || code=$?
  [[ $code == 16 ]] || fail "${command[*]}: exit $code, expected 16"
  printf "Runtime error 16: cannot create '%s': Device or resource busy\r\n" "$named" |
    cmp -s - "$folder.stdout" || fail "${command[*]}: printed $(cat -v "$folder.stdout")"
  check_inputs "$folder" "${command[*]}"
  [[ $make != "ln -s "* || -L $folder/$named ]] || fail "${command[*]}: $named is no longer a link"
  if compgen -G "$folder/.*.*.*" >/dev/null; then
    fail "${command[*]}: a temporary output is left: $(echo "$folder"/.*.*.*)"
  fi
done

# A rule that cannot be written leaves the old rule file as it was and makes
# no new one.
folder=$(pebble_folder)
printf 'old rule\n' >"$folder/old.d"
for rules in old.d new.d; do
  # Through a pipe: the limit would stop the report in a file too.
  set +e
  (cd "$folder" && trap '' XFSZ && ulimit -f 0 && exec "$dev" deps -o "$rules" loop.peb loop.asm) |
    cat >"$folder.stdout"
  code=${PIPESTATUS[0]}
  set -e
  [[ $code == 27 ]] || fail "deps -o $rules with no room: exit $code, expected 27"
  printf "Runtime error 27: cannot write '%s': File too large\r\n" "$rules" | cmp -s - "$folder.stdout" ||
    fail "deps -o $rules with no room: printed $(cat -v "$folder.stdout")"
done
[[ $(cat "$folder/old.d") == "old rule" ]] || fail "old.d changed although writing it failed"
[[ ! -e $folder/new.d ]] || fail "new.d was made although writing it failed"
if compgen -G "$folder/.*.d.*" >/dev/null; then
  fail "a temporary rule file is left: $(echo "$folder"/.*.d.*)"
fi
(cd "$folder" && "$dev" deps -o old.d loop.peb loop.asm) || fail "deps -o over old.d failed"
[[ $(cat "$folder/old.d") == "loop.asm: loop.peb peb.def lib.peb" ]] || fail "old.d holds $(cat "$folder/old.d")"

have_dos_tools || skip "nasm or dosbox not found: the run --keep cases skipped"
# run --keep into the source's own folder, with a source named prog.asm: the
# kept prog.asm would be the source.
folder=$(pebble_folder)
cp "$folder/peb.def" "$folder/asm.def"
sed 's/lib\.peb/lib.asm/' "$folder/loop.peb" >"$folder/prog.asm"
cp "$folder/lib.peb" "$folder/lib.asm"
cp "$folder/prog.asm" "$scratch/prog.asm.before"
code=0
(cd "$folder" && "$dev" run --keep . prog.asm) </dev/null >"$folder.stdout" 2>"$folder.stderr" || code=$?
[[ $code == 16 ]] || fail "run --keep . prog.asm: exit $code, expected 16"
grep -qx "Runtime error 16: cannot create '\./prog\.asm': Device or resource busy" "$folder.stderr" ||
  fail "run --keep . prog.asm: said $(cat "$folder.stderr")"
cmp -s "$scratch/prog.asm.before" "$folder/prog.asm" || fail "run --keep . prog.asm changed the source"
[[ ! -e $folder/prog.com ]] || fail "run --keep . prog.asm kept a file after its refusal"

# A link planted where run --keep leaves its log: the link is replaced, the
# file it points to stays as it was.
folder=$(pebble_folder)
mkdir "$folder/kept"
printf 'precious\n' >"$scratch/precious"
ln -s "$scratch/precious" "$folder/kept/dosbox.log"
(cd "$folder" && "$dev" run --keep kept hello.peb) </dev/null >/dev/null 2>&1 || fail "run --keep kept hello.peb failed"
[[ $(cat "$scratch/precious") == precious ]] || fail "run --keep wrote through a planted link"
[[ -f $folder/kept/dosbox.log && ! -L $folder/kept/dosbox.log ]] || fail "kept/dosbox.log is not the log"
[[ -s $folder/kept/hello.asm && -s $folder/kept/hello.com ]] || fail "run --keep kept $(ls "$folder/kept")"
