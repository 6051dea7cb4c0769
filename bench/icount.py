#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Counts the instructions zarvo runs per source line, under callgrind.

Wall time on a shared machine swings by more than the changes measured
here; the count of instructions does not. Each workload is compiled at two
sizes, and the figure is the difference of the two counts divided by the
difference of the lines, so start-up and the declarations drop out. With
--before the older binary is counted as well, and the outputs of the two
must be the same. The hand-coded translator (bench/tools/wl_translate.cpp)
and the line copy are counted the same way, as the yardsticks.
"""

import argparse
import os
import re
import subprocess
import sys

import bench

COLLECTED = re.compile(r"Collected : (\d+)")


def count(argv, folder):
    """Instructions of one run, and its exit code."""
    done = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"]
                          + argv, cwd=folder, capture_output=True, text=True, errors="replace")
    found = COLLECTED.findall(done.stderr)
    if done.returncode != 0 or not found:
        sys.exit(f"icount.py: {' '.join(argv)} failed in {folder} (exit {done.returncode}): "
                 f"{done.stderr.strip()[-300:]}")
    return int(found[-1])


def output(folder, name):
    with open(os.path.join(folder, name), "rb") as f:
        return f.read()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--after", required=True, help="the zarvo counted")
    parser.add_argument("--before", help="a zarvo to compare against")
    parser.add_argument("--hand", help="bench/tools/wl_translate, built")
    parser.add_argument("--line-copy", help="bench/tools/line_copy, built")
    parser.add_argument("--work", required=True, help="scratch folder for the workloads")
    parser.add_argument("--only", default="abcdef", help="workload letters, e.g. ae")
    parser.add_argument("--sizes", default="10000,100000",
                        help="the two program sizes in lines (default 10000,100000)")
    args = parser.parse_args()
    small, big = (int(n) for n in args.sizes.split(","))
    tools = [("after", args.after), ("before", args.before), ("hand", args.hand),
             ("copy", args.line_copy)]
    tools = [(name, os.path.abspath(path)) for name, path in tools if path]
    print("instructions per source line (callgrind), "
          f"(count at {bench.power(big)} - count at {bench.power(small)}) / lines between")
    print(f"{'workload':10}" + "".join(f"{name:>10}" for name, _ in tools)
          + ("  after/before" if args.before else ""))
    for letter in args.only:
        if letter not in bench.KINDS:
            sys.exit(f"icount.py: no workload {letter}")
        perLine = {}
        for name, path in tools:
            counts, lines = [], []
            for size in (small, big):
                folder = bench.prepare(args.work, letter, size)
                inputs, sourceLines, _ = bench.sourceSize(folder)
                if name == "copy":
                    argv = [path, "copy.out"] + inputs
                else:
                    argv = [path, "prog.wl", f"{name}.out"]
                counts.append(count(argv, folder))
                lines.append(sourceLines)
                if name == "before" and output(folder, "before.out") != output(folder, "after.out"):
                    sys.exit(f"icount.py: the two binaries write different outputs for "
                             f"({letter}) {bench.power(size)}")
            perLine[name] = (counts[1] - counts[0]) / (lines[1] - lines[0])
        row = f"({letter}) {bench.KINDS[letter]:6}" + "".join(
            f"{perLine[name]:10.0f}" for name, _ in tools)
        if args.before:
            row += f"  {perLine['after'] / perLine['before']:12.3f}"
        print(row, flush=True)


if __name__ == "__main__":
    main()
