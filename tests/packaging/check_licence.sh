#!/usr/bin/env bash
# The licence as the source and the package state it: LICENSE holds the MIT
# licence of the Zarvo authors, and packaging/debian/copyright, in Debian's
# machine-readable form, gives every file that same licence with the same
# text.
#
#   check_licence.sh SOURCE_DIR
set -euo pipefail

if [[ $# -ne 1 ]]; then
  echo "usage: $0 SOURCE_DIR" >&2
  exit 1
fi
source_dir=$(realpath "$1")
licence=$source_dir/LICENSE
copyright=$source_dir/packaging/debian/copyright
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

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
echo "ok: LICENSE and packaging/debian/copyright give the MIT (Expat) licence"
