#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Times zarvo-dev lsp from didChange to publishDiagnostics, and its memory.

    python3 bench/lsp_latency.py [--zarvo-dev PATH] [--rounds N] [--edits N]
                                 [--big-rounds N]

Works in a scratch copy of examples/pebble with a generated 1000-line Pebble
program (big.peb). Each round changes big.peb, then peb.def (a comment line
toggled, sent whole as an editor does), and times each change until the
server publishes that file's diagnostics, then one hover on a statement of
big.peb (the first hover after a check); right after, it times one
whole-process run of what the server runs for that file (`zarvo-dev trace
--json big.peb`, `zarvo-dev lint --json peb.def`), so the pair's ratio shows
what the server adds to the command; a one-line program of a one-rule
language shows the fixed cost of a check. A 10 000-line program (huge.peb)
is timed the same way over --big-rounds rounds, and a 10 MB program whose
last line fails 254 generated statements deep (254 related entries) shows
that an error's related information costs what it reports. Semantic tokens
and two completions (at a line's start, in a name) are timed after each
check of both programs. Then it sends
--edits one-character edits of big.peb, each waited for, and prints the
server's resident memory every tenth of the way. Targets: under 20 ms for
the source at 1 000 lines and 150 ms at 10 000, a hover after a check under
5 ms, tokens under 20 ms and completion under 10 ms at 1 000 lines (both
under 200 ms at 10 000), under 50 ms for the definition, and flat memory.

Build the optimised zarvo-dev first:
    bash bench/release-build.sh && cmake --build build-release --target zarvo-dev
"""

import argparse
import json
import os
import random
import shutil
import statistics
import subprocess
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def pebble_program(lines, seed=5):
    """A Pebble program of `lines` lines: declarations, then a statement mix."""
    rng = random.Random(seed)
    names = ["v%d" % i for i in range(60)]
    out = ['use "lib.peb"'] + ["var %s: int" % n for n in names]
    depth = 0
    while len(out) < lines - depth - 1:
        kind = rng.randrange(6)
        a, b = rng.choice(names), rng.choice(names)
        if kind == 0:
            out.append("%s := %s + %d" % (a, b, rng.randrange(100)))
        elif kind == 1:
            out.append("%s := (%s * 3) - %d" % (a, b, rng.randrange(9)))
        elif kind == 2:
            out.append("print %s" % a)
        elif kind == 3:
            out.append('writeln "line %d"' % len(out))
        elif kind == 4 and depth < 4:
            out.append("if (%s mod 3) = 0" % a)
            depth += 1
        elif depth > 0:
            out.append("endif")
            depth -= 1
    out += ["endif"] * depth
    out.append("exit 0")
    return "\n".join(out) + "\n"


class Server:
    def __init__(self, program, folder):
        self.process = subprocess.Popen([program, "lsp"], cwd=folder, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE)
        self.next_id = 1

    def send(self, message):
        body = json.dumps(message).encode()
        self.process.stdin.write(b"Content-Length: %d\r\n\r\n" % len(body) + body)
        self.process.stdin.flush()

    def receive(self):
        length = None
        while True:
            line = self.process.stdout.readline()
            if line in (b"\r\n", b""):
                break
            if line.lower().startswith(b"content-length:"):
                length = int(line.split(b":")[1])
        return json.loads(self.process.stdout.read(length))

    def request(self, method, params):
        self.next_id += 1
        self.send({"jsonrpc": "2.0", "id": self.next_id, "method": method, "params": params})
        while True:
            message = self.receive()
            if message.get("id") == self.next_id:
                return message

    def notify(self, method, params):
        self.send({"jsonrpc": "2.0", "method": method, "params": params})

    def diagnostics_for(self, uri):
        while True:
            message = self.receive()
            if (message.get("method") == "textDocument/publishDiagnostics"
                    and message["params"]["uri"] == uri):
                return message["params"]["diagnostics"]

    def resident_kib(self):
        with open("/proc/%d/status" % self.process.pid) as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        return 0


def timed_change(server, uri, version, text):
    start = time.perf_counter()
    server.notify("textDocument/didChange",
                  {"textDocument": {"uri": uri, "version": version},
                   "contentChanges": [{"text": text}]})
    diagnostics = server.diagnostics_for(uri)
    return time.perf_counter() - start, diagnostics


def timed_hover(server, uri, line):
    start = time.perf_counter()
    answer = server.request("textDocument/hover", {"textDocument": {"uri": uri},
                                                  "position": {"line": line, "character": 0}})
    if not answer.get("result"):
        raise SystemExit("no hover at line %d" % (line + 1))
    return time.perf_counter() - start


def timed_request(server, method, params):
    """The time of the request, or None when the server has no such method
    (an older server, timed for comparison)."""
    start = time.perf_counter()
    answer = server.request(method, params)
    if "error" in answer:
        return None
    return time.perf_counter() - start


def tokens_and_completion(server, uri, line, times, prefix):
    """Times semantic tokens of the whole text, then a completion at the start
    of a line and one in a name, right after a check."""
    document = {"textDocument": {"uri": uri}}
    elapsed = timed_request(server, "textDocument/semanticTokens/full", document)
    if elapsed is not None:
        times[prefix + "tokens"].append(elapsed)
    for column in (0, 7):
        elapsed = timed_request(server, "textDocument/completion",
                                dict(document, position={"line": line, "character": column}))
        if elapsed is not None:
            times[prefix + "completion"].append(elapsed)


def deep_language(depth):
    """A definition whose statement "deep" fails `depth` generated statements
    down, and whose "ok TEXT" lines do nothing, for an error with many
    related entries at the end of a big program."""
    rules = ["/.", "!ok (%x)", "!", "!deep", " !E d1", "!"]
    for level in range(1, depth):
        rules += ["!d%d" % level, " !E d%d" % (level + 1), "!"]
    rules += ["!d%d" % depth, " !E ;! too deep", "!", "/."]
    return "\n".join(rules) + "\n"


def timed_command(command, folder):
    start = time.perf_counter()
    subprocess.run(command, cwd=folder, stdout=subprocess.DEVNULL, check=False)
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zarvo-dev", default=os.path.join(ROOT, "build-release", "zarvo-dev"))
    parser.add_argument("--rounds", type=int, default=100)
    parser.add_argument("--edits", type=int, default=10000)
    parser.add_argument("--big-rounds", type=int, default=20)
    options = parser.parse_args()
    program = os.path.abspath(options.zarvo_dev)

    folder = tempfile.mkdtemp(prefix="zarvo-lsp-bench-")
    try:
        for name in os.listdir(os.path.join(ROOT, "examples", "pebble")):
            shutil.copy(os.path.join(ROOT, "examples", "pebble", name), folder)
        shutil.copy(os.path.join(ROOT, "cats.en"), folder)
        source = pebble_program(1000)
        with open(os.path.join(folder, "big.peb"), "w") as file:
            file.write(source)
        with open(os.path.join(folder, "peb.def")) as file:
            definition = file.read()
        source_uri = "file://" + os.path.join(folder, "big.peb")
        definition_uri = "file://" + os.path.join(folder, "peb.def")

        server = Server(program, folder)
        server.request("initialize", {"processId": None, "capabilities": {}})
        server.notify("initialized", {})
        for uri, text in ((source_uri, source), (definition_uri, definition)):
            server.notify("textDocument/didOpen", {"textDocument": {
                "uri": uri, "languageId": "zarvo", "version": 1, "text": text}})
            server.diagnostics_for(uri)
        if server.diagnostics_for(source_uri):
            raise SystemExit("big.peb does not compile")

        times = {"source": [], "trace": [], "definition": [], "lint": [], "hover": [],
                 "tokens": [], "completion": [], "huge tokens": [], "huge completion": []}
        version = 1
        hover_line = 100  # a statement of both programs, below the declarations
        for round_number in range(options.rounds):
            version += 1
            mark = "-- round %d\n" % round_number
            elapsed, _ = timed_change(server, source_uri, version, mark + source)
            times["source"].append(elapsed)
            times["hover"].append(timed_hover(server, source_uri, hover_line + 1))
            tokens_and_completion(server, source_uri, hover_line + 1, times, "")
            times["trace"].append(timed_command([program, "trace", "--json", "big.peb"], folder))
            elapsed, _ = timed_change(server, definition_uri, version,
                                      "# round %d\n" % round_number + definition)
            server.diagnostics_for(source_uri)  # the source that uses it, checked again
            times["definition"].append(elapsed)
            times["lint"].append(timed_command([program, "lint", "--json", "peb.def"], folder))

        # Ten times the lines.
        huge = pebble_program(10000)
        with open(os.path.join(folder, "huge.peb"), "w") as file:
            file.write(huge)
        huge_uri = "file://" + os.path.join(folder, "huge.peb")
        server.notify("textDocument/didOpen", {"textDocument": {
            "uri": huge_uri, "languageId": "zarvo", "version": 1, "text": huge}})
        if server.diagnostics_for(huge_uri):
            raise SystemExit("huge.peb does not compile")
        times["huge"], times["huge hover"], times["huge trace"] = [], [], []
        for round_number in range(options.big_rounds):
            version += 1
            elapsed, _ = timed_change(server, huge_uri, version,
                                      "-- round %d\n" % round_number + huge)
            times["huge"].append(elapsed)
            times["huge hover"].append(timed_hover(server, huge_uri, hover_line + 1))
            tokens_and_completion(server, huge_uri, hover_line + 1, times, "huge ")
            times["huge trace"].append(
                timed_command([program, "trace", "--json", "huge.peb"], folder))
        server.notify("textDocument/didClose", {"textDocument": {"uri": huge_uri}})
        server.diagnostics_for(huge_uri)

        # An error with 254 related entries at the end of a 10 MB program,
        # and a plain one (no rule takes the last line) on the same program.
        with open(os.path.join(folder, "deep.def"), "w") as file:
            file.write(deep_language(254))
        deep_times = {}
        related = 0
        for last in ("deep", "plain"):
            # 10 MB in lines near the longest a source may have.
            text = ("ok " + "x" * 240 + "\n") * 43000 + last + "\n"
            deep_uri = "file://" + os.path.join(folder, last + ".deep")
            start = time.perf_counter()
            server.notify("textDocument/didOpen", {"textDocument": {
                "uri": deep_uri, "languageId": "zarvo", "version": 1, "text": text}})
            diagnostics = server.diagnostics_for(deep_uri)
            deep_times[last] = time.perf_counter() - start
            if last == "deep" and diagnostics:
                related = len(diagnostics[0].get("relatedInformation", []))
            server.notify("textDocument/didClose", {"textDocument": {"uri": deep_uri}})
            server.diagnostics_for(deep_uri)

        # The fixed cost of one check: a one-line program of a one-rule
        # language, through the server and as a process of its own.
        with open(os.path.join(folder, "one.def"), "w") as file:
            file.write("/.\n!(%x)\n+ ; %1\n!\n/.\n")
        with open(os.path.join(folder, "tiny.one"), "w") as file:
            file.write("x\n")
        tiny_uri = "file://" + os.path.join(folder, "tiny.one")
        server.notify("textDocument/didOpen", {"textDocument": {
            "uri": tiny_uri, "languageId": "zarvo", "version": 1, "text": "x\n"}})
        server.diagnostics_for(tiny_uri)
        times["tiny"], times["tiny trace"] = [], []
        for round_number in range(options.rounds):
            version += 1
            elapsed, _ = timed_change(server, tiny_uri, version, "x%d\n" % round_number)
            times["tiny"].append(elapsed)
            times["tiny trace"].append(
                timed_command([program, "trace", "--json", "tiny.one"], folder))
        server.notify("textDocument/didClose", {"textDocument": {"uri": tiny_uri}})
        server.diagnostics_for(tiny_uri)

        def median_ms(values):
            return statistics.median(values) * 1000 if values else float("nan")

        print("didChange to publishDiagnostics, %d paired rounds (median):" % options.rounds)
        for change, command, target in (("source", "trace", 20), ("definition", "lint", 50),
                                        ("huge", "huge trace", 150)):
            ratios = [a / b for a, b in zip(times[change], times[command])]
            print("  %-10s %7.2f ms (target < %d ms)   %s --json alone %7.2f ms   ratio %.2f"
                  % (change, median_ms(times[change]), target, command,
                     median_ms(times[command]), statistics.median(ratios)))

        print("  one line   %7.2f ms (the fixed cost)  trace --json alone %7.2f ms"
              % (median_ms(times["tiny"]), median_ms(times["tiny trace"])))
        print("first hover after a check (median): 1 000 lines %.2f ms, 10 000 lines %.2f ms"
              " (target < 5 ms)" % (median_ms(times["hover"]), median_ms(times["huge hover"])))
        print("semantic tokens after a check (median): 1 000 lines %.2f ms (target < 20 ms),"
              " 10 000 lines %.2f ms (target < 200 ms)"
              % (median_ms(times["tokens"]), median_ms(times["huge tokens"])))
        print("completion after a check (median): 1 000 lines %.2f ms (target < 10 ms),"
              " 10 000 lines %.2f ms (target < 200 ms)"
              % (median_ms(times["completion"]), median_ms(times["huge completion"])))
        print("a 10 MB program's error with %d related entries: %.0f ms from didOpen,"
              " a plain error %.0f ms" % (related, deep_times["deep"] * 1000,
                                           deep_times["plain"] * 1000))

        lines = source.split("\n")
        server.notify("textDocument/didChange", {
            "textDocument": {"uri": source_uri, "version": version + 1},
            "contentChanges": [{"text": source}]})
        server.diagnostics_for(source_uri)
        version += 1
        print("resident memory over %d edits of big.peb (KiB):" % options.edits)
        samples = []
        for edit in range(options.edits + 1):
            if edit % max(1, options.edits // 10) == 0:
                samples.append(server.resident_kib())
                print("  after %6d edits: %d" % (edit, samples[-1]))
            if edit == options.edits:
                break
            # Type a blank at the end of a line, then take it back.
            line = 5 + (edit // 2) % (len(lines) - 10)
            column = len(lines[line])
            version += 1
            end = column if edit % 2 == 0 else column + 1
            change = {"range": {"start": {"line": line, "character": column},
                                "end": {"line": line, "character": end}},
                      "text": " " if edit % 2 == 0 else ""}
            server.notify("textDocument/didChange", {
                "textDocument": {"uri": source_uri, "version": version},
                "contentChanges": [change]})
            server.diagnostics_for(source_uri)
        print("  growth from the first tenth to the end: %d KiB, over the second half: %d KiB"
              % (samples[-1] - samples[1], samples[-1] - samples[len(samples) // 2]))
        server.request("shutdown", None)
        server.notify("exit", None)
        server.process.wait(timeout=10)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
