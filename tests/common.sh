# SPDX-License-Identifier: MIT
# The harness the test scripts share, sourced by its path from the script's
# own folder, e.g. source "$(dirname "$0")/../common.sh":
#
#   make_scratch NAME [keep]  a scratch folder, $scratch, removed at exit;
#                             with "keep", kept for a look when the script fails
#   fail TEXT                 "FAIL[ $fail_label]: TEXT", exit 1
#   skip TEXT                 TEXT, exit 77: the whole check needs a missing tool
#   skip_part TEXT            TEXT; the rest still runs, but a pass becomes 77
#   run COMMAND...            $scratch/out, $scratch/err, $status; standard
#                             input from $input, or empty
#   expect_exit CODE WHAT     $status must be CODE; shows $failure_shows if not
#   expect_output FILE        $scratch/out must be FILE, byte for byte
#
# CTest reads exit code 77 as a skip (every script's test has SKIP_RETURN_CODE
# 77), so a check that could not run never counts as passed.
set -euo pipefail

skip_code=77
scratch=
keep_scratch_on_failure=
fail_label=
skipped_parts=0
input=

# Runs at every exit: removes the scratch folder unless a failure keeps it,
# and turns a pass with parts skipped into a skip.
end_of_script() {
  local code=$?
  if [[ -n $scratch && ( $code -eq 0 || $code -eq $skip_code || -z $keep_scratch_on_failure ) ]]; then
    rm -rf "$scratch"
  fi
  if [[ $code -eq 0 && $skipped_parts -gt 0 ]]; then
    exit "$skip_code"
  fi
}
trap end_of_script EXIT

make_scratch() {
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
  if [[ ${2:-} == keep ]]; then
    keep_scratch_on_failure=1
  fi
}

fail() {
  echo "FAIL${fail_label:+ $fail_label}: $*" >&2
  if [[ -n $keep_scratch_on_failure ]]; then
    echo "(scratch folder kept: $scratch)" >&2
  fi
  exit 1
}

skip() {
  echo "$*"
  exit "$skip_code"
}

skip_part() {
  echo "$*"
  skipped_parts=$((skipped_parts + 1))
}

# Whether nasm and dosbox, which zarvo-dev run and test need, are both installed.
have_dos_tools() {
  command -v nasm >/dev/null && command -v dosbox >/dev/null
}

run() {
  status=0
  "$@" <"${input:-/dev/null}" >"$scratch/out" 2>"$scratch/err" || status=$?
}

failure_shows=(err)
expect_exit() {
  if [[ $status -ne $1 ]]; then
    local shown
    for shown in "${failure_shows[@]}"; do
      cat "$scratch/$shown" >&2
    done
    fail "exit code $status, expected $1 ($2)"
  fi
}

expect_output() {
  cmp -s "$scratch/out" "$1" || { diff "$1" "$scratch/out" >&2 || true; fail "output differs from $1"; }
}
