#!/usr/bin/env bash
# Assembles one NASM file into a DOS .COM program and runs it in DOSBox without
# a display, capturing what the program wrote to standard output and its exit
# code.
#
#   dos_run.sh PROGRAM.asm OUTPUT_FILE
#
# OUTPUT_FILE receives the program's standard output byte for byte, as DOS
# wrote it (CR LF line ends). The program's exit code (0 to 255) is printed as
# one line on standard output.
#
# Exit status: 0 the program ran; 1 wrong usage; 2 nasm failed or warned (a
# warning counts as a failure: the generated code must assemble cleanly);
# 3 DOSBox failed, timed out (DOS_TIMEOUT seconds, default 60) or left no result.
#
# Every run works in its own scratch folder, so runs can go in parallel. Set
# DOS_KEEP=1 to keep the scratch folder for a look at what DOSBox saw.
set -euo pipefail

if [[ $# -ne 2 ]]; then
  echo "usage: $0 PROGRAM.asm OUTPUT_FILE" >&2
  exit 1
fi
asm=$1
output=$2
timeout_seconds=${DOS_TIMEOUT:-60}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/dos_run.XXXXXX")
if [[ ${DOS_KEEP:-0} == 1 ]]; then
  echo "scratch folder: $scratch" >&2
else
  trap 'rm -rf "$scratch"' EXIT
fi
mkdir "$scratch/c"

if ! nasm -f bin -w+all -o "$scratch/c/PROG.COM" "$asm" 2>"$scratch/nasm.log" ||
   [[ -s $scratch/nasm.log ]]; then
  echo "nasm: $asm did not assemble cleanly:" >&2
  cat "$scratch/nasm.log" >&2
  exit 2
fi

# The batch file does the work, so the [autoexec] section stays short (DOSBox
# silently drops the end of a long one). It is started without CALL, so it
# never returns to autoexec and must end DOSBox itself. "IF ERRORLEVEL n"
# holds for every code of n or more, and a redirection on an IF line truncates
# its file even when the test fails, so the code is found with descending
# GOTOs and written by exactly one ECHO.
{
  printf '@ECHO OFF\r\n'
  printf 'PROG.COM >OUT.TXT\r\n'
  for ((code = 255; code >= 1; code--)); do
    printf 'IF ERRORLEVEL %d GOTO E%d\r\n' "$code" "$code"
  done
  printf 'ECHO 0>CODE.TXT\r\nGOTO END\r\n'
  for ((code = 255; code >= 1; code--)); do
    printf ':E%d\r\nECHO %d>CODE.TXT\r\nGOTO END\r\n' "$code" "$code"
  done
  printf ':END\r\nEXIT\r\n'
} >"$scratch/c/RUN.BAT"

cat >"$scratch/dosbox.conf" <<EOF
[sdl]
output=surface
[dosbox]
machine=svga_s3
[cpu]
cycles=max
[mixer]
nosound=true
[speaker]
pcspeaker=false
[autoexec]
mount c "$scratch/c"
c:
RUN.BAT
EOF

# HOME points into the scratch folder so DOSBox keeps its own files there.
status=0
HOME=$scratch SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
  timeout -k 5 "$timeout_seconds" dosbox -conf "$scratch/dosbox.conf" -noconsole \
  >"$scratch/dosbox.log" 2>&1 || status=$?
if [[ $status -eq 124 || $status -eq 137 ]]; then
  echo "dosbox: $asm did not finish within $timeout_seconds seconds" >&2
  exit 3
fi
if [[ $status -ne 0 || ! -f $scratch/c/CODE.TXT || ! -f $scratch/c/OUT.TXT ]]; then
  echo "dosbox: no result for $asm (dosbox exit status $status):" >&2
  tail -n 20 "$scratch/dosbox.log" >&2
  exit 3
fi

cp "$scratch/c/OUT.TXT" "$output"
tr -d '\r\n' <"$scratch/c/CODE.TXT"
echo
