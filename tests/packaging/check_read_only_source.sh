#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Configuring, building and testing must write nothing into the source tree.
# A copy of the source is made read-only and built and tested in a build
# tree of its own, run as nobody when the suite runs as root (root may
# write anywhere). Whoever runs it, a list of every file in the copy, with
# its size, mode, time and checksum, must be the same afterwards.
#
#   check_read_only_source.sh CMAKE CTEST SOURCE_DIR CXX_COMPILER
#
# The copy's suite runs without this test and the reproducible-package test,
# which build the whole project again.
source "$(dirname "$0")/../common.sh"

if [[ $# -ne 4 ]]; then
  echo "usage: $0 CMAKE CTEST SOURCE_DIR CXX_COMPILER" >&2
  exit 1
fi
cmake=$1
ctest=$2
source_dir=$(realpath "$3")
cxx=$4
here=$(dirname "$(realpath "$0")")
jobs=$(nproc 2>/dev/null || echo 2)

make_scratch check_read_only keep

source=$scratch/source
bash "$here/copy_source.sh" "$source_dir" "$source"
chmod -R a-w "$source"
manifest() {
  (cd "$source" && find . -printf '%p %y %s %m %T@\n' | LC_ALL=C sort &&
     find . -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum)
}
manifest >"$scratch/before"

build=$scratch/build
mkdir -p "$build" "$scratch/home" "$scratch/tmp"
as_user=()
if [[ $(id -u) == 0 ]]; then
  chmod 755 "$scratch"
  chown 65534:65534 "$build" "$scratch/home" "$scratch/tmp"
  if setpriv --reuid=65534 --regid=65534 --clear-groups test -r "$source/CMakeLists.txt" \
      2>/dev/null; then
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  else
    echo "cannot run as nobody here: built as root, the file list alone shows a write"
  fi
fi
run() {
  "${as_user[@]}" env HOME="$scratch/home" TMPDIR="$scratch/tmp" "$@"
}

status=0
{
  run "$cmake" -S "$source" -B "$build" -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON &&
  run "$cmake" --build "$build" -j "$jobs" &&
  run "$ctest" --test-dir "$build" -j "$jobs" --output-on-failure \
    -E '^(packaging\.read_only_source|install\.reproducible_package)$'
} >"$scratch/log" 2>&1 || status=$?

manifest >"$scratch/after"
if ! diff -u "$scratch/before" "$scratch/after" >"$scratch/diff"; then
  head -n 50 "$scratch/diff" >&2
  fail "configuring, building or testing changed the source tree (- before, + after)"
fi
if [[ $status -ne 0 ]]; then
  tail -n 60 "$scratch/log" >&2
  fail "configuring, building or testing the read-only source failed"
fi
grep -a "tests passed" "$scratch/log" || true
chmod -R u+w "$source"
rm -rf "$scratch"
echo "ok: configured, built and tested from a read-only source tree, which is unchanged"
