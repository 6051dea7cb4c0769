#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The notes of a generated statement that no rule takes, on the language of
# tests/dev/notes/, which refuses its mistakes in its own words (";! TEXT").
# Each program of the table must give, after zarvo's own report, exactly the
# lines of expected/NAME.notes (written out by hand), through build (standard
# output), run (standard error) and test (standard error, and NAME.err as
# --update writes it); the language server's part is in
# lsp/lsp_protocol_test.cpp, on the same files.
#
#   check_notes.sh ZARVO ZARVO_DEV
source "$(dirname "$0")/../common.sh"

if [[ $# -ne 2 ]]; then
  echo "usage: $0 ZARVO ZARVO_DEV" >&2
  exit 2
fi
zarvo=$(realpath "$1")
dev=$(realpath "$2")
here=$(dirname "$(realpath "$0")")
root=$(realpath "$here/../..")

make_scratch check_notes
same() {
  cmp -s "$1" "$2" || { diff "$2" "$1" >&2 || true; fail "$3"; }
}

mkdir "$scratch/w"
cp -R "$here"/notes/. "$scratch/w/"
chmod -R u+w "$scratch/w"
cd "$scratch/w"
notes=$scratch/w/expected

# Without a catalog zarvo's report is its catalog-less one; the notes follow.
run "$dev" build refused.n out.asm
[[ $status -eq 5 ]] || fail "build without a catalog exited with $status, expected 5"
"$zarvo" refused.n out.asm >"$scratch/zarvo" 2>&1 || true
cat "$scratch/zarvo" "$notes/refused.notes" >"$scratch/wanted"
same "$scratch/out" "$scratch/wanted" "build without a catalog: zarvo's report, then the notes"

cp "$root/cats.en" .
have_dos=1
if ! have_dos_tools; then
  skip_part "nasm or dosbox not found: run and test are left out"
  have_dos=0
fi
# own.n fails on a statement of its own: no note. refused.n on a generated
# one; inc.n in an included file; short.n five generations deep, all shown;
# deep.n ten, the ends shown.
for name in own refused inc short deep; do
  zarvo_status=0
  "$zarvo" "$name.n" out.asm >"$scratch/zarvo" 2>&1 || zarvo_status=$?
  [[ $zarvo_status -eq 1 ]] || fail "$name: zarvo exited with $zarvo_status, expected 1"
  cat "$scratch/zarvo" "$notes/$name.notes" >"$scratch/wanted"

  run "$dev" build "$name.n" out.asm
  [[ $status -eq 1 ]] || fail "$name: build exited with $status"
  same "$scratch/out" "$scratch/wanted" "$name: build prints zarvo's report, then the notes"
  [[ $have_dos -eq 1 ]] || continue

  run "$dev" run "$name.n"
  [[ $status -eq 1 && ! -s "$scratch/out" ]] || fail "$name: run exited with $status"
  same "$scratch/err" "$scratch/wanted" "$name: run prints zarvo's report, then the notes"

  # --update writes the error line of trace's report and the notes.
  "$dev" trace "$name.n" | grep -v '^ ' | tail -n 1 >"$scratch/wanted" || true
  cat "$notes/$name.notes" >>"$scratch/wanted"
  # The failing test shows trace's report and the notes on standard error.
  run "$dev" test --update "$name.n"
  [[ $status -eq 0 ]] || fail "$name: test --update exited with $status"
  same "$name.err" "$scratch/wanted" "$name: the NAME.err --update writes"
  tail -n "$(wc -l <"$notes/$name.notes")" "$scratch/err" >"$scratch/tail"
  [[ ! -s "$notes/$name.notes" ]] || same "$scratch/tail" "$notes/$name.notes" \
    "$name: test's standard error ends with the notes"
  run "$dev" test "$name.n"
  [[ $status -eq 0 ]] || fail "$name: test of the NAME.err --update wrote exited with $status"
done

if [[ $have_dos -eq 1 ]]; then
  # A NAME.err of one line pins only the error; with notes, the notes too.
  cp refused.err "$scratch/refused.err"
  head -n 1 "$scratch/refused.err" >refused.err
  run "$dev" test refused.n
  [[ $status -eq 0 ]] || fail "a NAME.err of one line: exit $status"
  sed 's/the word hello/the word hi/' "$scratch/refused.err" >refused.err
  run "$dev" test refused.n
  [[ $status -eq 1 ]] || fail "a NAME.err whose note differs: exit $status"
  grep -qx 'FAIL refused: the compile error differs' "$scratch/out" ||
    fail "no FAIL line for a note that differs: $(cat "$scratch/out")"
  grep -qx "+refused.n:2: note: the definition generated ';! say knows only the word hello' (n.def:23), which no rule takes" \
    "$scratch/out" || fail "the diff does not show the note: $(cat "$scratch/out")"
fi
echo "notes: every program gives its notes"
