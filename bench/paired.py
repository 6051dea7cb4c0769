#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Compares two zarvo binaries on the benchmark workloads, run by run.

A change that costs a few percent hides in the noise of two separate tables
when the machine is busy. Here the two binaries take turns on each workload,
one run each per round, the order swapped every round, so that a drift of
the machine hits both alike; the figure is the median of the per-round
ratios after/before, with their quartiles as the spread. Both must write the
same output. See README.md for how to build the two binaries.
"""

import argparse
import os
import statistics
import subprocess
import sys

import bench


def run(binary, folder, args):
    """The wall time in ms of one compile, and its output."""
    done = subprocess.run([args.run_stat, "-t", str(args.timeout), "--", binary, "prog.wl",
                           "zarvo.out"], cwd=folder, capture_output=True, text=True,
                          errors="replace")
    stat = [l for l in done.stderr.splitlines() if l.startswith("run_stat: ")]
    if not stat:
        sys.exit(f"paired.py: run_stat printed nothing for {binary} in {folder}")
    fields = dict(f.split("=", 1) for f in stat[-1][len("run_stat: "):].split())
    if fields["exit"] != "0":
        sys.exit(f"paired.py: {binary} exited with {fields['exit']} in {folder}: "
                 f"{done.stdout.strip()[:300]}")
    with open(os.path.join(folder, "zarvo.out"), "rb") as f:
        return float(fields["wall"]) * 1000, f.read()


def quartiles(values):
    if len(values) < 2:
        return values[0], values[0]
    q = statistics.quantiles(values, n=4, method="inclusive")
    return q[0], q[2]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--before", required=True, help="the zarvo to compare against")
    parser.add_argument("--after", required=True, help="the zarvo measured")
    parser.add_argument("--run-stat", required=True, help="bench/tools/run_stat, built")
    parser.add_argument("--work", required=True, help="scratch folder for the workloads")
    parser.add_argument("--rounds", type=int, default=15, help="runs of each binary per workload")
    parser.add_argument("--quick", action="store_true", help="10^4 and 10^5 lines")
    parser.add_argument("--only", default="abcd", help="workload letters, e.g. ab")
    parser.add_argument("--timeout", type=int, default=300, help="seconds per run")
    args = parser.parse_args()
    for name in ("before", "after", "run_stat"):
        setattr(args, name, os.path.abspath(getattr(args, name)))

    small, big = (10 ** 4, 10 ** 5) if args.quick else (10 ** 5, 10 ** 6)
    plan = [("a", 1000)] if "a" in args.only else []
    plan += [(letter, size) for size in (small, big) for letter in args.only
             if letter in bench.KINDS]
    print(f"machine: {os.cpu_count()} cores; {args.rounds} rounds, each binary once per round "
          f"in turn; ratio = after/before")
    print(f"{'workload':10} {'before ms':>10} {'after ms':>10} {'ratio':>7} "
          f"{'quartiles':>13} {'min..max':>13}")
    for letter, size in plan:
        folder = bench.prepare(args.work, letter, size)
        run(args.before, folder, args)  # once each unmeasured: caches, and the outputs
        _, before_out = run(args.before, folder, args)
        _, after_out = run(args.after, folder, args)
        if before_out != after_out:
            sys.exit(f"paired.py: the two binaries write different outputs for ({letter}) "
                     f"{bench.power(size)}")
        befores, afters, ratios = [], [], []
        for i in range(args.rounds):
            order = (args.before, args.after) if i % 2 == 0 else (args.after, args.before)
            walls = {binary: run(binary, folder, args)[0] for binary in order}
            befores.append(walls[args.before])
            afters.append(walls[args.after])
            ratios.append(walls[args.after] / walls[args.before])
        low, high = quartiles(ratios)
        print(f"({letter}) {bench.power(size):6} {statistics.median(befores):10.1f} "
              f"{statistics.median(afters):10.1f} {statistics.median(ratios):7.3f} "
              f"{low:6.3f}..{high:.3f} {min(ratios):6.3f}..{max(ratios):.3f}", flush=True)


if __name__ == "__main__":
    main()
