#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Times zarvo-dev lint on large generated definitions and checks its budgets.

    python3 bench/lint_scale.py --dev PATH [--runs N] [--work DIR] [--quick]

Definitions (seeded, so the same on every machine):

- any-1e4: 10^4 rules of every shape lint meets: keywords with captures,
  families that share a prefix (.test (%a)<N> (%b)), rules without a literal
  start ((%a) opN (%b)), word and catch-all rules, "!E" lines that hand on
  to helper rules, conditions, and a catch-all last. Budget: 1 s.
- starts-1e5: 10^5 rules with distinct literal starts. Budget: 5 s.
- nostart-1e5: 10^5 rules without a literal start. Measured and reported.

Prints the median wall time of the runs and whether it is within budget;
exits 1 when a budget is missed. Not a test: CI does not run it.
"""
import argparse
import os
import random
import statistics
import subprocess
import sys
import time


def any_shape(count, rng):
    rules = ["!", "!"]
    kinds = ["keyword", "family", "nostart", "handon", "condition", "call"]
    n = 0
    while n < count - 3:
        kind = rng.choice(kinds)
        if kind == "keyword":
            rules += [f"!kw{n} (%a), (%b)", f"+ mov %1, %2", "!"]
        elif kind == "family":
            rules += [f"!.test{n % 50} (%a)<{n}> (%b)", "  &gj", "+ cmp %1, %2", "!"]
        elif kind == "nostart":
            rules += [f"!(%a) op{n} (%b)", "+ op %0, %2", "!"]
        elif kind == "handon":
            rules += [f"!do{n} (%x)", f"  !E .help{n} %1", "!",
                      f"!.help{n} (%x)", "+ nop", "!", f"!.help{n}", "!"]
            n += 2
        elif kind == "condition":
            rules += [f"!when{n} (%c)", "  &in %1", "  &l", "  &+ mov ax, %1", "  &e", "!"]
        else:
            rules += [f"!(%n)<{n}>((%a))", '  !c1 %2 "n,"', "_ call %1", "!"]
        n += 1
    rules += ["!(%s)", "+ mov ax, %1", "!", "!(%x)", "+%%error unknown", "!"]
    return rules


def distinct_starts(count, rng):
    rules = ["!", "!"]
    for n in range(count):
        rules += [f"!s{n:06d} (%a) (%s)", "+ mov %1, %2", "!"]
    return rules


def no_start(count, rng):
    rules = ["!", "!"]
    for n in range(count):
        rules += [f"!(%a) op{n} (%b)", "+ mov %0, %1", "!"]
    return rules


def write(path, rules):
    with open(path, "w", encoding="latin-1", newline="\n") as out:
        out.write("org 100h\n/.\n" + "\n".join(rules) + "\n/.\n")


def timed(dev, path, runs):
    times = []
    for _ in range(runs):
        start = time.monotonic()
        done = subprocess.run([dev, "lint", path], stdout=subprocess.DEVNULL)
        times.append(time.monotonic() - start)
        if done.returncode not in (0, 1):
            sys.exit(f"lint_scale: zarvo-dev lint {path} exited {done.returncode}")
    return statistics.median(times)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--dev", required=True, help="the zarvo-dev binary")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--work", default="build-release/lint-work")
    parser.add_argument("--quick", action="store_true", help="a tenth of the rules")
    options = parser.parse_args()
    os.makedirs(options.work, exist_ok=True)
    scale = 10 if options.quick else 1
    cases = [
        ("any-1e4", any_shape, 10**4 // scale, 1.0),
        ("starts-1e5", distinct_starts, 10**5 // scale, 5.0),
        ("nostart-1e5", no_start, 10**5 // scale, None),
    ]
    missed = False
    print(f"{'definition':<14}{'rules':>8}{'median s':>10}  budget")
    for name, make, count, budget in cases:
        path = os.path.join(options.work, name + ".def")
        write(path, make(count, random.Random(1)))
        seconds = timed(options.dev, path, options.runs)
        verdict = "measured" if budget is None else (
            f"{budget:g} s: " + ("ok" if seconds <= budget else "MISSED"))
        missed = missed or (budget is not None and seconds > budget)
        print(f"{name:<14}{count:>8}{seconds:>10.3f}  {verdict}")
    sys.exit(1 if missed else 0)


if __name__ == "__main__":
    main()
