#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# zarvo-dev why and cover on the small language of why/, each case in a
# scratch copy of its inputs, since they compile in the current folder.
#
#   check_why_cover.sh ZARVO_DEV CASE
#
# CASE is why, why-errors or cover.
source "$(dirname "$0")/../common.sh"

if [[ $# -ne 2 ]]; then
  echo "usage: $0 ZARVO_DEV CASE" >&2
  exit 2
fi
dev=$(realpath "$1")
case_name=$2
here=$(dirname "$(realpath "$0")")
root=$(realpath "$here/../..")
expected=$here/why/expected

make_scratch check_why
fail_label=$case_name

expect_error() {
  grep -qxF -- "$1" "$scratch/err" || { cat "$scratch/err" >&2; fail "no message '$1'"; }
}

mkdir "$scratch/w"
cp "$here"/why/{calc.def,walk.calc,ok.calc,calls.calc,loops.def,deep.loops} "$root/cats.en" "$scratch/w/"
cd "$scratch/w"
before=$(ls)

case $case_name in
why)
  # The walk-through of the docs: the let rule lets 'let x =  5' go.
  run "$dev" why walk.calc:2
  expect_exit 1 "a line whose last generated statement no rule takes"
  expect_output "$expected/walk.txt"
  # --all lists the two rules the short form counts, in file order.
  run "$dev" why --all walk.calc:2
  expect_exit 1 "every rule tried"
  expect_output "$expected/walk-all.txt"
  run "$dev" why --rule calc.def:3 walk.calc:2
  expect_exit 1 "--rule on the same line"
  expect_output "$expected/walk-rule.txt"
  run "$dev" why --json walk.calc:2
  expect_exit 1 "the same as JSON Lines"
  head -n 6 "$scratch/out" >"$scratch/head"
  cmp -s "$scratch/head" "$expected/walk.jsonl" || { diff "$expected/walk.jsonl" "$scratch/head" >&2 || true; fail "JSON events differ"; }
  tail -n 2 "$scratch/out" | head -n 1 | grep -qxF '{"event":"other_rules","count":2,"stopped_at_most":0}' ||
    fail "no JSON count of the rules left out: $(tail -n 2 "$scratch/out" | head -n 1)"
  run "$dev" why --json --all walk.calc:2
  expect_exit 1 "every rule as JSON Lines"
  grep -q '"event":"other_rules"' "$scratch/out" && fail "--all --json still counts rules left out"
  [[ $(grep -c '"event":"rule"' "$scratch/out") -eq 13 ]] || fail "--all --json does not list the 13 rules tried"
  tail -n 1 "$scratch/out" | grep -qxF '{"event":"error","number":5,"source":"walk.calc","line":2,"statement":"=  5","message":"No rule of the language definition matches this statement","chain":["x =  5","let x =  5"]}' ||
    fail "no JSON error event with its chain: $(tail -n 1 "$scratch/out")"
  # A rule that would take the statement but comes after the one that does.
  run "$dev" why --rule=./calc.def:14 walk.calc:1
  expect_exit 0 "a line that compiles"
  expect_output "$expected/first-line-rule.txt"
  run "$dev" why --json --rule calc.def:14 walk.calc:1
  expect_exit 0 "a line that compiles, as JSON Lines"
  expect_output "$expected/first-line-rule.jsonl"
  [[ $(ls) == "$before" ]] || fail "why left files behind: $(ls)"
  # Pebble's hello line, where each statement tries over a hundred rules:
  # the short form shows three per statement and counts the rest, and the
  # count and the rules shown add up to what --all lists.
  cp "$root"/examples/pebble/{peb.def,hello.peb} .
  run "$dev" why hello.peb:2
  expect_exit 0 "Pebble's hello line"
  [[ $(grep -c "^ *hello.peb:2: " "$scratch/out") -eq 3 ]] || fail "not the three statements of hello.peb:2"
  [[ $(wc -l <"$scratch/out") -le 50 ]] || fail "the short form has $(wc -l <"$scratch/out") lines"
  shown=$(grep -c "^ *rule peb.def:[0-9]* .* stopped at column" "$scratch/out")
  counted=0
  while read -r count; do
    counted=$((counted + count))
  done < <(sed -n 's/^ *and \([0-9]*\) other rules that stopped at or before column [0-9]* (--all lists them)$/\1/p' "$scratch/out")
  [[ $shown -eq 9 ]] || fail "$shown rules shown, not 3 per statement"
  run "$dev" why --all hello.peb:2
  expect_exit 0 "Pebble's hello line, every rule"
  all=$(grep -c "^ *rule peb.def:[0-9]* .* stopped at column" "$scratch/out")
  [[ $((shown + counted)) -eq $all ]] || fail "$shown shown and $counted counted, but --all lists $all"
  grep -q "other rules" "$scratch/out" && fail "--all still counts rules left out"
  ;;
why-errors)
  run "$dev" why ok.calc:4
  expect_exit 2 "a line past the end"
  expect_error "zarvo-dev: ok.calc has no line 4"
  run "$dev" why --rule calc.def:15 walk.calc:1
  expect_exit 2 "a body line given as the rule"
  expect_error "zarvo-dev: calc.def:15 is not the pattern line of a rule; it belongs to the rule at line 14"
  run "$dev" why --rule loops.def:3 walk.calc:1
  expect_exit 2 "a rule of another definition"
  expect_error "zarvo-dev: the statements of walk.calc:1 are matched with calc.def, not loops.def"
  printf 'let x =  5\nlet y = 1\n' >early.calc
  run "$dev" why early.calc:2
  expect_exit 1 "a compile that fails before the line"
  expect_error "zarvo-dev: the compile ended before early.calc:2"
  grep -qxF "early.calc:1: error: No rule of the language definition matches this statement" "$scratch/out" ||
    fail "no report of the error that ended the compile"
  run "$dev" why missing.calc:1
  expect_exit 2 "a missing source"
  grep -qxF "Runtime error 2: cannot open 'missing.calc': No such file or directory" "$scratch/out" ||
    fail "no run-time error report for a missing source"
  # A rule that runs itself: the run-time error comes with the statements
  # running, the one that would start the 1001st body and the 1000 above it.
  run "$dev" why deep.loops:1
  expect_exit 40 "bodies nested too deep"
  grep -qxF "Runtime error 40: cannot evaluate '!(%x)': Too many levels of symbolic links" "$scratch/out" ||
    fail "no run-time error report"
  sed -n '/^Runtime error 40/,$p' "$scratch/out" >"$scratch/report"
  [[ $(sed -n 2p "$scratch/report") == "  in statement 'a'" ]] || fail "no failing statement"
  [[ $(grep -cxF "  generated by 'a' (rule loops.def:3)" "$scratch/report") -eq 1000 ]] ||
    fail "the chain does not hold the 1000 statements running"
  run "$dev" why --all --rule calc.def:3 walk.calc:1
  expect_exit 2 "--all with --rule"
  expect_error "zarvo-dev: --all and --rule do not go together"
  for usage in "" "walk.calc" "walk.calc:0" "walk.calc:x" "--rule walk.calc:1" "--frob walk.calc:1" "--all"; do
    # shellcheck disable=SC2086
    run "$dev" why $usage
    expect_exit 2 "bad usage '$usage'"
    grep -q "^Try 'zarvo-dev why --help'" "$scratch/err" || fail "no hint for '$usage'"
  done
  ;;
cover)
  run "$dev" cover ok.calc calls.calc
  expect_exit 0 "two sources that compile"
  expect_output "$expected/cover.txt"
  run "$dev" cover --json ok.calc calls.calc
  expect_exit 0 "the same as JSON"
  expect_output "$expected/cover.jsonl"
  # A source that fails counts up to its error and leaves the others whole,
  # before it or after it.
  for order in "walk.calc ok.calc" "ok.calc walk.calc"; do
    # shellcheck disable=SC2086
    run "$dev" cover $order
    expect_exit 1 "a source that does not compile ($order)"
    expect_output "$expected/cover-unused.txt"
    expect_error "walk.calc:2: error: No rule of the language definition matches this statement"
  done
  run "$dev" cover ok.calc missing.calc
  expect_exit 1 "a missing source"
  expect_error "Runtime error 2: cannot open 'missing.calc': No such file or directory"
  run "$dev" cover
  expect_exit 2 "no source"
  [[ $(ls) == "$before" ]] || fail "cover left files behind: $(ls)"
  ;;
*)
  fail "no such case"
  ;;
esac
echo "ok $case_name"
