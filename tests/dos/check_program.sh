#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# One end-to-end check: compile a sample program with zarvo, assemble and run
# it in DOSBox (DOS_BOX_RUN, the tests' dos_box_run), and compare its output
# bytes and exit code with the expected ones.
#
#   check_program.sh ZARVO DOS_BOX_RUN SOURCE
#
# SOURCE is a sample next to its definition file, e.g. examples/pebble/hello.peb;
# its folder holds hello.out (the exact output, CR LF line ends), hello.exit
# (the exit code) and, when the program takes arguments, hello.args (one
# argument a line). A SOURCE ending in .asm is not compiled, only run.
#
# The sample's folder is copied into a scratch folder of its own and zarvo runs
# there, because it reads definitions and includes from the current directory
# and writes code.$$$ and data.$$$ into it. The scratch folder is removed when
# the check passes and kept for a look when it fails. Without nasm or dosbox
# the check is skipped (exit 77).
source "$(dirname "$0")/../common.sh"

if [[ $# -ne 3 ]]; then
  echo "usage: $0 ZARVO DOS_BOX_RUN SOURCE" >&2
  exit 1
fi
zarvo=$(realpath "$1")
dos_box_run=$(realpath "$2")
source_path=$(realpath "$3")
folder=$(dirname "$source_path")
source_name=$(basename "$source_path")
stem=${source_name%.*}

have_dos_tools || skip "nasm or dosbox not found: $source_name skipped"
make_scratch check_program keep
fail_label=$source_name

find "$folder" -maxdepth 1 -type f -exec cp -p {} "$scratch"/ \;
cd "$scratch"

if [[ $source_name == *.asm ]]; then
  asm=$source_name
else
  asm=$stem.asm
  rm -f "$asm"
  status=0
  "$zarvo" "$source_name" "$asm" >zarvo.log 2>&1 || status=$?
  if [[ $status -ne 0 ]]; then
    cat zarvo.log >&2
    fail "zarvo exited with $status"
  fi
  if [[ -e 'code.$$$' || -e 'data.$$$' ]]; then
    fail 'zarvo left code.$$$ or data.$$$ behind after a successful run'
  fi
fi

arguments=()
if [[ -f $stem.args ]]; then
  mapfile -t arguments <"$stem.args"
fi
status=0
code=$("$dos_box_run" "$asm" "$stem.got" "${arguments[@]}") || status=$?
if [[ $status -ne 0 ]]; then
  fail "the program did not run (dos_box_run status $status)"
fi

expected_code=$(tr -d ' \r\n' <"$stem.exit")
if ! cmp -s "$stem.got" "$stem.out"; then
  echo "--- expected output (cat -A)" >&2
  cat -A "$stem.out" >&2
  echo "--- actual output (cat -A)" >&2
  cat -A "$stem.got" >&2
  fail "the output differs"
fi
if [[ $code != "$expected_code" ]]; then
  fail "exit code $code, expected $expected_code"
fi

cd /
rm -rf "$scratch"
echo "ok $source_name: output and exit code $code as expected"
