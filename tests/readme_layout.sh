#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The README's Layout section and the tree must agree: every path it names
# (in `code`) exists, and every top-level folder, and every folder of src/
# and tests/, is named there (itself, or a path inside it).
#
#   readme_layout.sh README SOURCE_DIR
set -euo pipefail

if [[ $# -ne 2 ]]; then
  echo "usage: $0 README SOURCE_DIR" >&2
  exit 1
fi
readme=$1
source_dir=$(realpath "$2")

section=$(sed -n '/^## Layout$/,/^## /{/^## [^L]/!p}' "$readme")
[[ -n $section ]] || { echo "FAIL: $readme has no '## Layout' section" >&2; exit 1; }
mapfile -t named < <(grep -o '`[^`]*`' <<<"$section" | tr -d '`' | sed 's|/$||' | sort -u)

status=0
for name in "${named[@]}"; do
  if [[ ! -e $source_dir/$name ]]; then
    echo "FAIL: the Layout section names $name, which is not in the tree" >&2
    status=1
  fi
done

# The folders of the tree: from git where the source is a work tree of its
# own, else what is on disk but the build and scratch folders.
folders() {
  local top
  if command -v git >/dev/null &&
      top=$(git -C "$source_dir" rev-parse --show-toplevel 2>/dev/null) &&
      [[ $(realpath "$top") == "$source_dir" ]]; then
    git -C "$source_dir" ls-files |
      awk -F/ 'NF > 1 { print $1 } NF > 2 && ($1 == "src" || $1 == "tests") { print $1 "/" $2 }'
    return
  fi
  (cd "$source_dir" && find . -mindepth 1 -maxdepth 2 -type d \
     \( -path './build*' -o -path ./fuzz-work -o -path ./.git \) -prune -o -type d -printf '%P\n') |
    grep -E '^[^/]+$|^(src|tests)/[^/]+$'
}
while IFS= read -r folder; do
  found=0
  for name in "${named[@]}"; do
    if [[ $name == "$folder" || $name == "$folder"/* ]]; then
      found=1
      break
    fi
  done
  if [[ $found == 0 ]]; then
    echo "FAIL: the Layout section does not name the folder $folder" >&2
    status=1
  fi
done < <(folders | sort -u)
[[ $status == 0 ]] && echo "ok: the README's Layout names ${#named[@]} paths, all in the tree"
exit $status
