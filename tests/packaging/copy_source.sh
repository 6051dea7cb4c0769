#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Copies the source tree SOURCE into DEST (which must not exist): in a git
# work tree the files git tracks or would track, otherwise everything but
# the build and scratch folders the project's .gitignore names. Modes are
# kept; times and owners are not, as after a fresh clone.
#
#   copy_source.sh SOURCE DEST
set -euo pipefail

if [[ $# -ne 2 ]]; then
  echo "usage: $0 SOURCE DEST" >&2
  exit 1
fi
source_dir=$(realpath "$1")
dest=$2
[[ ! -e $dest ]] || { echo "$0: $dest exists" >&2; exit 1; }
mkdir -p "$dest"

list_files() {
  local top
  if command -v git >/dev/null &&
      top=$(git -C "$source_dir" rev-parse --show-toplevel 2>/dev/null) &&
      [[ $(realpath "$top") == "$source_dir" ]]; then
    # Deleted but not yet committed files are no longer part of the tree.
    git -C "$source_dir" ls-files -z --cached --others --exclude-standard |
      while IFS= read -r -d '' name; do
        [[ -e $source_dir/$name || -L $source_dir/$name ]] && printf '%s\0' "$name"
      done
    return
  fi
  (cd "$source_dir" && find . \( -path './build*' -o -path ./fuzz-work -o -path ./.git \) -prune \
     -o ! -type d -printf '%P\0')
}

list_files | (cd "$source_dir" && tar --null --no-recursion -T - -cf -) |
  tar -C "$dest" --no-same-owner --touch -xf -
