#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Two package builds of the same source must give the same .deb, byte for
# byte: each from a copy of the source in a folder of its own (of another
# depth and length), the second later, with other file times, another time
# zone and locale. Each copy is made a git repository whose last
# commit is the same, so that both take their time from it. When the two
# differ, diffoscope (where installed) shows where. The second is packed
# once more under umask 077, which must not change what the package holds.
#
#   check_reproducible.sh CMAKE CPACK SOURCE_DIR
source "$(dirname "$0")/../common.sh"

if [[ $# -ne 3 ]]; then
  echo "usage: $0 CMAKE CPACK SOURCE_DIR" >&2
  exit 1
fi
cmake=$1
cpack=$2
source_dir=$(realpath "$3")
here=$(dirname "$(realpath "$0")")
jobs=$(nproc 2>/dev/null || echo 2)

make_scratch check_reproducible keep

# A fixed commit time, far from any file time the copies get.
commit_time=1767225600
make_commit() {
  git -C "$1" init -q
  git -C "$1" add -A
  GIT_AUTHOR_DATE="@$commit_time +0000" GIT_COMMITTER_DATE="@$commit_time +0000" \
    git -C "$1" -c user.name=zarvo -c user.email=zarvo@invalid -c commit.gpgsign=false \
    commit -q -m "the same commit"
}

# build_package COPY: configures and builds COPY in COPY/build and packs it
# into COPY/package.
build_package() {
  local copy=$1
  "$cmake" -S "$copy" -B "$copy/build" -DZARVO_TESTS=OFF >"$copy.log" 2>&1 &&
    "$cmake" --build "$copy/build" -j "$jobs" >>"$copy.log" 2>&1 &&
    "$cpack" -G DEB --config "$copy/build/CPackConfig.cmake" -B "$copy/package" \
      >>"$copy.log" 2>&1 ||
    { cat "$copy.log" >&2; fail "the build in $copy failed"; }
}

unset SOURCE_DATE_EPOCH
first=$scratch/a
second=$scratch/another/folder/for-the-second-build
bash "$here/copy_source.sh" "$source_dir" "$first"
bash "$here/copy_source.sh" "$source_dir" "$second"
touch -d '2001-02-03 04:05:06' "$second"
find "$second" -exec touch -h -d '2001-02-03 04:05:06' {} +
if command -v git >/dev/null; then
  make_commit "$first"
  make_commit "$second"
  expected_time=$commit_time
else
  echo "git not found: both builds take their time from packaging/debian/changelog"
  expected_time=""
fi

umask 022
build_package "$first"
(export TZ=Pacific/Kiritimati LC_ALL=C.UTF-8 LANG=C.UTF-8 && build_package "$second")

debs=("$first"/package/*.deb "$second"/package/*.deb)
[[ ${#debs[@]} -eq 2 && -f ${debs[0]} && -f ${debs[1]} ]] || fail "expected one .deb from each build"
if ! cmp -s "${debs[0]}" "${debs[1]}"; then
  if command -v diffoscope >/dev/null; then
    timeout 300 diffoscope --text "$scratch/diffoscope.txt" "${debs[@]}" >/dev/null 2>&1 || true
    head -n 200 "$scratch/diffoscope.txt" >&2
  else
    echo "(diffoscope not found: apt-get install diffoscope-minimal shows where they differ)" >&2
  fi
  fail "two builds of the same source gave different packages"
fi

# Packed again under umask 077, the package holds the same: cpack takes the
# modes of the folders it makes from the umask, and only the modes of the
# .deb's own members may show it.
(umask 077 && "$cpack" -G DEB --config "$second/build/CPackConfig.cmake" -B "$scratch/private" \
   >"$scratch/private.log" 2>&1) || { cat "$scratch/private.log" >&2; fail "cpack under umask 077 failed"; }
private=("$scratch"/private/*.deb)
for member in debian-binary control.tar.gz data.tar.gz; do
  cmp -s <(ar p "${debs[0]}" "$member") <(ar p "${private[0]}" "$member") ||
    fail "packed under umask 077, the package's $member differs"
done

# The time in the package is the last commit's: every member of the archive
# and every file in it carries it.
if [[ -n $expected_time ]]; then
  TZ=UTC ar tv "${debs[0]}" | grep -v " $(date -u -d "@$expected_time" '+%b %e %H:%M %Y') " >&2 &&
    fail "a member of the .deb does not carry the last commit's time"
  stamp=$(date -u -d "@$expected_time" '+%Y-%m-%d %H:%M')
  if TZ=UTC dpkg-deb -c "${debs[0]}" | grep -v " $stamp " >&2; then
    fail "a file in the .deb does not carry the last commit's time ($stamp)"
  fi
fi

rm -rf "$scratch"
echo "ok: two builds from two folders gave the same $(basename "${debs[0]}")"
