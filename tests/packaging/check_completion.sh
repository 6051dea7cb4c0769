#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The bash completions of zarvo and zarvo-dev, run on a table of command
# lines in a scratch folder of sources, definitions and other files.
#
#   check_completion.sh COMPLETIONS_DIR
set -uo pipefail

if [[ $# -ne 1 ]]; then
  echo "usage: $0 COMPLETIONS_DIR" >&2
  exit 1
fi
completions=$(realpath "$1")
scratch=$(mktemp -d "${TMPDIR:-/tmp}/check_completion.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"

# peb.def makes .peb sources known here; sub/abc.def makes .abc known only in
# sub/, which is where "zarvo-dev run" looks but zarvo does not; ".def" is
# the definition of "prog." (no extension after the dot).
mkdir sub keep
touch peb.def hello.peb lib.peb 'my prog.peb' notes.txt out.asm prog. .def \
  sub/x.peb sub/y.abc sub/abc.def

. "$completions/zarvo"
. "$completions/zarvo-dev"

failures=0
# check EXPECTED WORD...: completes the last WORD of the command line WORD...;
# EXPECTED is the sorted replies joined by "|".
check() {
  local expected=$1 got
  shift
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMPREPLY=()
  case $1 in
    zarvo) _zarvo ;;
    zarvo-dev) _zarvo_dev ;;
  esac
  got=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd '|')
  if [[ $got != "$expected" ]]; then
    echo "FAIL: $*: expected '$expected', got '$got'" >&2
    failures=$((failures + 1))
  fi
}

# zarvo: argument 1 is a source whose EXT.def is here, or a screen switch
check 'hello.peb|keep|lib.peb|my prog.peb|prog.|sub' zarvo ''
check 'hello.peb' zarvo h
check 'sub/x.peb' zarvo sub/
check 'my prog.peb' zarvo 'my\ p'
check 'my prog.peb' zarvo "'my"
check '--help|--version|-h|-v' zarvo -
check '--help' zarvo --h
check '/?' zarvo '/?'
# argument 2 is any file, argument 3 a trace switch, nothing after that
check 'out.asm' zarvo hello.peb o
check 'notes.txt' zarvo hello.peb n
check '-vc|-vd' zarvo hello.peb out.asm -
check '-vc|-vd' zarvo hello.peb out.asm ''
check '' zarvo hello.peb out.asm -vd ''
check '' zarvo --help ''

# zarvo-dev: the commands, then each command's options and arguments
check '--help|--version|build|cover|deps|lint|lsp|run|test|trace|why' zarvo-dev ''
check 'test|trace' zarvo-dev t
check 'trace' zarvo-dev tr
check '--all|--help|--json|--rule|--version' zarvo-dev why -
check 'peb.def' zarvo-dev why --rule p
check 'hello.peb' zarvo-dev why --rule peb.def:3 h
check '' zarvo-dev why hello.peb:1 ''
check 'hello.peb' zarvo-dev cover hello.peb h
check '--help|--json|--version' zarvo-dev trace -
check 'hello.peb' zarvo-dev trace h
check '' zarvo-dev trace hello.peb ''
check 'out.asm' zarvo-dev build hello.peb o
check '' zarvo-dev build hello.peb out.asm ''
check '--help|--version|-o' zarvo-dev deps -
check 'out.asm' zarvo-dev deps -o o
check 'hello.peb' zarvo-dev deps -o hello.d h
check 'out.asm' zarvo-dev deps -o hello.d hello.peb o
check '--|--help|--keep|--timeout|--verbose|--version' zarvo-dev run -
check 'sub/y.abc' zarvo-dev run sub/
check 'keep' zarvo-dev run --keep k
check '' zarvo-dev run hello.peb -- ''
check '' zarvo-dev run hello.peb a ''
check '' zarvo-dev run hello.peb --
check 'hello.peb' zarvo-dev run -- h
check '' zarvo-dev run -- hello.peb -
check '' zarvo-dev run --timeout ''
check 'hello.peb' zarvo-dev run --timeout 5 h
check '--cover|--help|--junit|--tap|--timeout|--update|--verbose|--version|-j|-v' zarvo-dev test -
check '--help|--stdio|--version' zarvo-dev lsp -
check '' zarvo-dev lsp ''
check 'hello.peb|keep|lib.peb|my prog.peb|prog.|sub' zarvo-dev test ''
check 'sub/y.abc' zarvo-dev test -j 2 hello.peb sub/
check 'notes.txt' zarvo-dev test --junit n
check '' zarvo-dev test -j ''
check '-Wno-section-end|-Wno-shadowed-rule' zarvo-dev lint -Wno-s
check '.def|keep|peb.def|sub' zarvo-dev lint ''
check 'sub/abc.def' zarvo-dev lint sub/
check '' zarvo-dev frobnicate ''

if ((failures > 0)); then
  echo "$failures completion cases failed" >&2
  exit 1
fi
echo "ok: every completion case"
