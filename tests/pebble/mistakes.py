#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Mistakes a newcomer makes in Pebble, each refused at compile time.

    mistakes.py --zarvo ZARVO --pebble DIR --catalog CATS [--nasm NASM]
                [--runner DOS_BOX_RUN] [--zarvo-dev ZARVO_DEV]

Each case is a program with one mistake (also in the demo language, and in
tests/pebble/idioms/idm.def, the idioms docs/definition-files.md teaches). zarvo must stop with the catalog's
text for the expected error number, name the expected line, exit with 1 and
write no output, so that nothing is ever assembled. A second table holds
programs that look wrong but are Pebble, and must compile to the same output
as their plain form; with --nasm, the output frame's own check (a program
without "end.") is tried too, and with --runner a few programs that pin
what the mistakes were about run in DOS. With --zarvo-dev, built with its
line markers: mistakes only NASM can see must stop it at their line, and
programs of Pebble and the demo that divide by zero or -32768 by -1 must end
in DOS with the line's message and exit code 200.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

USE = 'use "lib.peb"'

# (name, error number, line number of the report, program lines)
MISTAKES = [
    ("misspelt writeln", 5, 2, [USE, 'writlen "x"', "end."]),
    ("misspelt print", 5, 3, [USE, "var x: int", "prnt x", "end."]),
    ("keyword glued to its operand", 5, 3, [USE, "var x: int", "printx", "end."]),
    ("writeln glued to its text", 5, 2, [USE, 'writeln"hi"', "end."]),
    ("exit glued to its code", 5, 2, [USE, "exit5", "end."]),
    ("misspelt if", 5, 3, [USE, "var x: int", "iff x < 1", "endif", "end."]),
    ("misspelt end.", 5, 2, [USE, "ned."]),
    ("tab-indented misspelt statement", 5, 3, [USE, "var x: int", "\tprnt x", "end."]),
    ("tab and blanks before a misspelt statement", 5, 3,
     [USE, "var x: int", "  \t prnt x", "end."]),
    ("extra end", 5, 6, [USE, "proc f()", "  writeln", "end", "f()", "end", "end."]),
    ("extra endif", 5, 6, [USE, "var x: int", "if x = 0", "  writeln", "endif", "endif", "end."]),
    ("extra wend", 5, 6, [USE, "var x: int", "while x > 0", "  x := x - 1", "wend", "wend", "end."]),
    ("endif that closes a while", 5, 5,
     [USE, "var x: int", "while x > 0", "  x := x - 1", "endif", "end."]),
    ("end that closes an if", 5, 6,
     [USE, "var x: int", "proc f()", "  if x = 1", "    writeln", "end", "endif", "end."]),
    ("extra end closing an outer while early", 5, 6,
     [USE, "var x: int", "while x < 3", "  x := x + 1", "  writeln", "end", "wend", "end."]),
    ("second else", 5, 7,
     [USE, "var x: int", "if x = 1", "  writeln", "else", "  writeln", "else", "endif", "end."]),
    ("else without if", 5, 2, [USE, "else", "end."]),
    ("missing endif", 5, 5, [USE, "var x: int", "if x = 0", "  writeln", "end."]),
    ("missing wend", 5, 5, [USE, "var x: int", "while x = 0", "  x := 1", "end."]),
    ("missing end of a procedure", 5, 4, [USE, "proc f()", "  writeln", "end."]),
    ("procedure inside a block", 5, 4,
     [USE, "var x: int", "if x = 0", "proc f()", "end", "endif", "end."]),
    ("operator where a value goes", 5, 2, [USE, "print 1 + * 2", "end."]),
    ("operator at the start", 5, 3, [USE, "var x: int", "x := * 3", "end."]),
    ("operator at the end", 5, 2, [USE, "print 1 +", "end."]),
    ("two values without an operator", 5, 2, [USE, "print 1 2", "end."]),
    ("value glued to a parenthesis", 5, 2, [USE, "print 2(3)", "end."]),
    ("value before a parenthesis", 5, 2, [USE, "print (1) (2)", "end."]),
    ("unknown operator", 5, 2, [USE, "print 2 ^ 3", "end."]),
    ("mod glued to its operand", 5, 3, [USE, "var x: int", "print 7 modx", "end."]),
    ("empty expression", 5, 2, [USE, "print ", "end."]),
    ("number with a letter", 5, 2, [USE, "print 12a", "end."]),
    ("unclosed parenthesis", 10, 2, [USE, "print (1 + 2", "end."]),
    ("parenthesis without its opening", 10, 2, [USE, "print 1 + 2)", "end."]),
    ("unknown variable in an expression", 7, 3, [USE, "var x: int", "print y + 1", "end."]),
    ("unknown variable in a condition", 7, 2, [USE, "if y = 1", "endif", "end."]),
    ("unknown variable assigned", 7, 2, [USE, "y := 1", "end."]),
    ("procedure used as a value", 6, 4, [USE, "proc f()", "end", "print f + 1", "end."]),
    ("str variable in arithmetic", 5, 4,
     [USE, "var s: str", "var x: int", "x := s + 1", "end."]),
    ("byte variable in arithmetic", 5, 5,
     [USE, "type b = byte", "var c: b", "var x: int", "x := c", "end."]),
    ("condition without an operator", 5, 3, [USE, "var x: int", "if x", "endif", "end."]),
    ("condition with a chained comparison", 5, 3,
     [USE, "var x: int", "if 1 < x < 3", "endif", "end."]),
    ("write of a number", 5, 3, [USE, "var x: int", "write x", "end."]),
    ("write of two strings", 7, 2, [USE, 'write "a" "b"', "end."]),
    ("unterminated string", 9, 2, [USE, 'writeln "abc', "end."]),
    ("semicolon inside a string", 9, 2, [USE, 'writeln "a;b"', "end."]),
    ("print without lib.peb", 7, 1, ["print 1", "end."]),
    ("int without lib.peb", 6, 1, ["var x: int", "end."]),
    ("unknown type", 6, 2, [USE, "var x: integer", "end."]),
    ("variable without a name", 5, 2, [USE, "var : int", "end."]),
    ("call with an expression for an argument", 7, 5,
     [USE, "var k: int", "proc f(n: int)", "end", "f(k - 1)", "end."]),
    ("call of an unknown procedure", 7, 2, [USE, "g()", "end."]),
    ("call of a variable", 7, 3, [USE, "var x: int", "x()", "end."]),
    ("call with too few arguments", 5, 5, [USE, "var k: int", "proc f(a: int, b: int)", "end", "f(k)", "end."]),
    ("call without its arguments", 5, 4, [USE, "proc f(a: int)", "end", "f()", "end."]),
    ("call with too many arguments", 5, 5, [USE, "var k: int", "proc f(a: int)", "end", "f(k, k)", "end."]),
    ("call with an argument of another type", 5, 5,
     [USE, "var k: int", "proc f(s: str)", "end", "f(k)", "end."]),
    ("library name NASM cannot take", 3, 1, ['use "../lib.peb"', "end."]),
    # The text after the last ";" of a line is dropped before any rule sees
    # it, so one ";" in a comment is harmless and a second makes a statement.
    ("comment with two semicolons", 5, 2, [USE, "-- first; second; third", "end."]),
    ("number of six digits", 5, 3, [USE, "var x: int", "x := 100000", "end."]),
    ("number of six digits after zeros", 5, 2, [USE, "print 000123456 + 1", "end."]),
    ("34 blocks nested, refused at the 34th", 5, 36,
     [USE, "var x: int"] + ["if x = 0"] * 34 + ["endif"] * 34 + ["end."]),
    ("34 blocks nested, whiles among them", 5, 36,
     [USE, "var x: int"] + ["while x = 1", "if x = 0"] * 17 + ["endif", "wend"] * 17 + ["end."]),
    ("text after a procedure's parameters", 5, 2, [USE, "proc f() x", "end", "end."]),
    ("text after a call", 5, 4, [USE, "proc f()", "end", "f() 1", "end."]),
    ("misspelt else with a trailing blank", 5, 5,
     [USE, "var x: int", "if x = 0", "  writeln", "els ", "endif", "end."]),
    # A condition step cut at 252 characters once compiled "<= 1" for "<= 10".
    ("condition longer than a generated statement", 5, 3,
     [USE, "var x: int", "if x" + " + 0" * 61 + " <= 10", "endif", "end."]),
]

# (name, program, the same program written plainly): both compile to the
# same bytes.
SAME = [
    ("tab-indented lines",
     [USE, "var x: int", "while x < 3", "\tx := x + 1", "\t\tprint x", "\t writeln", "wend", "end."],
     [USE, "var x: int", "while x < 3", "  x := x + 1", "    print x", "   writeln", "wend", "end."]),
    ("blanks inside an expression",
     [USE, "var x: int", "x :=   ( 1  +  2 )  *   3", "print x", "end."],
     [USE, "var x: int", "x := (1 + 2) * 3", "print x", "end."]),
    ("demo: tab-indented lines",
     ["use greetings.demo", "\tsay hello", " \tsay bye", "exit"],
     ["use greetings.demo", "say hello", "say bye", "exit"]),
    ("demo: a second use of the same file",
     ["use greetings.demo", "use greetings.demo", "say hello", "exit"],
     None),
    ("one semicolon in a comment",
     [USE, "-- first; second", "end."],
     [USE, "-- first", "end."]),
    ("operators without blanks",
     [USE, "var x: int", "print (x-1)*2", "print x*2-1", "print 1+(2)", "x := x/2 mod 3",
      "if x-1<=4", "endif", "end."],
     [USE, "var x: int", "print (x - 1) * 2", "print x * 2 - 1", "print 1 + (2)",
      "x := x / 2 mod 3", "if x - 1 <= 4", "endif", "end."]),
    ("trailing blanks after a keyword",
     [USE, "var x: int", "proc f(a: int) ", "  return ", "end ", "f(x) ", "if x = 0", "  writeln ",
      "else ", "  exit ", "endif ", "while x < 1", "  x := 1", "wend ", "end. "],
     [USE, "var x: int", "proc f(a: int)", "  return", "end", "f(x)", "if x = 0", "  writeln",
      "else", "  exit", "endif", "while x < 1", "  x := 1", "wend", "end."]),
    ("leading zeros", [USE, "print 00000000000000000000000000000000000000065535", "end."],
     [USE, "print 65535", "end."]),
    ("33 blocks nested", [USE, "var x: int"] + ["if x = 0"] * 33 + ["endif"] * 33 + ["end."], None),
]

# (name, program, the line NASM must refuse, with zarvo-dev build's markers,
# and its message): mistakes that only the assembly can see.
NASM_MISTAKES = [
    ("number over 65535", [USE, "var x: int", "x := 70000", "end."], 3,
     "error: the number 70000 is greater than 65535"),
    ("number over 65535 after zeros", [USE, "print 1 + 00065536", "end."], 2,
     "error: the number 65536 is greater than 65535"),
    ("return outside a procedure", [USE, "var x: int", "if x = 0", "  return", "endif", "end."], 4,
     "error: return stands outside every procedure"),
]


# The demo language, reviewed the same way: (name, error, line, program).
DEMO_MISTAKES = [
    ("demo: misspelt say", 5, 2, ["message hi Hi.", "sya hi", "exit"]),
    ("demo: say of an unknown message", 7, 2, ["message hi Hi.", "say ho", "exit"]),
    ("demo: tab-indented misspelt statement", 5, 2, ["message hi Hi.", "\tsya hi", "exit"]),
]

# The idioms the guide teaches, in tests/pebble/idioms/idm.def: (name,
# program, the code lines it must write, or the line of its error 5).
IDIOMS = [
    ("idiom: a chain runs left to right", ["calc a - b + c", "calc x -  y +z"],
     [" mov ax, a", " sub ax, b", " add ax, c", " mov ax, x", " sub ax, y", " add ax, z"]),
    ("idiom: a chain with a value missing", ["calc a", "calc a + - b"], 2),
    ("idiom: a chain ending in an operator", ["calc a +"], 1),
    ("idiom: a chain with a parenthesis", ["calc a + (b)"], 1),
    ("idiom: a tab-indented line", ["\tcalc a", " \t calc b"], [" mov ax, a", " mov ax, b"]),
    ("idiom: the empty statement", ["", "calc a", "   "], [" mov ax, a"]),
    ("idiom: capturing up to a trailing keyword", ["when a < b do"], [" ; condition: a < b"]),
    ("idiom: the trailing keyword missing", ["when a < b"], 1),
    ("idiom: one end for two kinds of block", ["if x", "loop", "end", "end"],
     [" ; if x", "$l2$_top:", " jmp $l2$_top", "$l2$:", "$l1$:"]),
    ("idiom: one end too many", ["if x", "end", "end"], 3),
    ("idiom: an end with nothing open", ["end"], 1),
    ("idiom: a statement of no rule", ["calc a", "frobnicate"], 2),
]

# (name, program, extra files, what it prints, exit code): run in DOS with
# --runner.
RUNS = [
    ("chains run left to right, * before +",
     [USE, "var k: int", "print 10 - 2 - 3", "writeln", "print 2 * 3 + 1", "writeln",
      "k := 9", "k := k - 1 - 1", "print k", "writeln", "print 100 / 10 / 5", "writeln", "end."],
     {}, "5\r\n7\r\n7\r\n2\r\n", 0),
    ("the extreme ints print",
     [USE, "print 0 - 32767 - 1", "writeln", "print 32767", "writeln", "print 0 - 7 mod 3", "writeln",
      "print (0 - 7) mod 3", "writeln", "print 7 / (0 - 2)", "writeln", "end."],
     {}, "-32768\r\n32767\r\n-1\r\n-1\r\n-3\r\n", 0),
    ("a library used twice, also through another library",
     [USE, 'use "more.peb"', USE, "print twice", "writeln", "end."],
     {"more.peb": [USE, "var twice: int", "twice := 2"]}, "2\r\n", 0),
    ("operators without blanks, run",
     [USE, "var x: int", "x := 5", "print (x-1)*2", "writeln", "print x*2-1", "writeln",
      "print 1+(2)", "writeln", "print 100/x/2 mod 3", "writeln", "end."],
     {}, "8\r\n9\r\n3\r\n1\r\n", 0),
    ("an else part of 127 bytes",
     [USE, "var x: int", "var t: int", "if x = 1", "  writeln", "else"]
     + ["  putc 46"] * 7 + ["  writeln"] + ["  t := 7"] * 5 + ["endif", "writeln", "end."],
     {}, ".......\r\n\r\n", 0),
]

# (name, program, extra files, what it prints, exit code), built with
# zarvo-dev build, so that a division DOS cannot do names its source line.
DIVISIONS = [
    ("division by zero",
     [USE, "var x: int", "var z: int", "x := 5", 'write "5 / 0 = "', "print x / z", "writeln", "end."],
     {}, "prog.peb", "5 / 0 = prog.peb:6: division by zero\r\n"),
    ("mod by zero in a procedure of a library",
     [USE, 'use "more.peb"', "var k: int", "k := 7", "rest(k)", "end."],
     {"more.peb": ["proc rest(n: int)", "  print n mod (n - n)", "end"]}, "prog.peb",
     "more.peb:2: division by zero\r\n"),
    ("-32768 / -1",
     [USE, "var x: int", "var m: int", "x := 0 - 32767 - 1", "m := 0 - 1", "while m < 0",
      "  print x / m", "wend", "end."],
     {}, "prog.peb", "prog.peb:7: division overflow\r\n"),
    ("demo: division by zero", ["message hi Hi.", "say hi", "exit 1 / 0"], {}, "prog.demo",
     "Hi.\r\nprog.demo:3: division by zero or overflow\r\n"),
    ("demo: -32768 / -1", ["exit -32768 / -1"], {}, "prog.demo",
     "prog.demo:1: division by zero or overflow\r\n"),
    ("demo: a division that works", ["exit -7 / 2"], {}, "prog.demo", ""),
]


def run(command, cwd, env=None):
    return subprocess.run(command, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env)


class Cases:
    def __init__(self, options):
        self.options = options
        self.failures = 0
        self.messages = {}
        with open(options.catalog, encoding="latin-1") as catalog:
            for line in catalog:
                key, _, text = line.rstrip("\r\n").partition(":")
                self.messages[key] = text

    def fail(self, name, text):
        self.failures += 1
        print("FAIL %s: %s" % (name, text))

    def compile(self, scratch, name, lines, output="prog.asm", files=None, source="prog.peb"):
        folder = os.path.join(scratch, name.replace(" ", "_").replace(":", ""))
        os.makedirs(folder, exist_ok=True)
        for file in ("peb.def", "lib.peb"):
            shutil.copy(os.path.join(self.options.pebble, file), folder)
        demo = os.path.join(self.options.pebble, os.pardir, "demo")
        for file in ("demo.def", "greetings.demo"):
            shutil.copy(os.path.join(demo, file), folder)
        shutil.copy(self.options.catalog, os.path.join(folder, "cats.en"))
        for file, text in dict(files or {}, **{source: lines}).items():
            with open(os.path.join(folder, file), "w") as written:
                written.write("\n".join(text) + "\n")
        result = run([os.path.abspath(self.options.zarvo), source, output], folder)
        return folder, result

    def mistake(self, scratch, name, number, line, lines, source="prog.peb"):
        folder, result = self.compile(scratch, name, lines, source=source)
        report = result.stdout.decode("latin-1").split("\r\n")
        expected = [self.messages["1.%d" % number],
                    "  %s(%d): %s" % (source, line, lines[line - 1] if line <= len(lines) else "")]
        if result.returncode != 1 or report[:2] != expected:
            self.fail(name, "expected error %d at line %d, got exit %d:\n%s"
                      % (number, line, result.returncode, "\n".join(report)))
        elif os.path.exists(os.path.join(folder, "prog.asm")):
            self.fail(name, "an output was written")

    def same(self, scratch, name, lines, plain):
        """LINES compile to the bytes PLAIN compiles to; with no PLAIN, they
        compile and (with --nasm) assemble without a message."""
        source = "prog.demo" if name.startswith("demo:") else "prog.peb"
        outputs = []
        for label, program in (("", lines), (" plain", plain)):
            if program is None:
                continue
            folder, result = self.compile(scratch, name + label, program, source=source)
            if result.returncode != 0:
                self.fail(name, "did not compile:\n" + result.stdout.decode("latin-1"))
                return
            with open(os.path.join(folder, "prog.asm"), "rb") as output:
                outputs.append(output.read())
        if plain is not None and outputs[0] != outputs[1]:
            self.fail(name, "the output differs from the plain program's")
        if plain is None and self.options.nasm:
            nasm = run([self.options.nasm, "-f", "bin", "-w-all", "prog.asm", "-o", "prog.com"], folder)
            if nasm.returncode != 0 or nasm.stdout:
                self.fail(name, "NASM refused it:\n" + nasm.stdout.decode("latin-1"))

    def idiom(self, scratch, name, lines, expected):
        folder = os.path.join(scratch, name.replace(" ", "_").replace(":", ""))
        os.makedirs(folder)
        shutil.copy(os.path.join(os.path.dirname(os.path.abspath(__file__)), "idioms", "idm.def"), folder)
        shutil.copy(self.options.catalog, os.path.join(folder, "cats.en"))
        with open(os.path.join(folder, "prog.idm"), "w") as written:
            written.write("\n".join(lines) + "\n")
        result = run([os.path.abspath(self.options.zarvo), "prog.idm"], folder)
        report = result.stdout.decode("latin-1").split("\r\n")
        if isinstance(expected, int):
            place = "  prog.idm(%d): %s" % (expected, lines[expected - 1])
            if result.returncode != 1 or report[:2] != [self.messages["1.5"], place]:
                self.fail(name, "expected error 5 at line %d:\n%s" % (expected, "\n".join(report)))
        elif result.returncode != 0 or report[1:1 + len(expected)] != expected:
            self.fail(name, "wrote:\n" + "\n".join(report))

    def frame_check(self, scratch):
        """Without end. the program would run into its data: the output frame
        makes NASM refuse it."""
        name = "program without end."
        folder, result = self.compile(scratch, name, [USE, "writeln"])
        if result.returncode != 0:
            self.fail(name, "did not compile")
            return
        nasm = run([self.options.nasm, "-f", "bin", "prog.asm", "-o", "prog.com"], folder)
        text = nasm.stdout.decode("latin-1")
        if nasm.returncode == 0 or "a Pebble program ends with the statement end." not in text:
            self.fail(name, "NASM did not refuse it:\n" + text)

    def runs(self, scratch, name, lines, files, printed, code):
        folder, result = self.compile(scratch, name, lines, files=files)
        if result.returncode != 0:
            self.fail(name, "did not compile:\n" + result.stdout.decode("latin-1"))
            return
        ran = run([os.path.abspath(self.options.runner), "prog.asm", "prog.got"], folder)
        if ran.returncode != 0:
            self.fail(name, "did not run:\n" + ran.stdout.decode("latin-1"))
            return
        with open(os.path.join(folder, "prog.got"), "rb") as got:
            output = got.read()
        if output != printed.encode() or int(ran.stdout.split()[-1]) != code:
            self.fail(name, "printed %r and exited with %s" % (output, ran.stdout.split()[-1]))

    def nasm_mistake(self, scratch, name, lines, line, message):
        """zarvo compiles it; NASM refuses it at its line, named through
        zarvo-dev build's markers."""
        folder, result = self.compile(scratch, name, lines)
        if result.returncode != 0:
            self.fail(name, "did not compile:\n" + result.stdout.decode("latin-1"))
            return
        run([os.path.abspath(self.options.zarvo_dev), "build", "prog.peb", "marked.asm"], folder)
        nasm = run([self.options.nasm, "-f", "bin", "marked.asm", "-o", "prog.com"], folder)
        text = nasm.stdout.decode("latin-1")
        if nasm.returncode == 0 or ("prog.peb:%d: %s" % (line, message)) not in text.splitlines():
            self.fail(name, "NASM did not refuse it at line %d:\n%s" % (line, text))

    def division(self, scratch, name, lines, files, source, printed):
        """zarvo-dev run ends the program at a division DOS cannot do, with
        the message and exit code 200 (a division that works exits with its
        quotient), well inside the timeout."""
        folder, result = self.compile(scratch, name, lines, files=files, source=source)
        if result.returncode != 0:
            self.fail(name, "did not compile:\n" + result.stdout.decode("latin-1"))
            return
        started = time.monotonic()
        ran = subprocess.run([os.path.abspath(self.options.zarvo_dev), "run", "--timeout", "20", source],
                             cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        seconds = time.monotonic() - started
        output, code = ran.stdout, ran.returncode
        if ran.stderr:
            self.fail(name, "zarvo-dev run said:\n" + ran.stderr.decode("latin-1"))
        expected = 200 if printed else 253
        if output != printed.encode() or code != expected or seconds > 10:
            self.fail(name, "printed %r and exited with %d after %.1f s" % (output, code, seconds))

    def run(self):
        with tempfile.TemporaryDirectory(prefix="pebble_mistakes.") as scratch:
            for name, number, line, lines in MISTAKES:
                self.mistake(scratch, name, number, line, lines)
            for name, number, line, lines in DEMO_MISTAKES:
                self.mistake(scratch, name, number, line, lines, source="prog.demo")
            for case in IDIOMS:
                self.idiom(scratch, *case)
            for name, lines, plain in SAME:
                self.same(scratch, name, lines, plain)
            if self.options.nasm:
                self.frame_check(scratch)
            if self.options.runner:
                for case in RUNS:
                    self.runs(scratch, *case)
            if self.options.zarvo_dev and self.options.nasm:
                for case in NASM_MISTAKES:
                    self.nasm_mistake(scratch, *case)
            if self.options.zarvo_dev and self.options.runner:
                for case in DIVISIONS:
                    self.division(scratch, *case)
        total = (len(MISTAKES) + len(DEMO_MISTAKES) + len(IDIOMS) + len(SAME) + (1 if self.options.nasm else 0)
                 + (len(RUNS) if self.options.runner else 0)
                 + (len(NASM_MISTAKES) if self.options.zarvo_dev and self.options.nasm else 0)
                 + (len(DIVISIONS) if self.options.zarvo_dev and self.options.runner else 0))
        print("%d cases: %s" % (total, "%d failed" % self.failures if self.failures else "all as expected"))
        return 1 if self.failures else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--zarvo", required=True)
    parser.add_argument("--pebble", required=True)
    parser.add_argument("--catalog", required=True)
    parser.add_argument("--nasm")
    parser.add_argument("--runner", help="the tests' dos_box_run, for the programs that run")
    parser.add_argument("--zarvo-dev", dest="zarvo_dev",
                        help="for the mistakes NASM refuses and the divisions, with line markers")
    options = parser.parse_args()
    # Without nasm or dosbox the cases that need neither still run, but the
    # test ends as skipped (77, CTest's SKIP_RETURN_CODE), never as passed.
    missing = [tool for tool in (options.nasm or "nasm", "dosbox") if not shutil.which(tool)]
    if missing and (options.nasm or options.runner):
        print("%s not found: the cases that assemble or run are skipped" % " and ".join(missing))
        options.nasm = options.runner = None
        code = Cases(options).run()
        sys.exit(77 if code == 0 else code)
    sys.exit(Cases(options).run())


if __name__ == "__main__":
    main()
