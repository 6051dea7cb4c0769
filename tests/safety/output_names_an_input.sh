#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# An output that is the same file as one the run read (the source, a
# definition, an included file) is refused before it is created, under any
# spelling or link: the report, exit code 16, every input byte for byte as it
# was, and the temporary files kept with the compiled code.
source "$(dirname "$0")/common.sh"

# output name | how the folder gets it
cases=(
  "procs.peb|"
  "./procs.peb|"
  "peb.def|"
  "lib.peb|"
  "hard.peb|ln procs.peb hard.peb"
  "link.asm|ln -s lib.peb link.asm"
)
for entry in "${cases[@]}"; do
  output=${entry%%|*}
  make=${entry#*|}
  folder=$(pebble_folder)
  (cd "$folder" && eval "$make")
  run_in "$folder" procs.peb "$output"
  expected="Runtime error 16: cannot create '$output': Device or resource busy"
  [[ $(cat "$folder.exit") == 16 ]] || fail "$output: exit $(cat "$folder.exit"), expected 16"
  printf '%s\r\n' "$expected" | cmp -s - "$folder.stdout" ||
    fail "$output: printed $(cat -v "$folder.stdout")"
  for input in procs.peb lib.peb peb.def; do
    cmp -s "$pebble/$input" "$folder/$input" || fail "$output: $input changed"
  done
  [[ -L $folder/link.asm || $output != link.asm ]] || fail "link.asm is no longer a link"
  [[ -s $folder/code.\$\$\$ && -e $folder/data.\$\$\$ ]] ||
    fail "$output: the temporary files were not kept"
done
