#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the optimised zarvo into BUILD_DIR (default build-release): a Release
# build that, with GCC, is built twice: once to record where a training run
# spends its time, then again using that profile (profile-guided
# optimisation). The training compiles a generated program in Tally
# (bench/pgo/tally.def, the statements most small languages have) and the
# Pebble examples. Prints the path of the binary last.
#
#   bash bench/release-build.sh [BUILD_DIR]
#
# ZARVO_PGO=0 skips the training; ZARVO_JOBS=N builds with N jobs (default: all cores). If the training fails, the build is made
# without it (and says so).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
build="${1:-build-release}"
jobs="${ZARVO_JOBS:-$(nproc 2>/dev/null || echo 2)}"

configure() {
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DZARVO_TESTS=OFF -DZARVO_PROFILE="$1" >/dev/null
}

make_zarvo() {
  cmake --build "$build" --target zarvo -j "$jobs" >/dev/null
}

train() {
  local zarvo
  zarvo="$(cd "$build" && pwd)/zarvo"
  local work="$build/pgo-training"
  rm -rf "$build/profile" "$work"
  mkdir -p "$work"
  cp bench/pgo/tally.def cats.en "$work/"
  awk -v lines=200000 -f bench/pgo/make-training.awk > "$work/train.tally"
  cp examples/pebble/peb.def examples/pebble/lib.peb "$work/"
  for _ in $(seq 400); do
    cat examples/pebble/{hello,arith,loop,procs,fizzbuzz}.peb
  done > "$work/train.peb"
  (cd "$work" && "$zarvo" train.tally train.asm >/dev/null && "$zarvo" train.peb train-peb.asm >/dev/null)
}

if [ "${ZARVO_PGO:-1}" != 0 ]; then
  configure generate
  make_zarvo
  if train; then
    configure use
  else
    echo "release-build.sh: the training run failed; building without a profile" >&2
    configure ""
  fi
else
  configure ""
fi
make_zarvo
echo "$build/zarvo"
