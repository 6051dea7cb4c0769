#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The whole test suite: a plain build, a build with AddressSanitizer and
# UndefinedBehaviorSanitizer, each with every unit, golden and DOS test, and a
# short run of every fuzz target (when clang is installed).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

run_suite() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON "$@"
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

run_suite build
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  run_suite build-sanitize -DZARVO_SANITIZE=ON -DZARVO_UNITY=OFF
if command -v clang++ >/dev/null; then
  CXX=clang++ run_suite build-fuzz -DZARVO_FUZZ=ON
else
  echo "clang++ not found: fuzz smoke runs skipped"
fi
