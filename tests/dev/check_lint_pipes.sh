#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# zarvo-dev lint reads each definition once: through a pipe, /dev/stdin, a
# process substitution and a FIFO it gives the findings of the file itself.
#   check_lint_pipes.sh ZARVO_DEV DEFINITION
source "$(dirname "$0")/../common.sh"
dev=$1 definition=$2
make_scratch check_lint_pipes

# The findings with the file's name taken out, and the exit code.
findings() {
  local name=$1
  shift
  local code=0
  "$@" >"$scratch/out" || code=$?
  sed "s|^$name:||" "$scratch/out"
  echo "exit $code"
}

cd "$(dirname "$definition")"
expected=$(findings "$(basename "$definition")" "$dev" lint "$(basename "$definition")")
[ "$(echo "$expected" | wc -l)" -gt 2 ] || { echo "no findings in $definition"; exit 1; }
failed=0
check() {
  local what=$1 got=$2
  if [ "$got" != "$expected" ]; then
    echo "FAIL $what:"
    diff <(echo "$expected") <(echo "$got") || true
    failed=1
  fi
}
check "pipe into /dev/stdin" "$(cat "$definition" | findings /dev/stdin "$dev" lint /dev/stdin)"
check "process substitution" \
  "$(findings '/dev/fd/[0-9]*' "$dev" lint <(cat "$definition"))"
mkfifo "$scratch/fifo.def"
cat "$definition" >"$scratch/fifo.def" &
check "FIFO" "$(findings "$scratch/fifo.def" "$dev" lint "$scratch/fifo.def")"
wait
exit $failed
