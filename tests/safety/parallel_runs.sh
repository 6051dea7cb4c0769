#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs started together in one folder, as 'make -j' starts them, take turns on
# code.$$$ and data.$$$: each gives exactly the output file, standard output
# and exit code it gives alone, a failing run among them, and nothing else is
# left in the folder.
source "$(dirname "$0")/common.sh"

runs=16
rounds=6
programs=(hello arith loop procs fizzbuzz bad)

# A run that fails leaves the temporary files behind for the next run.
make_bad() {
  { cat "$1/hello.peb"; echo "this is no pebble statement"; } >"$1/bad.peb"
}

for program in "${programs[@]}"; do
  folder=$(pebble_folder)
  make_bad "$folder"
  run_in "$folder" "$program.peb" out.asm
  mv "$folder" "$scratch/alone-$program"
  mv "$folder.stdout" "$scratch/alone-$program.stdout"
  mv "$folder.exit" "$scratch/alone-$program.exit"
done
[[ $(cat "$scratch/alone-bad.exit") == 1 ]] || fail "bad.peb did not fail alone"

shared=$(pebble_folder)
make_bad "$shared"
inputs=$(ls -A "$shared")
for round in $(seq "$rounds"); do
  for i in $(seq "$runs"); do
    program=${programs[i % ${#programs[@]}]}
    (
      code=0
      cd "$shared" && "$zarvo" "$program.peb" "out-$i.asm" >"$scratch/run-$i.stdout" || code=$?
      echo "$code" >"$scratch/run-$i.exit"
    ) &
  done
  wait
  for i in $(seq "$runs"); do
    program=${programs[i % ${#programs[@]}]}
    alone=$scratch/alone-$program
    what="round $round, run $i ($program.peb)"
    cmp -s "$alone.exit" "$scratch/run-$i.exit" ||
      fail "$what: exit $(cat "$scratch/run-$i.exit"), alone $(cat "$alone.exit")"
    cmp -s "$alone.stdout" "$scratch/run-$i.stdout" || fail "$what: standard output differs"
    if [[ -e $alone/out.asm ]]; then
      cmp -s "$alone/out.asm" "$shared/out-$i.asm" || fail "$what: out-$i.asm differs"
      rm "$shared/out-$i.asm"
    else
      [[ ! -e $shared/out-$i.asm ]] || fail "$what: wrote out-$i.asm"
    fi
  done
  left=$(ls -A "$shared" | grep -vxF -e 'code.$$$' -e 'data.$$$' || true)
  [[ $left == "$inputs" ]] || fail "round $round left: $(echo $left)"
done
