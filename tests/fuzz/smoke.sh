#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs one fuzz target for a few seconds from its seed corpus. New inputs go
# to a scratch folder, so the repository's corpus stays as it is.
set -euo pipefail
target=$1 seeds=$2 dictionary=$3 seconds=$4
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$target" -max_total_time="$seconds" -dict="$dictionary" -max_len=4096 -timeout=10 \
  -rss_limit_mb=2048 -artifact_prefix="$scratch/" "$scratch" "$seeds"
