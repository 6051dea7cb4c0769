#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The licence as the source and the package state it: LICENSE holds the MIT
# licence of the Zarvo authors, packaging/debian/copyright, in Debian's
# machine-readable form, gives every file that same licence with the same
# text, and every source file (C++, CMake, shell, Python, awk, Vim, roff,
# JavaScript, Lua, Emacs Lisp, the hand-written DOS programs) says so atop:
# on its first line, or on its second after a #! line or an editor's -*-
# mode line.
#
#   check_licence.sh SOURCE_DIR
source "$(dirname "$0")/../common.sh"

if [[ $# -ne 1 ]]; then
  echo "usage: $0 SOURCE_DIR" >&2
  exit 1
fi
source_dir=$(realpath "$1")
licence=$source_dir/LICENSE
copyright=$source_dir/packaging/debian/copyright

[[ $(head -n 1 "$licence") == "MIT License" ]] || fail "LICENSE does not start with 'MIT License'"
grep -qx 'Copyright (c) [0-9]* the Zarvo authors' "$licence" ||
  fail "LICENSE has no copyright line of the Zarvo authors"

# copyright: a header paragraph, then paragraphs split by empty lines.
[[ $(head -n 1 "$copyright") == \
   "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ]] ||
  fail "copyright does not start with the Format line of the machine-readable form"
# field FIELD PARAGRAPH_TEXT: the first line of FIELD's value
field() { sed -n "s/^$1: *//p" <<<"$2" | head -n 1; }
paragraphs=()
current=""
while IFS= read -r line || [[ -n $line ]]; do
  if [[ -z $line ]]; then
    [[ -n $current ]] && paragraphs+=("$current")
    current=""
  else
    current+="$line"$'\n'
  fi
done <"$copyright"
[[ -n $current ]] && paragraphs+=("$current")

[[ -n $(field Upstream-Name "${paragraphs[0]}") ]] || fail "copyright has no Upstream-Name"
files_licence=""
licence_text=""
for paragraph in "${paragraphs[@]:1}"; do
  if [[ -n $(field Files "$paragraph") ]]; then
    [[ $(field Files "$paragraph") == "*" ]] || continue
    [[ $(field Copyright "$paragraph") == *"the Zarvo authors" ]] ||
      fail "the Files: * paragraph does not name the Zarvo authors"
    files_licence=$(field License "$paragraph")
  elif [[ -n $(field License "$paragraph") ]]; then
    [[ $(field License "$paragraph") == "$files_licence" ]] || continue
    # The text: the continuation lines up to the next field, a lone "." an
    # empty line.
    licence_text=$(sed -n '2,${/^[^ ]/q;s/^ //;s/^\.$//;p}' <<<"$paragraph")
  fi
done
[[ $files_licence == Expat ]] || fail "Files: * is under '$files_licence', not Expat (MIT)"
[[ -n $licence_text ]] || fail "copyright has no text for the licence Expat"
# LICENSE without its title and copyright lines is the same text.
if ! diff -u <(sed '1,/^Copyright/d' "$licence" | sed '/./,$!d') <(printf '%s\n' "$licence_text") >&2; then
  fail "the licence text in copyright (+) differs from LICENSE (-)"
fi

# comment_leader PATH: how a line comment starts in that source file; nothing
# for a file that is not source (inputs and expected outputs of tests, the
# example languages, docs).
comment_leader() {
  case $1 in
    *.cpp | *.h) echo '//' ;;
    CMakeLists.txt | */CMakeLists.txt | *.cmake | *.sh | *.py | *.awk | .ci/run | completions/*)
      echo '#' ;;
    *.vim) echo '"' ;;
    *.js | *.mjs) echo '//' ;;
    *.lua) echo '--' ;;
    *.el) echo ';;' ;;
    man/*.[1-9]) echo '.\"' ;;
    tests/dos/*.asm) echo ';' ;;
  esac
}
source_files() {
  local top
  if command -v git >/dev/null &&
      top=$(git -C "$source_dir" rev-parse --show-toplevel 2>/dev/null) &&
      [[ $(realpath "$top") == "$source_dir" ]]; then
    git -C "$source_dir" ls-files
    return
  fi
  (cd "$source_dir" && find . \( -path './build*' -o -path ./fuzz-work -o -path ./.git \) -prune \
     -o -type f -printf '%P\n')
}
checked=0
missing=()
while IFS= read -r name; do
  leader=$(comment_leader "$name")
  [[ -n $leader && -f $source_dir/$name ]] || continue
  checked=$((checked + 1))
  mapfile -t top < <(head -n 2 "$source_dir/$name" | tr -d '\r')
  wanted="$leader SPDX-License-Identifier: MIT"
  if [[ ${top[0]:-} == "$wanted" ]]; then
    continue
  fi
  if [[ ${top[0]:-} == '#!'* || ${top[0]:-} == *'-*-'* ]] && [[ ${top[1]:-} == "$wanted" ]]; then
    continue
  fi
  missing+=("$name")
done < <(source_files)
if [[ ${#missing[@]} -gt 0 ]]; then
  printf '  %s\n' "${missing[@]}" >&2
  fail "${#missing[@]} source files do not start with their SPDX-License-Identifier: MIT line"
fi
echo "ok: LICENSE and packaging/debian/copyright give the MIT (Expat) licence," \
     "and $checked source files say so"
