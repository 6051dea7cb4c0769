# SPDX-License-Identifier: MIT
# Sourced by the safety tests, which are called as: SCRIPT ZARVO PEBBLE_FOLDER
# [ZARVO_DEV]. Sets zarvo, pebble and dev (zarvo-dev when given; absolute
# paths) and makes a scratch folder, removed
# when the script passes and kept for a look when it fails; the rest of the
# harness (fail, skip, have_dos_tools) is tests/common.sh's. In shell, quote
# 'code.$$$': $$ is a process id.
source "$(dirname "${BASH_SOURCE[0]}")/../common.sh"

if [[ $# -ne 2 && $# -ne 3 ]]; then
  echo "usage: $0 ZARVO PEBBLE_FOLDER [ZARVO_DEV]" >&2
  exit 2
fi
zarvo=$(realpath "$1")
pebble=$(realpath "$2")
dev=
if [[ $# -eq 3 ]]; then
  dev=$(realpath "$3")
fi
make_scratch zarvo-safety keep

# A fresh folder under the scratch folder holding the Pebble example language,
# its programs and the project's message catalog (two folders up); prints its
# path.
pebble_folder() {
  local folder
  folder=$(mktemp -d "$scratch/run.XXXXXX")
  cp "$pebble"/*.peb "$pebble"/peb.def "$pebble"/../../cats.en "$folder"/
  echo "$folder"
}

# Runs zarvo in FOLDER with the remaining arguments; its standard output goes
# to FOLDER/../NAME.stdout and its exit code to FOLDER/../NAME.exit, NAME being
# the folder's name.
run_in() {
  local folder=$1
  shift
  local code=0
  (cd "$folder" && "$zarvo" "$@") >"$folder.stdout" || code=$?
  echo "$code" >"$folder.exit"
}
