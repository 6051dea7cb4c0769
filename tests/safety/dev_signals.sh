#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# zarvo-dev run stopped by SIGINT, SIGTERM or SIGHUP while it compiles (a
# source that never ends), assembles (a header NASM loops on for hours) or
# runs DOSBox (a program that never ends), the signal sent to zarvo-dev alone
# and to its whole process group as Ctrl-C does: it ends by that signal,
# leaving no process, no scratch folder and no lock on the temporary files
# behind. Killed outright (SIGKILL), it still leaves no process. test is
# stopped the same way at each stage, one test at a time and four at once,
# and so is the counted compile of cover and test --cover. build stopped
# while it compiles removes its scratch folder too.
source "$(dirname "$0")/common.sh"

have_dos_tools || skip "nasm or dosbox not found: skipped"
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

# Copies of a test source, for tests at once: NAME1.EXT to NAME4.EXT.
for name in program.ever program.slow; do
  for i in 1 2 3 4; do cp "src/$name" "src/${name%.*}$i.${name##*.}"; done
done
# test takes each file once: sparse files of zeros, not four links to one.
for i in 1 2 3 4; do truncate -s 64G "src/endless$i.ever"; done

# The processes this test started: their command line names the scratch
# folders under tmp, or their working folder is one of them or the sources'
# folder (nasm works on names relative to its scratch folder, test's compile
# in the source's folder). One find, not a look per process, keeps it quick.
children() {
  {
    pgrep -f -- "$TMPDIR" || true
    find /proc/[0-9]*/cwd -maxdepth 0 \( -lname "$TMPDIR/*" -o -lname "$scratch/src" \) \
      2>/dev/null | cut -d/ -f3
  } | sort -u
}
# Those whose command line matches the pattern.
ours_matching() { comm -12 <(pgrep -f -- "$1" | sort -u) <(children); }

# Waits until COUNT processes matching the pattern run for this test.
wait_for() {
  local count=${3:-1}
  for _ in $(seq 400); do
    [[ $(ours_matching "$1" | wc -l) -ge $count ]] && return 0
    sleep 0.025
  done
  fail "$2: no $1 started"
}

declare -A number=([INT]=2 [TERM]=15 [HUP]=1 [KILL]=9)
# Starts zarvo-dev in src with the arguments, waits for COUNT processes of the
# pattern, signals it as HOW says (SIGNAL to zarvo-dev, group-SIGNAL to its
# process group) and checks what it leaves.
#   interrupt WHAT HOW PATTERN COUNT ARGUMENTS...
interrupt() {
  local what=$1 how=$2 pattern=$3 count=$4
  shift 4
  local signal=${how#group-}
  what="SIG$signal to $([[ $how == group-* ]] && echo "the group" || echo zarvo-dev) while $what"
  (cd src && exec "$dev" "$@") >/dev/null 2>"$scratch/stderr" &
  local pid=$!
  wait_for "$pattern" "$what" "$count"
  # Children that say when they are ready write a line each to $ready.
  if [[ -n ${ready:-} ]]; then
    for _ in $(seq 400); do
      [[ $(wc -l <"$ready") -ge $count ]] && break
      sleep 0.025
    done
  fi
  sleep "${settle:-0}"
  if [[ $how == group-* ]]; then
    kill -s "$signal" -- "-$pid"
  else
    kill -s "$signal" "$pid"
  fi
  local code=0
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
  [[ -z $(find src -name '*$$$') ]] || fail "$what: temporary files beside the source"
}

# stage | source | what runs at that stage
stages=(
  "compiling|endless.ever|build -- endless.ever"
  "assembling|program.slow|^nasm "
  "running DOSBox|program.ever|^dosbox "
)
for entry in "${stages[@]}"; do
  IFS='|' read -r stage source process <<<"$entry"
  for how in INT TERM HUP group-INT KILL; do
    interrupt "$stage" "$how" "$process" 1 run "$source"
  done
done

# test, one test at a time and four at once: every child stopped, each
# test's scratch folder removed. Its first compile is trace's, in the
# source's folder.
# stage | sources | what runs at that stage
stages=(
  "compiling|endless1.ever endless2.ever endless3.ever endless4.ever|trace -- endless"
  "assembling|program1.slow program2.slow program3.slow program4.slow|^nasm "
  "running DOSBox|program1.ever program2.ever program3.ever program4.ever|^dosbox "
)
for entry in "${stages[@]}"; do
  IFS='|' read -r stage sources process <<<"$entry"
  read -r -a sources <<<"$sources"
  # DOSBox in its first half second takes the whole grace to end, as run's
  # cases show; here it is stopped while the program runs, which is quicker.
  settle=0
  [[ $stage == running* ]] && settle=1
  for jobs in 1 4; do
    for how in INT TERM HUP; do
      interrupt "$stage, test -j $jobs" "$how" "$process" "$jobs" test -j "$jobs" "${sources[@]}"
    done
  done
  interrupt "$stage, test -j 4" group-INT "$process" 4 test -j 4 "${sources[@]}"
  interrupt "$stage, test -j 4" KILL "$process" 4 test -j 4 "${sources[@]}"
done
settle=0

# A child that ends by itself on SIGTERM, as a tidy one does, notes that it
# was told while its scratch folder was still there: of four tests at once,
# each child is stopped and waited for before the folders go.
mkdir fake
cat >fake/nasm <<'EOF'
#!/usr/bin/env bash
trap '[[ -d $PWD ]] && echo told >>"$MARKS"; exit 143' TERM
echo ready >>"$MARKS.ready"
while :; do sleep 0.05; done
EOF
chmod +x fake/nasm
for how in TERM group-INT; do
  : >marks
  : >marks.ready
  MARKS=$scratch/marks PATH=$scratch/fake:$PATH ready=$scratch/marks.ready \
    interrupt "assembling, test -j 4, children that end on SIGTERM" "$how" fake/nasm 4 \
    test -j 4 program1.slow program2.slow program3.slow program4.slow
  [[ $(grep -c told marks) == 4 ]] || fail "SIG${how#group-}: $(grep -c told marks) of 4 children told in time"
done

# cover's counted compile, which test --cover makes too, is a fork that goes
# on without starting another program: the second zarvo-dev process.
for how in INT TERM KILL; do
  interrupt "counting" "$how" "cover endless.ever" 2 cover endless.ever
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
    [[ -z $(ls -A src | grep -v -x -e hello.peb -e peb.def -e ever.def -e slow.def -e 'program[0-9]*\..*' -e 'endless[0-9]*\.ever') ]] ||
      fail "$what: left $(ls -A src)"
  done
done
