#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A file name longer than 255 characters, which the run holds cut to 255, is
# refused where the file would be opened or created, as that operation
# failing with "File name too long" (exit 36) and naming the cut name; the
# file the cut name names is never opened. Names of exactly 255 characters
# work. The definition name is built whole, so one too long for the system
# is refused by the system under its whole name. With ZARVO_DEV set, its
# compiling commands are held to the same rule.
source "$(dirname "$0")/common.sh"

repeat() { printf "%${2}s" '' | tr ' ' "$1"; }
folder=$(repeat d 200)
# Cut to 255 characters, this source name is "$short", a file that compiles.
short=$folder/$(repeat s 50).peb
long=${short}xxxxxxxxxx
# Cut to 255, "$folder/$folder/out.asm" names "$cutOutput".
cutOutput=$folder/$(repeat d 54)
exact=$folder/$(repeat o 50).asm
# 255 characters whose extension asks for a definition of 257.
longExtension=p.$(repeat e 253)

reference=$(pebble_folder)
run_in "$reference" hello.peb out.asm
[[ $(cat "$reference.exit") == 0 ]] || fail "hello.peb does not compile"

# label | program (zarvo or dev) | arguments | exit | report, "" for none
cases=(
  "long output|zarvo|hello.peb $folder/$folder/out.asm|36|Runtime error 36: cannot create '$cutOutput': File name too long"
  "output of 255|zarvo|hello.peb $exact|0|"
  "long source|zarvo|$long out.asm|36|Runtime error 36: cannot open '$short': File name too long"
  "source of 255|zarvo|$short out.asm|0|"
  "long definition|zarvo|$longExtension out.asm|36|Runtime error 36: cannot open '$(repeat e 253).def': File name too long"
  "build, long output|dev|build hello.peb $folder/$folder/out.asm|36|Runtime error 36: cannot create '$cutOutput': File name too long"
  "trace, long source|dev|trace $long|36|Runtime error 36: cannot open '$short': File name too long"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r label program arguments expectedExit report <<<"$entry"
  if [[ $program == dev && -z ${ZARVO_DEV:-} ]]; then
    skip_part "ZARVO_DEV not set: '$label' skipped"
    continue
  fi
  work=$(pebble_folder)
  mkdir -p "$work/$folder/$folder"
  # What a cut name would open or overwrite.
  printf 'keep\r\n' >"$work/$cutOutput"
  cp "$work/hello.peb" "$work/$short"
  cp "$work/hello.peb" "$work/$longExtension"
  read -ra words <<<"$arguments"
  code=0
  if [[ $program == dev ]]; then
    (cd "$work" && "$ZARVO_DEV" "${words[@]}") >"$work.stdout" 2>/dev/null || code=$?
  else
    (cd "$work" && "$zarvo" "${words[@]}") >"$work.stdout" || code=$?
  fi
  [[ $code == "$expectedExit" ]] || fail "$label: exit $code, expected $expectedExit"
  [[ $(cat "$work/$cutOutput") == $'keep\r' ]] || fail "$label: the file of the cut name changed"
  [[ ! -e $work/out.asm || $expectedExit == 0 ]] || fail "$label: out.asm was made"
  # zarvo keeps its streams after a run-time error; zarvo-dev keeps them in a
  # scratch folder of its own, never beside the source.
  if [[ $program == zarvo && $expectedExit != 0 ]]; then
    [[ -e $work/code.\$\$\$ && -e $work/data.\$\$\$ ]] || fail "$label: the temporary files were not kept"
  elif [[ $program == dev ]]; then
    [[ ! -e $work/code.\$\$\$ && ! -e $work/data.\$\$\$ ]] || fail "$label: streams written beside the source"
  fi
  if [[ -z $report ]]; then
    output=${words[1]}
    cmp -s "$reference/out.asm" "$work/$output" || fail "$label: $output is not the output"
    continue
  fi
  # trace prints the statement chain after the report; zarvo the report alone.
  grep -qxF "$report"$'\r' "$work.stdout" || grep -qxF "$report" "$work.stdout" ||
    fail "$label: printed $(cat -v "$work.stdout")"
  [[ $program == dev && ${words[0]} == trace ]] ||
    [[ $(wc -l <"$work.stdout") == 1 ]] || fail "$label: printed more than the report"
done
