#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A run stopped by SIGINT, SIGTERM or SIGHUP at a random moment, most of them
# while it writes a large output over an old one: afterwards the output is
# the old file or the complete new one, never a mix, no temporary output is
# left, and a run that was stopped ends by that signal, its code.$$$ and
# data.$$$ kept.
source "$(dirname "$0")/common.sh"

rounds=12
# Job control, so that a background run does not start with SIGINT ignored.
set -m
cd "$scratch"
printf 'org 100h\n/.\n!c (%%x)\n+ mov ax, %%1\n!\n@d (%%x)\n+%%1 dw 0\n@\n/.\n' >abc.def
awk 'BEGIN { for (i = 0; i < 400000; i++) { print "c value" i; if (i % 4 == 0) print "d name" i } }' >big.abc
echo "c old" >old.abc
"$zarvo" big.abc new.asm >/dev/null || fail "big.abc does not compile"
"$zarvo" old.abc old.asm >/dev/null || fail "old.abc does not compile"

signals=(INT TERM HUP)
declare -A number=([INT]=2 [TERM]=15 [HUP]=1)
kept=0
for round in $(seq "$rounds"); do
  signal=${signals[round % 3]}
  cp -p old.asm out.asm
  rm -f 'code.$$$' 'data.$$$'
  # The shell forked for the run holds the EXIT trap until it takes the
  # inherited one back; a signal in between would run the trap there and
  # remove the scratch folder. The fork gets none.
  trap - EXIT
  "$zarvo" big.abc out.asm >/dev/null &
  pid=$!
  trap end_of_script EXIT
  # Most rounds wait until the run writes its output (a temporary output
  # appears, or out.asm itself changes), so the signal comes while it does;
  # the others stop the run anywhere.
  writing=no
  if ((round % 4 != 0)); then
    for _ in $(seq 50000); do
      if compgen -G '.out.asm.*' >/dev/null || [[ out.asm -nt old.asm ]]; then
        writing=yes
        break
      fi
      kill -0 "$pid" 2>/dev/null || break
    done
  fi
  sleep "0.00$((RANDOM % 10))"
  kill -s "$signal" "$pid" 2>/dev/null || true
  code=0
  wait "$pid" || code=$?
  what="round $round (SIG$signal, exit $code)"
  if cmp -s out.asm new.asm; then
    [[ $code == 0 || $code == $((128 + number[$signal])) ]] || fail "$what: ended otherwise"
  elif cmp -s out.asm old.asm; then
    [[ $code == $((128 + number[$signal])) ]] || fail "$what: the old output stays, yet no signal ended it"
    [[ $writing == no || (-e 'code.$$$' && -e 'data.$$$') ]] ||
      fail "$what: the temporary files were not kept"
    kept=$((kept + 1))
  else
    fail "$what: out.asm is neither the old output nor the new one"
  fi
  if compgen -G '.out.asm.*' >/dev/null; then
    fail "$what: a temporary output is left: $(echo .out.asm.*)"
  fi
done
echo "$kept of $rounds rounds stopped before the new output was complete"
