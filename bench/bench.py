#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs the workloads through Zarvo, the line copy and GNU m4, prints the table.

Called by run.sh, which builds the programs first; see README.md. Every
workload runs once as a check (are the outputs the same?) and then several
times for the figures; the tools take turns within each round so that a
drift of the machine hits all of them alike.
"""

import argparse
import hashlib
import os
import platform
import shutil
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
GENERATOR = os.path.join(HERE, "gen.py")
KINDS = {"a": "mix", "b": "names", "c": "rules", "d": "includes", "e": "rulemix",
         "f": "evaluate"}
SLOW_SECONDS = 20.0   # a check run slower than this is the only measurement


def power(n):
    exponent = len(str(n)) - 1
    return f"10^{exponent}" if n == 10 ** exponent else str(n)


def prepare(work, letter, lines):
    """Generates the workload unless the same generator already made it."""
    folder = os.path.join(work, f"{letter}-{lines}")
    with open(GENERATOR, "rb") as f:
        stamp = hashlib.sha256(f.read() + f"{letter} {lines}".encode()).hexdigest()
    stampFile = os.path.join(folder, "stamp")
    if os.path.exists(stampFile) and open(stampFile).read() == stamp:
        return folder
    subprocess.run([sys.executable, GENERATOR, KINDS[letter], str(lines), folder], check=True)
    with open(stampFile, "w") as f:
        f.write(stamp)
    return folder


def sourceSize(folder):
    with open(os.path.join(folder, "inputs.txt")) as f:
        inputs = f.read().split()
    lines = size = 0
    for name in inputs:
        with open(os.path.join(folder, name), "rb") as f:
            data = f.read()
        lines += data.count(b"\n")
        size += len(data)
    return inputs, lines, size


class Tool:
    def __init__(self, name, argv, output, stdoutFile=None):
        self.name = name
        self.argv = argv
        self.output = output          # the file the tool writes
        self.stdoutFile = stdoutFile  # set when the tool writes to stdout
        self.walls = []
        self.peakKib = 0
        self.failure = None


def runOnce(tool, folder, args):
    cmd = [args.run_stat, "-t", str(args.timeout)]
    if tool.stdoutFile:
        cmd += ["-o", tool.stdoutFile]
    cmd += ["--"] + tool.argv
    done = subprocess.run(cmd, cwd=folder, capture_output=True, text=True, errors="replace")
    stat = [l for l in done.stderr.splitlines() if l.startswith("run_stat: ")]
    if not stat:
        tool.failure = "run_stat printed nothing: " + done.stderr.strip()[-200:]
        return None
    fields = dict(f.split("=", 1) for f in stat[-1][len("run_stat: "):].split())
    if fields["exit"] != "0":
        said = (done.stdout + done.stderr.replace(stat[-1], "")).strip()
        tool.failure = f"exit {fields['exit']}" + (f": {said[:300]}" if said else "")
        return None
    wall = float(fields["wall"])
    tool.peakKib = max(tool.peakKib, int(fields["maxrss_kib"]))
    return wall


def normalised(path):
    with open(path, "rb") as f:
        return f.read().replace(b"\r\n", b"\n").split(b"\n")


def compareOutputs(folder, zarvo, m4):
    """'same', or where Zarvo's output (line ends aside) leaves m4's."""
    z = normalised(os.path.join(folder, zarvo.output))
    m = normalised(os.path.join(folder, m4.output))
    if z == m:
        return "same", True
    for i, (zl, ml) in enumerate(zip(z, m)):
        if zl != ml:
            return (f"DIFFER at line {i + 1}: zarvo {zl[:60]!r}, m4 {ml[:60]!r} "
                    f"({len(z) - 1} vs {len(m) - 1} lines)"), False
    return f"DIFFER in length: zarvo {len(z) - 1} lines, m4 {len(m) - 1} lines", False


def measure(folder, letter, lines, args):
    inputs, sourceLines, sourceBytes = sourceSize(folder)
    catalog = os.path.join(os.path.dirname(HERE), "cats.en")
    if os.path.exists(catalog):  # so that an error report carries its text
        shutil.copy(catalog, folder)
    zarvo = Tool("zarvo", [args.zarvo, "prog.wl", "zarvo.out"], "zarvo.out")
    copy = Tool("copy", [args.line_copy, "copy.out"] + inputs, "copy.out")
    m4 = Tool("m4", [args.m4, "-P", "defs.m4", "prog.m4"], "m4.out", "m4.out")
    tools = [copy, zarvo, m4]
    if args.hand:
        tools.append(Tool("hand", [args.hand, "prog.wl", "hand.out"], "hand.out"))

    first = {t.name: runOnce(t, folder, args) for t in tools}
    check = "zarvo failed" if zarvo.failure else ("m4 failed" if m4.failure else None)
    same = False
    if check is None:
        check, same = compareOutputs(folder, zarvo, m4)
        if args.hand and not tools[-1].failure:
            hand, handCheck = compareOutputs(folder, zarvo, tools[-1])
            if not handCheck:
                check += "; the hand-coded translator's " + hand.replace("m4", "hand")
        copied = normalised(os.path.join(folder, copy.output))
        if len(copied) - 1 != sourceLines:
            check += f"; the copy has {len(copied) - 1} of {sourceLines} lines"
    slow = any(w is not None and w > SLOW_SECONDS for w in first.values())
    if slow:
        for t in tools:
            if first[t.name] is not None:
                t.walls.append(first[t.name])
    else:
        for _ in range(args.runs):
            for t in tools:
                if t.failure is None:
                    wall = runOnce(t, folder, args)
                    if wall is not None:
                        t.walls.append(wall)
    return {"letter": letter, "lines": lines, "sourceLines": sourceLines,
            "bytes": sourceBytes, "tools": tools, "check": check, "same": same}


def median(tool):
    return statistics.median(tool.walls) if tool.walls else None


def byName(result, name):
    return next(t for t in result["tools"] if t.name == name)


def printTable(results):
    head = (f"{'workload':<14}{'tool':<7}{'runs':>5}{'median ms':>12}{'MB/s':>9}"
            f"{'Mlines/s':>10}{'peak MiB':>10}{'zarvo/tool':>12}")
    print(head)
    print("-" * len(head))
    for r in results:
        z = median(byName(r, "zarvo"))
        label = f"({r['letter']}) {power(r['lines'])}"
        for t in r["tools"]:
            m = median(t)
            if m is None:
                print(f"{label:<14}{t.name:<7}  {t.failure}")
                continue
            ratio = f"{z / m:.2f}x" if z is not None and t.name != "zarvo" else ""
            print(f"{label:<14}{t.name:<7}{len(t.walls):>5}{m * 1000:>12.1f}"
                  f"{r['bytes'] / m / 1e6:>9.1f}{r['sourceLines'] / m / 1e6:>10.2f}"
                  f"{t.peakKib / 1024:>10.1f}{ratio:>12}")
            label = ""
        print(f"{'':<14}output: {r['check']}")


def find(results, letter, lines):
    return next((r for r in results if r["letter"] == letter and r["lines"] == lines), None)


def zarvoTime(r):
    return None if r is None else median(byName(r, "zarvo"))


def verdict(value, limit, atMost=True):
    if value is None:
        return "n/a"
    ok = value <= limit if atMost else value >= limit
    return "ok" if ok else "MISSED"


def printTargets(results, small, big, quick):
    print()
    print("Targets (ratios within this run)" +
          (" -- quick sizes, the targets are set for 10^5 and 10^6 lines" if quick else ""))

    def line(text, value, limit, atMost=True, unit="x"):
        shown = "n/a" if value is None else f"{value:.2f}{unit}"
        sign = "<=" if atMost else ">="
        print(f"  {text} = {shown} (target {sign} {limit:g}{unit}) {verdict(value, limit, atMost)}")

    a = find(results, "a", big)
    if a:
        z, c, m = (median(byName(a, n)) for n in ("zarvo", "copy", "m4"))
        line(f"(a) {power(big)}: zarvo/copy", z / c if z and c else None, 10)
        line(f"(a) {power(big)}: m4/zarvo", m / z if z and m else None, 6, atMost=False)
        if any(t.name == "hand" for t in a["tools"]):
            h = median(byName(a, "hand"))
            line(f"(a) {power(big)}: zarvo/hand", z / h if z and h else None, 0.8)
        print(f"  (a) {power(big)}: output {'same as m4' if a['same'] else 'NOT the same as m4'}")
    for letter in "abd":
        if not (find(results, letter, small) and find(results, letter, big)):
            continue
        lo, hi = zarvoTime(find(results, letter, small)), zarvoTime(find(results, letter, big))
        line(f"({letter}) {power(big)}/{power(small)} time", hi / lo if lo and hi else None, 12)
    for size in (small, big):
        if not (find(results, "a", size) and find(results, "c", size)):
            continue
        ta, tc = zarvoTime(find(results, "a", size)), zarvoTime(find(results, "c", size))
        line(f"(c)/(a) {power(size)}", tc / ta if ta and tc else None, 3)
    ra, rb = find(results, "a", big), find(results, "b", big)
    if ra and rb and zarvoTime(ra) and zarvoTime(rb):
        per = (zarvoTime(rb) / rb["sourceLines"]) / (zarvoTime(ra) / ra["sourceLines"])
        line(f"(b) {power(big // 10)} names per line / (a) per line", per, 2)
    for letter, limit in (("a", 8), ("b", 20)):
        for size in (small, big):
            r = find(results, letter, size)
            if r and byName(r, "zarvo").peakKib:
                line(f"({letter}) {power(size)} zarvo peak", byName(r, "zarvo").peakKib / 1024,
                     limit, unit=" MiB")
    tiny = find(results, "a", 1000)
    if tiny:
        t = zarvoTime(tiny)
        line("(a) 1000 lines: zarvo", None if t is None else t * 1000, 5, unit=" ms")
    bad = [r for r in results if not r["same"]]
    print(f"  outputs: {len(results) - len(bad)} of {len(results)} workloads the same as m4's"
          + ("" if not bad else ": not " + ", ".join(f"({r['letter']}) {power(r['lines'])}" for r in bad)))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--zarvo", required=True)
    parser.add_argument("--line-copy", required=True)
    parser.add_argument("--run-stat", required=True)
    parser.add_argument("--m4", default="m4")
    parser.add_argument("--hand", help="bench/tools/wl_translate, the hand-coded translator")
    parser.add_argument("--work", required=True, help="scratch folder for the workloads")
    parser.add_argument("--quick", action="store_true", help="10^4 and 10^5 lines, 3 runs")
    parser.add_argument("--runs", type=int, help="timed runs per tool (default 5, quick 3)")
    parser.add_argument("--timeout", type=int, default=300, help="seconds per run")
    parser.add_argument("--only", default="abcd", help="workload letters, e.g. ab")
    args = parser.parse_args()
    for name in ("zarvo", "line_copy", "run_stat", "hand"):
        if getattr(args, name):
            setattr(args, name, os.path.abspath(getattr(args, name)))
    small, big = (10 ** 4, 10 ** 5) if args.quick else (10 ** 5, 10 ** 6)
    if args.runs is None:
        args.runs = 3 if args.quick else 5

    plan = [("a", 1000)] if "a" in args.only else []
    plan += [(letter, size) for size in (small, big) for letter in args.only if letter in KINDS]
    print(f"machine: {os.cpu_count()} cores, {platform.processor() or platform.machine()}; "
          f"{args.runs} timed runs per tool; MB/s and lines/s count the Zarvo source")
    results = []
    for letter, size in plan:
        folder = prepare(args.work, letter, size)
        print(f"running ({letter}) {power(size)} ...", file=sys.stderr, flush=True)
        results.append(measure(folder, letter, size, args))
    print()
    printTable(results)
    printTargets(results, small, big, args.quick)


if __name__ == "__main__":
    main()
