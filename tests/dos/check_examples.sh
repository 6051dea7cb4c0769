#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The sample programs of every example language, through zarvo-dev test:
# each source with its expected results beside it (NAME.out, NAME.exit,
# NAME.err, and NAME.in and NAME.args for its input and arguments) is
# compiled, assembled with nasm -w+all and run in DOSBox. --cover shows in
# the log which rules no sample takes, and keeps that path in use.
#
#   check_examples.sh ZARVO_DEV EXAMPLES_DIR
#
# Every test must pass, at least one must be found, and nothing may be
# printed on standard error: no NASM warning and no compile report. The
# examples are copied into a scratch folder first, since a compile writes
# code.$$$ and data.$$$ beside the source for a while. Without nasm or
# dosbox the check is skipped (exit 77).
source "$(dirname "$0")/../common.sh"

if [[ $# -ne 2 ]]; then
  echo "usage: $0 ZARVO_DEV EXAMPLES_DIR" >&2
  exit 2
fi
dev=$(realpath "$1")
examples=$(realpath "$2")
have_dos_tools || skip "nasm or dosbox not found: the examples are not run"
make_scratch check_examples

cp -R "$examples"/. "$scratch"/
# A read-only source gives read-only copies, which the run must write beside.
chmod -R u+w "$scratch"
cd "$scratch"
temporary_files() { find . -name 'code.$$$' -o -name 'data.$$$' | sort; }
left_before=$(temporary_files)
status=0
"$dev" test --cover --timeout 60 >"$scratch/.out" 2>"$scratch/.err" || status=$?
cat "$scratch/.out"
if [[ -s "$scratch/.err" ]]; then
  echo "FAIL: zarvo-dev test printed on standard error:" >&2
  cat "$scratch/.err" >&2
  exit 1
fi
if [[ $status -ne 0 ]]; then
  echo "FAIL: zarvo-dev test exited with $status" >&2
  exit 1
fi
grep -q '^[1-9][0-9]* passed, 0 failed$' "$scratch/.out" || { echo "FAIL: no test found" >&2; exit 1; }
grep -q "^[a-z]*/[a-z]*\.def:[0-9]*: [0-9]* '" "$scratch/.out" || { echo "FAIL: no rule counts" >&2; exit 1; }
[[ $(temporary_files) == "$left_before" ]] ||
  { echo "FAIL: temporary files left behind: $(temporary_files)" >&2; exit 1; }
