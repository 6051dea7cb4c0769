#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the optimised Zarvo (bench/release-build.sh) and the two helper
# programs, then runs the workloads through Zarvo, a bare line copy and GNU m4
# and prints the table.
#
#   bash bench/run.sh [--quick] [--runs N] [--only abcd] [--timeout S]
#                     [--work DIR] [--zarvo PATH]
#
# --zarvo PATH skips the build and measures that binary instead. Everything
# is made under build-release/ (the workloads in build-release/bench-work
# unless --work says otherwise); the table is also kept there as last-run.txt.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
build=build-release
work="$build/bench-work"
zarvo=""
pass=()
while [ $# -gt 0 ]; do
  case "$1" in
    --work) work="$2"; shift 2 ;;
    --zarvo) zarvo="$2"; shift 2 ;;
    --runs|--only|--timeout) pass+=("$1" "$2"); shift 2 ;;
    --quick) pass+=("$1"); shift ;;
    -h|--help) sed -n '2,11p' "${BASH_SOURCE[0]}"; exit 0 ;;
    *) echo "run.sh: unknown option $1" >&2; exit 2 ;;
  esac
done

if ! command -v m4 >/dev/null; then
  echo "run.sh: installing GNU m4" >&2
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq m4 >/dev/null
fi

if [ -z "$zarvo" ]; then
  zarvo="$(bash bench/release-build.sh "$build" | tail -n 1)"
  [ -x "$zarvo" ] || { echo "run.sh: no zarvo binary under $build" >&2; exit 1; }
fi

tools="$build/bench-tools"
mkdir -p "$tools" "$work"
for tool in line_copy run_stat wl_translate; do
  if [ ! -x "$tools/$tool" ] || [ "bench/tools/$tool.cpp" -nt "$tools/$tool" ]; then
    "${CXX:-c++}" -O2 -std=c++20 -o "$tools/$tool" "bench/tools/$tool.cpp"
  fi
done

python3 bench/bench.py --zarvo "$zarvo" --line-copy "$tools/line_copy" \
  --run-stat "$tools/run_stat" --hand "$tools/wl_translate" --work "$work" "${pass[@]}" | tee "$build/last-run.txt"
