#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A run started with standard input, output or error closed lends none of
# their numbers to a file it opens: the temporary files never receive what
# is written to standard output (the program, a report), and an output
# written to a standard output that was closed is a failed write, exit 9
# (Bad file descriptor), with the temporary files kept. With ZARVO_DEV set,
# zarvo-dev build is held to the same rule, and its report that cannot be
# written is a failed write of standard output, exit 2.
source "$(dirname "$0")/common.sh"

reference=$(pebble_folder)
run_in "$reference" hello.peb out.asm
[[ $(cat "$reference.exit") == 0 ]] || fail "hello.peb does not compile"

# label | program | redirections | arguments | exit | the output (out.asm) is the reference
cases=(
  "output to closed standard output|zarvo|>&-|hello.peb|9|no"
  "trace to closed standard output|zarvo|>&-|hello.peb out.asm -vd|0|yes"
  "error report without a catalog|zarvo|>&-|bad.peb out.asm|7|no"
  "standard input closed|zarvo|<&-|hello.peb out.asm|0|yes"
  "standard error closed|zarvo|2>&-|hello.peb out.asm|0|yes"
  "all three closed|zarvo|<&- >&- 2>&-|hello.peb out.asm -vd|0|yes"
  "build, error report without a catalog|dev|>&-|build bad.peb out.asm|2|no"
  "build, all three closed|dev|<&- >&- 2>&-|build hello.peb out.asm|0|marked"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r label program redirections arguments expectedExit sameOutput <<<"$entry"
  if [[ $program == dev && -z ${ZARVO_DEV:-} ]]; then
    skip_part "ZARVO_DEV not set: '$label' skipped"
    continue
  fi
  work=$(pebble_folder)
  rm "$work/cats.en"
  printf 'x := 1\r\n' >"$work/bad.peb"
  read -ra words <<<"$arguments"
  binary=$zarvo
  [[ $program == dev ]] && binary=$ZARVO_DEV
  code=0
  (cd "$work" && eval "exec $redirections" && exec "$binary" "${words[@]}") || code=$?
  [[ $code == "$expectedExit" ]] || fail "$label: exit $code, expected $expectedExit"
  case $sameOutput in
  yes) cmp -s "$reference/out.asm" "$work/out.asm" || fail "$label: out.asm is not the output" ;;
  marked)
    grep -v '^%line' "$work/out.asm" | cmp -s "$reference/out.asm" - ||
      fail "$label: without its markers out.asm is not the output"
    ;;
  no) [[ ! -e $work/out.asm ]] || fail "$label: out.asm was made" ;;
  esac
  if [[ $program == dev ]]; then
    [[ ! -e $work/code.\$\$\$ && ! -e $work/data.\$\$\$ ]] || fail "$label: streams written beside the source"
  elif [[ $expectedExit != 0 ]]; then
    [[ -e $work/code.\$\$\$ && -e $work/data.\$\$\$ ]] || fail "$label: the temporary files were not kept"
    # The code stream holds the program's code and nothing that went to
    # standard output; the data stream holds no report.
    ! grep -q 'Sorry\|Runtime error\|SEGMENT' "$work/code.\$\$\$" "$work/data.\$\$\$" ||
      fail "$label: what went to standard output is in a temporary file"
  fi
done

# The compiled program is in the kept code stream, as after any failed write.
work=$(pebble_folder)
(cd "$work" && exec >&- && exec "$zarvo" hello.peb) || true
grep -q 'int 21h' "$work/code.\$\$\$" || fail "the kept code stream lacks the program's code"
