#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The zarvo-dev commands that compile: trace, build, deps and run, each in a
# scratch copy of its inputs, since zarvo works in the current folder.
#
#   check_compile_commands.sh ZARVO ZARVO_DEV CASE
#
# CASE is one of trace, trace-errors, long-lines, trace-limits, line-numbers,
# build, build-nasm, deps, run, run-input, run-frame, run-timeout,
# run-missing-tool. Cases that
# need nasm or dosbox say so and are skipped (exit 77) when either is missing.
source "$(dirname "$0")/../common.sh"

if [[ $# -ne 3 ]]; then
  echo "usage: $0 ZARVO ZARVO_DEV CASE" >&2
  exit 2
fi
zarvo=$(realpath "$1")
dev=$(realpath "$2")
case_name=$3
here=$(dirname "$(realpath "$0")")
root=$(realpath "$here/../..")
expected=$here/trace/expected

make_scratch check_dev
fail_label=$case_name
# run's standard input is empty, unless $input names a file: run gives a
# program what it reads.

need_dos_tools() {
  have_dos_tools || skip "nasm or dosbox not found: $case_name skipped"
}

copy_tiny_language() {
  mkdir "$scratch/w"
  cp "$here"/trace/{lang.def,main.lang,inc.lang,e5.lang,e7.lang} "$scratch/w/"
  cd "$scratch/w"
}

copy_pebble() {
  mkdir "$scratch/w"
  cp "$root"/examples/pebble/*.peb "$root"/examples/pebble/peb.def "$scratch/w/"
  cd "$scratch/w"
}

case $case_name in
trace)
  copy_tiny_language
  before=$(ls)
  run "$dev" trace main.lang
  expect_exit 0 "a clean trace"
  expect_output "$expected/main.txt"
  run "$dev" trace --json main.lang
  expect_exit 0 "a clean JSON trace"
  head -n 7 "$scratch/out" >"$scratch/head"
  cmp -s "$scratch/head" "$expected/main-head.jsonl" || fail "JSON events differ"
  [[ $(ls) == "$before" ]] || fail "trace left files behind: $(ls)"
  # Tabs and control bytes are written out in the text form, so a tab never
  # passes for a blank; a backslash is doubled to keep them apart.
  printf 'note a\tb\\c\x01\n' >tabs.lang
  run "$dev" trace tabs.lang
  expect_exit 0 "a trace of a statement with a tab"
  cat >"$scratch/expected" <<'EOF'
tabs.lang:1: 'note a\tb\\c\x01'
  rule lang.def:21 '$note (%x)'
    %1 'a\tb\\c\x01'
  none ' ignored a\tb\\c\x01'
EOF
  expect_output "$scratch/expected"
  run "$dev" trace --json tabs.lang
  grep -qF '"text":"note a\tb\\c\u0001"' "$scratch/out" || fail "the JSON text changed"
  ;;
trace-errors)
  copy_tiny_language
  # Without a catalog the error is named by its number and is the exit code.
  run "$dev" trace e7.lang
  expect_exit 7 "error 7 without a catalog"
  expect_output "$expected/e7.txt"
  cp "$root/cats.en" .
  run "$dev" trace e5.lang
  expect_exit 1 "error 5 with a catalog"
  expect_output "$expected/e5.txt"
  run "$dev" trace --json e5.lang
  expect_exit 1 "error 5 in JSON"
  expect_output "$expected/e5.jsonl"
  run "$dev" trace missing.lang
  expect_exit 2 "a missing source"
  grep -qx "Runtime error 2: cannot open 'missing.lang': No such file or directory" "$scratch/out" ||
    fail "no run-time error report for a missing source"
  ;;
long-lines)
  # A source line longer than 255 characters is error 11 at that line, in
  # the main source and in an include, as zarvo reports it; 255 compile whole.
  copy_tiny_language
  cp "$root/cats.en" .
  long=$(printf 'num %0251d' 0)
  printf 'num 1\n%s\n%s9\nnum 3\n' "$long" "$long" >whole.lang
  printf 'num 1\nuse whole.lang\nnum 4\n' >reads.lang
  message='A source line is longer than 255 characters, the longest line zarvo reads'
  run "$dev" trace whole.lang
  expect_exit 1 "trace of a long line"
  [[ $(grep -c "^  rule " "$scratch/out") == 2 ]] || fail "trace: the lines before the long one did not both run"
  [[ $(tail -n 1 "$scratch/out") == "whole.lang:3: error: $message" ]] || fail "trace: $(tail -n 1 "$scratch/out")"
  run "$dev" trace reads.lang
  expect_exit 1 "trace of a long included line"
  [[ $(tail -n 2 "$scratch/out") == "whole.lang:3: error: $message"$'\n'"  read by 'use whole.lang' (rule lang.def:3)" ]] ||
    fail "trace through an include: $(tail -n 2 "$scratch/out")"
  run "$dev" trace --json reads.lang
  [[ $(tail -n 1 "$scratch/out") == '{"event":"error","number":11,"source":"whole.lang","line":3,"statement":"","message":"'"$message"'","chain":["use whole.lang"],"closest":[],"notes":[]}' ]] ||
    fail "trace --json through an include: $(tail -n 1 "$scratch/out")"
  run "$dev" why reads.lang:2
  expect_exit 1 "why of a long included line"
  [[ $(tail -n 2 "$scratch/out") == "whole.lang:3: error: $message"$'\n'"  read by 'use whole.lang' (rule lang.def:3)" ]] ||
    fail "why through an include: $(tail -n 2 "$scratch/out")"
  run "$dev" build reads.lang reads.asm
  expect_exit 1 "build of a long included line"
  [[ $(cat "$scratch/out") == "$message"$'\r\n'"  whole.lang(3): ${long:0:255}"$'\r' ]] ||
    fail "build does not report it as zarvo does: $(cat "$scratch/out")"
  "$zarvo" reads.lang reads.asm >zarvo.out || true
  [[ $(cat zarvo.out) == "$message"$'\r\n'"  whole.lang(3): ${long:0:255}"$'\r' ]] ||
    fail "zarvo's own report: $(cat zarvo.out)"
  ;;
trace-limits)
  # A run-time error ends the trace with the report and the statements that
  # were running: here the rule that doubles its work past the bodies one
  # line may run, and an include of a file that is not there.
  mkdir "$scratch/w"
  cp "$here"/trace/{dbl.def,deep.dbl,lang.def} "$scratch/w/"
  cd "$scratch/w"
  run "$dev" trace deep.dbl
  expect_exit 40 "a doubling rule"
  tail -n 22 "$scratch/out" >"$scratch/tail"
  cmp -s "$scratch/tail" "$expected/doubling-tail.txt" ||
    { diff "$expected/doubling-tail.txt" "$scratch/tail" >&2 || true; fail "the doubling trace ends otherwise"; }
  run "$dev" trace --json deep.dbl
  expect_exit 40 "a doubling rule in JSON"
  tail -n 1 "$scratch/out" >"$scratch/tail"
  cmp -s "$scratch/tail" "$expected/doubling-error.jsonl" || fail "the JSON error event differs"
  printf 'use gone.lang\n' >uses.lang
  run "$dev" trace uses.lang
  expect_exit 2 "an include of a missing file"
  tail -n 2 "$scratch/out" >"$scratch/tail"
  printf '%s\n' "Runtime error 2: cannot open 'gone.lang': No such file or directory" \
    "  in statement 'use gone.lang'" | cmp -s - "$scratch/tail" ||
    fail "the include's error does not name its statement: $(cat "$scratch/tail")"
  ;;
line-numbers)
  # zarvo-dev counts lines past 65535; zarvo's report keeps its 16-bit number.
  copy_tiny_language
  awk 'BEGIN { for (i = 1; i < 70003; i++) print "num " i; print "let total = 1" }' >long.lang
  cp "$root/cats.en" .
  run "$zarvo" long.lang long.asm
  expect_exit 1 "error 7 on line 70003"
  grep -qx $'  long.lang(4467): let total = 1\r' "$scratch/out" ||
    fail "zarvo's report does not wrap the line number: $(cat -v "$scratch/out")"
  run "$dev" trace long.lang
  expect_exit 1 "trace of error 7 on line 70003"
  grep -q '^long.lang:70003: error: ' "$scratch/out" || fail "trace does not name line 70003"
  grep -qx "long.lang:65536: 'num 65536'" "$scratch/out" || fail "trace does not name line 65536"
  run "$dev" trace --json long.lang
  grep -q '"event":"error","number":7,"source":"long.lang","line":70003,' "$scratch/out" ||
    fail "the JSON error does not name line 70003"
  head -n 70002 long.lang >fine.lang
  run "$dev" build fine.lang fine.asm
  expect_exit 0 "build of 70002 lines"
  # One marker per line in each stream, numbered on past 65535.
  diff <(grep -a '^%line [0-9]*+0 fine.lang' fine.asm | cut -d ' ' -f 2) \
    <(seq 70002 | sed 's/$/+0/'; seq 70002 | sed 's/$/+0/') >/dev/null ||
    fail "the markers are not numbered 1 to 70002 in each stream"
  ;;
build)
  copy_pebble
  for source in hello arith loop procs fizzbuzz; do
    run "$dev" build "$source.peb" "$source.marked"
    expect_exit 0 "build $source.peb"
    "$zarvo" "$source.peb" "$source.asm" >/dev/null
    grep -v '^%line' "$source.marked" >"$source.stripped"
    cmp -s "$source.stripped" "$source.asm" || fail "$source: without its markers the output is not zarvo's"
    grep -q '^%line 1+0 lib.peb' "$source.marked" || [[ $source == hello ]] ||
      fail "$source: no marker for the included lib.peb"
    # The markers that point back at the output give the next line its own number.
    awk -v out="$source.marked" '{ sub(/\r$/, "") } $1 == "%line" && $3 == out { n++
        if ($2 != (NR + 1) "+1") { print "line " NR ": " $0; bad = 1 } }
        END { exit bad || n != 2 }' "$source.marked" ||
      fail "$source: the markers back at the output are not its own line numbers"
  done
  [[ ! -e 'code.$$$' && ! -e 'data.$$$' ]] || fail 'build left code.$$$ or data.$$$ behind'
  ;;
build-nasm)
  command -v nasm >/dev/null || skip "nasm not found: build-nasm skipped"
  copy_pebble
  # return outside a procedure compiles; NASM finds no frame for it
  printf 'use "lib.peb"\nwriteln "a"\nreturn\nend.\n' >broken.peb
  run "$dev" build broken.peb broken.asm
  expect_exit 0 "build broken.peb"
  nasm_status=0
  nasm -f bin -o broken.com broken.asm 2>"$scratch/nasm" || nasm_status=$?
  [[ $nasm_status -ne 0 ]] || fail "nasm took a return outside a procedure"
  grep -q '^broken\.peb:3: error: ' "$scratch/nasm" ||
    { cat "$scratch/nasm" >&2; fail "nasm's message does not name broken.peb:3"; }
  ;;
deps)
  copy_tiny_language
  printf 'use inc $x.lang\nnum 2\n' >'main $y.lang'
  printf 'num 1\n' >'inc $x.lang'
  run "$dev" deps 'main $y.lang' 'out dir/a $b.asm'
  expect_exit 0 "deps"
  printf '%s\n' 'out\ dir/a\ $$b.asm: main\ $$y.lang lang.def inc\ $$x.lang' >"$scratch/rule"
  expect_output "$scratch/rule"
  run "$dev" deps -o rule.d 'main $y.lang' 'out dir/a $b.asm'
  expect_exit 0 "deps -o"
  cmp -s rule.d "$scratch/rule" || fail "-o wrote another rule"
  # make reads the names back as the files they are: a wrong escape would
  # leave it a prerequisite it has no rule for.
  if command -v make >/dev/null; then
    printf 'include rule.d\n' >Makefile
    mkdir 'out dir'
    make -s -f Makefile 'out dir/a $b.asm' 2>"$scratch/make" ||
      fail "make cannot use the rule: $(cat "$scratch/make")"
  else
    skip_part "make not found: the rule is not read back by make"
  fi
  run "$dev" deps e7.lang e7.asm
  expect_exit 7 "deps of a program with a compile error"
  ;;
run)
  need_dos_tools
  copy_pebble
  cp "$root"/examples/pebble/{hello,fizzbuzz}.{out,exit} .
  for source in hello fizzbuzz; do
    run "$dev" run "$source.peb"
    expect_exit "$(tr -d ' \r\n' <"$source.exit")" "run $source.peb"
    expect_output "$source.out"
  done
  # From another folder, with the .asm, .com and log kept.
  cd "$scratch"
  run "$dev" run --keep kept w/hello.peb
  expect_exit 0 "run from another folder"
  [[ -s kept/hello.asm && -s kept/hello.com && -e kept/dosbox.log ]] || fail "--keep kept $(ls kept)"
  cd w
  # return outside a procedure compiles; NASM finds no frame for it
  printf 'use "lib.peb"\nwriteln "a"\nreturn\nend.\n' >broken.peb
  run "$dev" run broken.peb
  expect_exit 125 "a program NASM rejects"
  grep -q '^broken\.peb:3: error: ' "$scratch/err" || fail "NASM's message does not name broken.peb:3"
  [[ ! -s "$scratch/out" ]] || fail "a program that did not assemble printed something"
  # No message names the scratch folder: a warning on a header line, which
  # comes before every marker, names the program's own .asm.
  sed '1a %warning header line' peb.def >warned.def
  printf 'writeln "w"\nend.\n' >prog.warned
  run "$dev" run prog.warned
  expect_exit 0 "a program with a warning in its header"
  grep -qx 'prog\.asm:2: warning: header line \[-w+user\]' "$scratch/err" ||
    fail "the header's warning does not name prog.asm: $(cat "$scratch/err")"
  ! grep -q "${TMPDIR:-/tmp}" "$scratch/err" || fail "a message names the scratch folder"
  # Without a catalog the compile report goes to standard error, never into
  # what the program prints.
  printf 'no such statement here\n' >bad.peb
  zarvo_status=0
  "$zarvo" bad.peb >/dev/null || zarvo_status=$?
  run "$dev" run bad.peb
  expect_exit "$zarvo_status" "a compile error without a catalog"
  [[ ! -s "$scratch/out" ]] || fail "the compile report went to standard output"
  grep -q "error #$zarvo_status" "$scratch/err" || fail "no compile report on standard error"
  ;;
run-input)
  # run gives the program its standard input, whole, through a file, and the
  # arguments after the source; echo.t copies its input to its output and
  # tail.t prints its command tail (tests/dev/test/, with what test expects).
  need_dos_tools
  mkdir "$scratch/w"
  cp "$here"/test/{t.def,echo.t,echo.in,echo.out,tail.t,tail.out} "$scratch/w/"
  cd "$scratch/w"
  input=echo.in run "$dev" run echo.t
  expect_exit 0 "input from a file"
  expect_output echo.out
  # A pipe, a FIFO, and input larger than what a DOS read takes at once.
  head -c 100000 /dev/urandom >big.in
  cat big.in | "$dev" run --timeout 60 echo.t >"$scratch/out" 2>"$scratch/err" ||
    fail "input from a pipe: $(cat "$scratch/err")"
  expect_output big.in
  mkfifo fifo.in
  cat echo.in >fifo.in &
  input=fifo.in run "$dev" run echo.t
  expect_exit 0 "input from a FIFO"
  expect_output echo.out
  # /dev/null and a closed standard input are an empty input: the program
  # reads its end at once instead of waiting for a keyboard until the timeout.
  : >empty
  input=/dev/null run "$dev" run --timeout 5 echo.t
  expect_exit 0 "input from /dev/null"
  expect_output empty
  status=0
  "$dev" run --timeout 5 echo.t <&- >"$scratch/out" 2>"$scratch/err" || status=$?
  expect_exit 0 "a closed standard input"
  expect_output empty
  # What cannot be given is refused before the program runs.
  input=. run "$dev" run echo.t
  expect_exit 2 "a folder as standard input"
  grep -qx "zarvo-dev: cannot read standard input: Is a directory" "$scratch/err" ||
    fail "no word on the folder: $(cat "$scratch/err")"
  truncate -s $((64 * 1024 * 1024 + 1)) huge.in
  input=huge.in run "$dev" run echo.t
  expect_exit 2 "more than 64 MiB of input"
  grep -qx "zarvo-dev: standard input holds more than 64 MiB, the most run gives a program" \
    "$scratch/err" || fail "no word on the size: $(cat "$scratch/err")"
  [[ ! -s "$scratch/out" ]] || fail "a refused input printed something"
  # A terminal keeps DOS's own input, the keyboard DOSBox never gets here.
  if command -v script >/dev/null; then
    status=0
    script -qec "'$dev' run --timeout 1 echo.t" /dev/null >"$scratch/out" 2>&1 || status=$?
    expect_exit 124 "input from a terminal"
  else
    skip_part "script not found: input from a terminal not checked"
  fi
  # The arguments: after the source, after a -- there, options included.
  for arguments in "'a  b' '!#\$&'" "-- 'a  b' '!#\$&'"; do
    eval "run \"\$dev\" run tail.t $arguments"
    expect_exit 0 "arguments $arguments"
    expect_output tail.out
  done
  run "$dev" run --timeout 5 -- tail.t --timeout 1 -- x
  expect_exit 0 "options after the source"
  printf ' --timeout 1 -- x' >wanted
  expect_output wanted
  # The refusals of NAME.args: a character DOS reads itself, a tail too long.
  long=$(printf 'x%.0s' $(seq 126))
  for refused in 'a|b' 'a"b' "$(printf 'a\tb')" "$long"; do
    run "$dev" run tail.t "$refused"
    expect_exit 2 "the argument '$refused'"
    grep -q '^zarvo-dev: \(argument 1 holds \|the arguments make a DOS command line of 127 bytes\)' \
      "$scratch/err" || fail "not refused as test refuses it: $(cat "$scratch/err")"
  done
  ;;
run-frame)
  # The demo's definition writes no SEGMENT macro, so NASM would warn about
  # the stack segment zarvo's frame ends every output with.
  need_dos_tools
  mkdir "$scratch/w"
  cp "$root"/examples/demo/*.demo "$root"/examples/demo/demo.def "$scratch/w/"
  cd "$scratch/w"
  run "$dev" run hello.demo
  expect_exit 0 "run hello.demo"
  [[ ! -s "$scratch/err" ]] || fail "NASM warned about the frame: $(cat "$scratch/err")"
  # A warning of the program's own is still shown.
  { sed '$d' demo.def; printf '!warn\n+%%%%warning own line\n!\n/.\n'; } >with-warn.def
  mv with-warn.def demo.def
  printf 'message hello hi\nsay hello\nwarn\nexit\n' >warns.demo
  run "$dev" run warns.demo
  expect_exit 0 "run warns.demo"
  grep -qx 'warns\.demo:3: warning: own line \[-w+user\]' "$scratch/err" ||
    fail "the program's own warning is gone: $(cat "$scratch/err")"
  [[ $(wc -l <"$scratch/err") -eq 1 ]] || fail "more than the program's warning: $(cat "$scratch/err")"
  ;;
run-timeout)
  need_dos_tools
  mkdir "$scratch/w"
  cd "$scratch/w"
  printf 'org 100h\n/.\n!hang\n+ jmp $\n!\n/.\n' >h.def
  printf 'hang\n' >p.h
  run "$dev" run --timeout 1 p.h
  expect_exit 124 "a program that hangs"
  [[ $(cat "$scratch/err") == 'zarvo-dev: p.h did not finish within 1 s' ]] ||
    fail "not the one line: $(cat "$scratch/err")"
  [[ ! -s "$scratch/out" ]] || fail "a program that hung printed something"
  run "$dev" run --timeout 1 --verbose p.h
  expect_exit 124 "a program that hangs, verbose"
  [[ $(wc -l <"$scratch/err") -gt 1 ]] || fail "--verbose shows no DOSBox log"
  for bad in 0 -1 1.5 x 86401 ''; do
    run "$dev" run --timeout "$bad" p.h
    expect_exit 2 "--timeout '$bad'"
  done
  ;;
run-missing-tool)
  copy_pebble
  mkdir bin
  run env PATH="$scratch/w/bin" "$dev" run hello.peb
  expect_exit 127 "nasm missing"
  grep -q 'nasm not found on PATH; on Debian: apt-get install nasm' "$scratch/err" ||
    fail "no word on how to install nasm: $(cat "$scratch/err")"
  ;;
*)
  fail "no such case"
  ;;
esac
echo "ok $case_name"
