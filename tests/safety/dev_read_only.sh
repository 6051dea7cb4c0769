#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# zarvo-dev run, build, trace and deps work in a source folder that takes no
# new file, as the installed examples are: the streams go to scratch folders,
# and nothing is written beside the source. Root may write anywhere, so the
# commands are then run as nobody, where the system lets them.
source "$(dirname "$0")/common.sh"

cd "$scratch"
mkdir src out
cp "$pebble"/*.peb "$pebble"/peb.def "$pebble"/../../cats.en src/
printf 'no rule takes this\n' >src/bad.peb
as_user=()
if [[ $(id -u) == 0 ]]; then
  chmod 755 "$scratch" src
  chmod 644 src/*
  chmod 1777 out
  cp "$dev" "$scratch/zarvo-dev-copy"
  dev=$scratch/zarvo-dev-copy
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  if ! "${as_user[@]}" test -x "$dev" 2>/dev/null; then
    skip "skipped: cannot run as nobody here"
  fi
else
  chmod 555 src
fi
export TMPDIR=$scratch/out
before=$(ls -lA --time-style=full-iso src)

# exit | command, run in src
cases=(
  "0|build hello.peb $scratch/out/hello.asm"
  "1|build bad.peb $scratch/out/bad.asm"
  "0|trace hello.peb"
  "0|deps -o $scratch/out/hello.d hello.peb hello.asm"
)
if have_dos_tools; then
  cases+=("0|run hello.peb" "1|run bad.peb" "0|run --keep $scratch/out/kept loop.peb")
fi
for entry in "${cases[@]}"; do
  expected=${entry%%|*}
  read -r -a command <<<"${entry#*|}"
  code=0
  (cd src && "${as_user[@]}" "$dev" "${command[@]}") </dev/null >"$scratch/stdout" 2>"$scratch/stderr" || code=$?
  [[ $code == "$expected" ]] ||
    fail "${command[*]}: exit $code, expected $expected: $(cat "$scratch/stdout" "$scratch/stderr")"
  [[ $(ls -lA --time-style=full-iso src) == "$before" ]] || fail "${command[*]}: src changed: $(ls -lA src)"
  [[ -z $(find out -maxdepth 1 -name 'zarvo-dev-*') ]] || fail "${command[*]}: left $(ls out)"
done
[[ -s out/hello.asm && -s out/hello.d && ! -e out/bad.asm ]] || fail "the outputs are $(ls out)"
if have_dos_tools; then
  [[ -s out/kept/loop.asm && -s out/kept/loop.com ]] || fail "run --keep kept $(ls out/kept)"
fi
# src goes with the scratch folder when the script ends.
chmod u+w src
