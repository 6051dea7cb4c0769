#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The message catalog installed with the program is found without NLSPATH
# and without a cats.en at hand, from where the program itself lies
# (bin/../share/zarvo/cats.en), also once the installed tree is moved, and
# under the LANG values Debian sets; the build tree's zarvo, which has no
# such catalog beside it, still prints the catalog-less text and exits with
# the error number. The tree is made with cmake --install and DESTDIR in a
# scratch folder.
#
#   check_installed_catalog.sh CMAKE BUILD_DIR ZARVO
source "$(dirname "$0")/../common.sh"

if [[ $# -ne 3 ]]; then
  echo "usage: $0 CMAKE BUILD_DIR ZARVO" >&2
  exit 1
fi
cmake=$1
build=$(realpath "$2")
built_zarvo=$(realpath "$3")

make_scratch check_catalog keep

DESTDIR=$scratch/staged "$cmake" --install "$build" --prefix /opt/zarvo >"$scratch/install.log" 2>&1 ||
  { cat "$scratch/install.log" >&2; fail "cmake --install failed"; }
catalog=$scratch/staged/opt/zarvo/share/zarvo/cats.en
[[ -f $catalog ]] || fail "no catalog installed at share/zarvo/cats.en"
message=$(sed -n 's/^1\.5://p' "$catalog")

mkdir "$scratch/work"
cd "$scratch/work"
printf '/.\n!known\n+ nop\n!\n/.\n' >abc.def
printf 'unknown\n' >prog.abc
expected_report=$(printf '%s\r\n  prog.abc(1): unknown\r' "$message")
fallback='Sorry, This program has problems, but i don'"'"'t know what they are'

# zarvo | LANG ("-" unset) | NLSPATH ("-" unset) | exit
cases=(
  "installed|-|-|1"
  "installed|en_US.UTF-8|-|1"
  "installed|C.UTF-8|-|1"
  "installed|C|$scratch/nowhere|1"
  "installed|de_DE@euro|$scratch/nowhere|1"
  "moved|-|-|1"
  "built|-|-|5"
  "built|en_US.UTF-8|-|5"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r which language search expected_exit <<<"$entry"
  case $which in
  installed) program=$scratch/staged/opt/zarvo/bin/zarvo ;;
  moved)
    [[ -d $scratch/moved ]] || cp -r "$scratch/staged/opt/zarvo" "$scratch/moved"
    rm -rf "$scratch/staged"
    program=$scratch/moved/bin/zarvo
    ;;
  built) program=$built_zarvo ;;
  esac
  environment=(-u NLSPATH -u LANG)
  [[ $language == - ]] || environment+=("LANG=$language")
  [[ $search == - ]] || environment+=("NLSPATH=$search")
  label="$which zarvo, LANG $language, NLSPATH $search"
  status=0
  env "${environment[@]}" "$program" prog.abc out.asm >report.txt || status=$?
  [[ $status == "$expected_exit" ]] || fail "$label: exit $status, expected $expected_exit"
  if [[ $expected_exit == 1 ]]; then
    [[ $(cat report.txt) == "$expected_report" ]] ||
      fail "$label: printed $(cat -v report.txt), not the installed catalog's report"
  else
    [[ $(head -n 1 report.txt) == "$fallback"$'\r' ]] ||
      fail "$label: printed $(cat -v report.txt), not the catalog-less text"
  fi
done
echo "ok: the installed catalog is found from the program's folder"
