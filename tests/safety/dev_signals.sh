#!/usr/bin/env bash
# zarvo-dev run stopped by SIGINT, SIGTERM or SIGHUP while it compiles (a
# source that never ends), assembles (a header NASM loops on for hours) or
# runs DOSBox (a program that never ends), the signal sent to zarvo-dev alone
# and to its whole process group as Ctrl-C does: it ends by that signal,
# leaving no process, no scratch folder and no lock on the temporary files
# behind. Killed outright (SIGKILL), it still leaves no process. build stopped
# while it compiles removes its scratch folder too.
source "$(dirname "$0")/common.sh"

if ! have_dos_tools; then
  echo "nasm or dosbox not found: skipped"
  exit 0
fi
# Job control: a background job starts in a group of its own, with SIGINT
# not ignored.
set -m
cd "$scratch"
mkdir src tmp
# Every child's command line names the scratch folders under tmp.
export TMPDIR=$scratch/tmp
cp "$pebble"/hello.peb "$pebble"/peb.def src/
printf 'org 100h\n/.\n!forever\n+ jmp $\n!\n!\n!\n/.\n' >src/ever.def
printf 'forever\n' >src/program.ever
ln -s /dev/zero src/endless.ever
printf '%%assign i 0\n%%rep 1000000\n%%rep 1000000\n%%assign i i+1\n%%endrep\n%%endrep\n/.\n!\n!\n/.\n' \
  >src/slow.def
printf '\n' >src/program.slow

# The processes this test started: their command line names the scratch
# folders under tmp, or, for nasm, which works on names relative to its
# scratch folder, their working folder is one.
nasm_children() {
  local p
  for p in $(pgrep -x nasm || true); do
    [[ $(readlink "/proc/$p/cwd" 2>/dev/null) == "$TMPDIR"/* ]] && echo "$p"
  done
  return 0
}
children() { { pgrep -f -- "$TMPDIR" || true; nasm_children; } | sort -u; }

# Waits until the process named by the pattern runs for this test.
wait_for() {
  for _ in $(seq 400); do
    if [[ $1 == nasm ]]; then
      [[ -n $(nasm_children) ]] && return 0
    else
      pgrep -f -- "$1.*$TMPDIR" >/dev/null && return 0
    fi
    sleep 0.025
  done
  fail "$2: no $1 started"
}

# stage | source | what runs at that stage
stages=(
  "compiling|endless.ever|build -- endless.ever"
  "assembling|program.slow|nasm"
  "running DOSBox|program.ever|dosbox"
)
declare -A number=([INT]=2 [TERM]=15 [HUP]=1 [KILL]=9)
for entry in "${stages[@]}"; do
  IFS='|' read -r stage source process <<<"$entry"
  for how in INT TERM HUP group-INT KILL; do
    signal=${how#group-}
    what="SIG$signal to $([[ $how == group-* ]] && echo "the group" || echo zarvo-dev) while $stage"
    (cd src && exec "$dev" run "$source") >/dev/null 2>"$scratch/stderr" &
    pid=$!
    wait_for "$process" "$what"
    if [[ $how == group-* ]]; then
      kill -s "$signal" -- "-$pid"
    else
      kill -s "$signal" "$pid"
    fi
    code=0
    wait "$pid" || code=$?
    [[ $code == $((128 + number[$signal])) ]] || fail "$what: exit $code"
    # A child killed with its parent may take a moment to go.
    for _ in $(seq 100); do
      [[ -z $(children) ]] && break
      sleep 0.02
    done
    [[ -z $(children) ]] || fail "$what: left $(ps -o pid=,args= -p "$(children | tr '\n' ',')1")"
    if [[ $signal == KILL ]]; then
      rm -rf "${TMPDIR:?}"/*
    fi
    [[ -z $(ls tmp) ]] || fail "$what: left $(ls tmp)"
    [[ ! -e src/'code.$$$' && ! -e src/'data.$$$' ]] || fail "$what: temporary files beside the source"
  done
done
# No run holds the lock: zarvo in the source's folder takes its turn at once.
(cd src && timeout 10 "$zarvo" hello.peb >/dev/null) || fail "zarvo in the source's folder did not finish"

# build and trace on their own.
for command in build trace; do
  for signal in INT TERM HUP; do
    what="SIG$signal to zarvo-dev $command while compiling"
    arguments=(endless.ever)
    [[ $command == build ]] && arguments+=(endless.asm)
    (cd src && exec "$dev" "$command" "${arguments[@]}") >/dev/null 2>&1 &
    pid=$!
    sleep 0.3
    kill -s "$signal" "$pid"
    code=0
    wait "$pid" || code=$?
    [[ $code == $((128 + number[$signal])) ]] || fail "$what: exit $code"
    [[ -z $(ls tmp) ]] || fail "$what: left $(ls tmp)"
    [[ -z $(ls -A src | grep -v -x -e hello.peb -e peb.def -e ever.def -e slow.def -e 'program\..*' -e endless.ever) ]] ||
      fail "$what: left $(ls -A src)"
  done
done
