#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The installation as a user gets it, from the plain build tree: the Debian
# package built by cpack, unpacked with dpkg-deb -x into a scratch root (the
# machine itself is never changed) and checked with lintian; and the tree that
# `cmake --install --prefix` makes, which must hold the same files. The
# installed programs then run from a scratch folder outside the repository
# on the installed Pebble example, and must give what the build tree's zarvo
# gives; every installed manual page must render without a warning.
#
#   check_install.sh CMAKE CPACK BUILD_DIR ZARVO DEV_BUILT SOURCE_DIR
#
# DEV_BUILT is 1 when the build has zarvo-dev, 0 when it has not.
source "$(dirname "$0")/../common.sh"

if [[ $# -ne 6 ]]; then
  echo "usage: $0 CMAKE CPACK BUILD_DIR ZARVO DEV_BUILT SOURCE_DIR" >&2
  exit 1
fi
cmake=$1
cpack=$2
build=$(realpath "$3")
built_zarvo=$(realpath "$4")
dev_built=$5
source_dir=$(realpath "$6")
here=$(dirname "$(realpath "$0")")

# cpack needs dpkg-shlibdeps (dpkg-dev) and file to find the dependencies.
missing=()
for tool in dpkg-deb lintian dpkg-shlibdeps file man; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
if ((${#missing[@]} > 0)); then
  skip "${missing[*]} not found (apt-get install dpkg-dev lintian file man-db): skipped"
fi
make_scratch check_install keep

# ---- The package
"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/package" \
  >"$scratch/cpack.log" 2>&1 || { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
debs=("$scratch"/package/*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || fail "cpack made ${#debs[@]} packages, expected one"
deb=${debs[0]}
root=$scratch/root
dpkg-deb -x "$deb" "$root"

# The first entry of the Debian changelog names the package's version, and
# the control fields say what the package needs and suggests.
version=$(dpkg-deb -f "$deb" Version)
upstream=${version%-*}
first_entry=$(gzip -dc "$root/usr/share/doc/zarvo/changelog.Debian.gz" | head -n 1)
[[ $first_entry == "zarvo ($version) "* ]] ||
  fail "changelog.Debian starts with '$first_entry', not with version $version"
[[ $(dpkg-deb -f "$deb" Package) == zarvo ]] || fail "the package is not named zarvo"
[[ $(dpkg-deb -f "$deb" Section) == devel ]] || fail "the package's section is not devel"
[[ $(dpkg-deb -f "$deb" Depends) == *libc6* ]] || fail "no libc6 in Depends: dpkg-shlibdeps did not run"
[[ $(dpkg-deb -f "$deb" Suggests) == "nasm, dosbox" ]] || fail "Suggests is not 'nasm, dosbox'"

# initial-upload-closes-no-bugs: the package is not uploaded to Debian, so
# there is no request-for-packaging bug for its first changelog entry to close.
if ! lintian --fail-on error,warning --suppress-tags initial-upload-closes-no-bugs \
    "$deb" >"$scratch/lintian.log" 2>&1; then
  cat "$scratch/lintian.log" >&2
  fail "lintian found errors or warnings"
fi

# ---- cmake --install gives the same tree as the package
prefix=$scratch/prefix
"$cmake" --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1 ||
  { cat "$scratch/install.log" >&2; fail "cmake --install failed"; }
files_in() { (cd "$1" && find . ! -type d | LC_ALL=C sort); }
if ! diff -u <(files_in "$root/usr") <(files_in "$prefix") >&2; then
  fail "the package (-) and cmake --install (+) install different files"
fi

expected=(
  bin/zarvo share/zarvo/cats.en
  share/man/man1/zarvo.1.gz share/man/man5/zarvo-def.5.gz
  share/doc/zarvo/README.md share/doc/zarvo/NEWS.md share/doc/zarvo/copyright
  share/doc/zarvo/changelog.Debian.gz
  share/doc/zarvo/docs/definition-files.md share/doc/zarvo/examples/pebble/peb.def
  share/doc/zarvo/examples/pebble/hello.peb share/doc/zarvo/examples/pebble/hello.out
  share/bash-completion/completions/zarvo
  share/vim/vimfiles/syntax/zarvo.vim share/vim/vimfiles/syntax/zarvo_forms.vim
  share/vim/vimfiles/ftdetect/zarvo.vim
)
dev_files=(bin/zarvo-dev share/man/man1/zarvo-dev.1.gz share/bash-completion/completions/zarvo-dev)
if [[ $dev_built == 1 ]]; then
  expected+=("${dev_files[@]}")
else
  for file in "${dev_files[@]}"; do
    [[ ! -e $prefix/$file ]] || fail "$file is installed, but this build has no zarvo-dev"
  done
fi
for file in "${expected[@]}"; do
  [[ -f $prefix/$file ]] || fail "cmake --install did not install $file"
done
[[ -x $prefix/bin/zarvo && -x $root/usr/bin/zarvo ]] || fail "bin/zarvo is not executable"

# ---- The installed docs link only to installed files: every relative link
# of every installed Markdown file, and every /usr/share path a manual page
# names, is in the package.
while IFS= read -r -d '' doc; do
  while IFS= read -r target; do
    target=${target%%#*}
    [[ -z $target || $target =~ ^[a-z]+: ]] && continue
    [[ -e $(dirname "$doc")/$target ]] ||
      fail "${doc#"$root"} links to $target, which is not installed"
  done < <(grep -o '\]([^)]*)' "$doc" | sed 's/^](//; s/)$//')
done < <(find "$root/usr/share/doc" -name '*.md' -print0)
for page in "$root"/usr/share/man/man*/*; do
  while IFS= read -r path; do
    [[ -e $root$path ]] || fail "${page#"$root"} names $path, which is not installed"
  done < <(gzip -dc "$page" | sed 's/\\-/-/g' | grep -o '/usr/share/[A-Za-z0-9_./-]*' |
             sed 's/[.]*$//')
done

# ---- The packaged programs: hardened when the build is (ZARVO_HARDENED=1),
# and without the compilers' .comment section either way
for program in "$root"/usr/bin/*; do
  [[ $(readelf -S "$program") != *' .comment '* ]] || fail "$program has a .comment section"
  [[ ${ZARVO_HARDENED:-0} == 1 ]] || continue
  [[ $(readelf -h "$program") =~ Type:\ +DYN ]] || fail "$program is not position-independent"
  [[ $(readelf -l "$program") == *GNU_RELRO* ]] || fail "$program has no read-only relocations"
  [[ $(readelf -d "$program") == *BIND_NOW* ]] || fail "$program does not bind at start"
  [[ $(nm -D "$program") == *__stack_chk_fail* ]] ||
    fail "$program has no stack canaries"
done

# ---- Manual pages: every program has one, and every page renders cleanly
for program in "$root"/usr/bin/*; do
  name=$(basename "$program")
  [[ -f $root/usr/share/man/man1/$name.1.gz ]] || fail "$name has no manual page"
done
pages=("$root"/usr/share/man/man*/*)
for page in "${pages[@]}" "$root/usr/share/doc/zarvo/changelog.Debian.gz"; do
  # gzip -n: no file name (flag byte 0) and no time (bytes 4 to 7 zero)
  header=$(od -An -tx1 -j3 -N5 "$page" | tr -d ' \n')
  [[ $header == 0000000000 ]] || fail "$page was not compressed with gzip -n"
done
bash "$here/check_man_pages.sh" "${pages[@]}" >"$scratch/man.log" 2>&1 ||
  { cat "$scratch/man.log" >&2; fail "an installed manual page does not render cleanly"; }
# Every footer names the package's upstream version.
for page in "${pages[@]}"; do
  title=$(gzip -dc "$page" | grep -m 1 '^\.TH ')
  [[ $title == *" \"Zarvo $upstream\" "* ]] || fail "$page: '$title' does not name Zarvo $upstream"
done

# ---- The unpacked programs on the unpacked example, outside the repository
installed=$root/usr/bin/zarvo
work=$scratch/work
cp -r "$root/usr/share/doc/zarvo/examples/pebble" "$work"
cd "$work"
samples=()
for expected_output in *.out; do
  samples+=("${expected_output%.out}.peb")
done
for sample in "${samples[@]}"; do
  stem=${sample%.peb}
  "$installed" "$sample" "$stem.installed.asm" >"$stem.log" 2>&1 ||
    { cat "$stem.log" >&2; fail "the installed zarvo failed on $sample"; }
  "$built_zarvo" "$sample" "$stem.built.asm" >"$stem.log" 2>&1 ||
    { cat "$stem.log" >&2; fail "the build tree's zarvo failed on $sample"; }
  cmp -s "$stem.installed.asm" "$stem.built.asm" ||
    fail "the installed zarvo compiles $sample differently from the build tree's"
done

# The installed catalog is found through NLSPATH, as zarvo(1) says, and
# without it from the program's own folder, with no cats.en at hand.
mkdir "$scratch/elsewhere"
cp peb.def lib.peb "$scratch/elsewhere"
cd "$scratch/elsewhere"
printf 'undeclared := 1\n' >bad.peb
status=0
NLSPATH=$root/usr/share/zarvo LANG=en "$installed" bad.peb >report.txt || status=$?
[[ $status -eq 1 ]] || fail "error 7 with the installed catalog exited with $status, expected 1"
message=$(sed -n 's/^1\.7://p' "$root/usr/share/zarvo/cats.en")
[[ $(head -n 1 report.txt | tr -d '\r') == "$message" ]] ||
  fail "the report does not start with the installed catalog's text of error 7"
status=0
env -u NLSPATH -u LANG "$installed" bad.peb >report.txt || status=$?
[[ $status -eq 1 ]] || fail "error 7 without NLSPATH exited with $status, expected 1"
[[ $(head -n 1 report.txt | tr -d '\r') == "$message" ]] ||
  fail "without NLSPATH the report does not start with the installed catalog's text"

# ---- zarvo-dev, when this build has it
cd "$work"
if [[ $dev_built == 1 ]]; then
  dev=$root/usr/bin/zarvo-dev
  line=$("$dev" --version | head -n 1) || fail "zarvo-dev --version failed"
  [[ $line == "zarvo-dev (Zarvo) $upstream build #5" ]] ||
    fail "zarvo-dev --version says '$line', the package is $upstream"
  for sample in "${samples[@]}"; do
    stem=${sample%.peb}
    "$dev" build "$sample" "$stem.dev.asm" >"$stem.log" 2>&1 ||
      { cat "$stem.log" >&2; fail "zarvo-dev build failed on $sample"; }
    grep -av '^%line' "$stem.dev.asm" >"$stem.unmarked.asm" || true
    cmp -s "$stem.unmarked.asm" "$stem.built.asm" ||
      fail "zarvo-dev build $sample, without its %line markers, differs from zarvo's output"
  done
  if command -v nasm >/dev/null && command -v dosbox >/dev/null; then
    status=0
    "$dev" run hello.peb </dev/null >hello.got 2>hello.log || status=$?
    [[ $status -eq $(tr -d ' \r\n' <hello.exit) ]] ||
      { cat hello.log >&2; fail "zarvo-dev run hello.peb exited with $status"; }
    cmp -s hello.got hello.out || fail "zarvo-dev run hello.peb printed something else than hello.out"
  else
    skip_part "nasm or dosbox not found: zarvo-dev run not checked"
  fi
else
  echo "this build has no zarvo-dev: only zarvo checked"
fi

cd /
rm -rf "$scratch"
echo "ok: $(basename "$deb") built, unpacked, linted and run; cmake --install gives the same files"
