#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# zarvo-dev deps writes only rules that make reads back as the same names:
# for a table of names, as the output (the target), the source and an
# included file (prerequisites), make asked for the target by name must see
# exactly the rule's files, before the output exists and after, and make's
# own database must hold no other file a wildcard would match. Names make
# cannot express are refused with exit 2 and a message, and no rule file is
# made: among them a target with a wildcard, which make 4.3 reads back only
# while the file exists.
source "$(dirname "$0")/common.sh"
export LC_ALL=C

command -v make >/dev/null || skip "make not found: skipped"

# A language of two statements, `use "FILE"` and `say TEXT`: the names of
# the files it includes are whatever the source gives.
write_language() {
  printf '%s\n' '/.' '!use (%f)' '  !s %1' '  !i %1' '!' '!say (%x)' '+ nop' '!' '/.' >"$1/peb.def"
}

# Makes a folder with the definition, NAME.peb which includes NAME-lib.peb,
# and files a misread name would match instead; prints its path.
language_folder() {
  local folder
  folder=$(mktemp -d "$scratch/names.XXXXXX")
  write_language "$folder"
  printf 'use "%s-lib.peb"\nsay a\n' "$1" >"$folder/$1.peb"
  printf 'say b\n' >"$folder/$1-lib.peb"
  local decoy
  for decoy in aXb ab a b; do
    touch "$folder/$decoy.peb" "$folder/$decoy-lib.peb" "$folder/$decoy.asm"
  done
  echo "$folder"
}

# The files make knows from the rule when asked for TARGET: each line
# "NAME:" after "# Not a target:", and the target's line (make's own rules
# and files left out).
make_files() {
  make -r -R -pq -f Makefile "$1" 2>/dev/null | awk '/^# Files/ { files = 1 } /^# Not a target:/ { next_is = 1; next }
    files && next_is { print; next_is = 0 } files && /^[^#\t].*: / { print }' |
    grep -a -v -x -e 'Makefile:' -e 'rule.d:' -e '\..*' | sort -u || true
}

# A wildcard in a target is refused; such a name is tried among the
# prerequisites only, with a plain output.
target_refused() {
  [[ $1 == *[*?]* || $1 == *'['*']'* ]]
}

names=('a:b' 'a%b' 'a*b' 'a?b' 'a[b]' 'a[b' 'a]b[' 'a#b' 'a b' 'a  b' ' a' 'a$b' 'a|b' 'a(b)c' 'x~' 'semi,colon' $'\xe9')
for name in "${names[@]}"; do
  folder=$(language_folder "$name")
  cd "$folder"
  target=$name.asm
  target_refused "$name" && target=out.asm
  "$dev" deps -o rule.d "$name.peb" "$target" 2>"$scratch/stderr" ||
    fail "[$name]: deps failed: $(cat "$scratch/stderr")"
  # The rule as the documentation's Makefile includes it, and a recipe that
  # shows what make took for the target it is asked for.
  printf 'include rule.d\n%%.asm:\n\t@:$(info [$@] [$^])\n' >Makefile
  {
    printf '%s\n' "$name.peb:" "peb.def:" "$name-lib.peb:"
    printf '%s: %s\n' "$target" "$name.peb peb.def $name-lib.peb"
  } | sort -u >"$scratch/expected"
  for output in missing present; do
    [[ $output == present ]] && touch "$target"
    got=$(make -r -R -B -s -f Makefile "$target" 2>&1) || true
    [[ $got == "[$target] [$name.peb peb.def $name-lib.peb]" ]] ||
      fail "[$name]: make asked for '$target' with the output $output takes $(cat rule.d) as: $got"
    make_files "$target" >"$scratch/got"
    diff "$scratch/expected" "$scratch/got" >&2 ||
      fail "[$name]: with the output $output, make reads $(cat rule.d) otherwise"
  done
  cd "$scratch"
done

# output | source | include name
refused=(
  "|x.peb|x-lib.peb"
  "a;b.asm|x.peb|x-lib.peb"
  "out.asm|a=b.peb|x-lib.peb"
  "out.asm|x.peb|a=b-lib.peb"
  $'new\nline.asm|x.peb|x-lib.peb'
  $'out.asm|x.peb|tab\tlib.peb'
  "~root.asm|x.peb|x-lib.peb"
  "out |x.peb|x-lib.peb"
  "lib(member)|x.peb|x-lib.peb"
  "a*b.asm|x.peb|x-lib.peb"
  "a?b.asm|x.peb|x-lib.peb"
  "a[b].asm|x.peb|x-lib.peb"
)
for entry in "${refused[@]}"; do
  # Not with read, which would stop at the newline.
  output=${entry%%|*}
  rest=${entry#*|}
  source=${rest%%|*}
  include=${rest#*|}
  folder=$(mktemp -d "$scratch/refused.XXXXXX")
  write_language "$folder"
  printf 'use "%s"\n' "$include" >"$folder/$source"
  printf 'say b\n' >"$folder/$include"
  code=0
  (cd "$folder" && "$dev" deps -o rule.d "$source" "$output") >"$scratch/stdout" 2>"$scratch/stderr" ||
    code=$?
  [[ $code == 2 ]] || fail "[$entry]: exit $code, expected 2"
  [[ $(cat "$scratch/stderr") == "zarvo-dev: make cannot read the name '"*"' back from a rule: it "* ]] ||
    fail "[$entry]: said $(cat "$scratch/stderr")"
  [[ ! -e $folder/rule.d && ! -s $scratch/stdout ]] || fail "[$entry]: a rule was written"
done
