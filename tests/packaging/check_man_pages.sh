#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every manual page renders without a warning: groff -wall, mandoc -Tlint and
# man --warnings (what lintian runs), whichever are installed, must print
# nothing. Compressed pages (.gz) are read as installed.
#
#   check_man_pages.sh PAGE...
set -uo pipefail

if [[ $# -eq 0 ]]; then
  echo "usage: $0 PAGE..." >&2
  exit 1
fi
failures=0
checked_with=()
command -v groff >/dev/null && checked_with+=(groff)
command -v mandoc >/dev/null && checked_with+=(mandoc)
command -v man >/dev/null && checked_with+=(man)
if ((${#checked_with[@]} == 0)); then
  echo "none of groff, mandoc and man is installed: skipped"
  exit 77
fi
for page in "$@"; do
  if [[ $page == *.gz ]]; then
    text=$(gzip -dc "$page") || { echo "FAIL: $page: not gzip" >&2; failures=$((failures + 1)); continue; }
  else
    text=$(cat "$page")
  fi
  for tool in "${checked_with[@]}"; do
    case $tool in
      groff) messages=$(printf '%s\n' "$text" | LC_ALL=C.UTF-8 groff -wall -man -Tutf8 -z 2>&1) ;;
      mandoc) messages=$(printf '%s\n' "$text" | mandoc -man -Tlint 2>&1) ;;
      man) messages=$(MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null) ;;
    esac
    if [[ -n $messages ]]; then
      echo "FAIL: $page ($tool):" >&2
      printf '%s\n' "$messages" >&2
      failures=$((failures + 1))
    fi
  done
done
((failures == 0)) || exit 1
echo "ok: $# pages clean with ${checked_with[*]}"
