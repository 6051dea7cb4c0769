#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Random Pebble expressions, compiled by zarvo, run in DOSBox, and checked
against an evaluation of their own.

    random_programs.py --zarvo ZARVO --runner DOS_BOX_RUN --pebble DIR
                       [--seed S] [--count N] [--per-program K] [--keep DIR]

Writes N expressions (numbers, variables and procedure parameters, + - * /
mod, nested parentheses, chains, negative values and negative divisors) into
programs of at most K expressions each. Each expression is printed, stored
and printed again, or compared in a condition; the last one of a program is
its exit code. Every program is compiled in a copy of DIR (Pebble's folder,
for peb.def and lib.peb), assembled and run through DOS_BOX_RUN, and each
printed value is compared with this script's own evaluation in 16-bit
signed arithmetic: every operation wraps to 16 bits, / truncates toward zero
and mod takes the sign of its left operand, as the 8086's idiv does.

It also writes broken expressions (a value, an operator or a parenthesis
dropped from a good one), one program each, and checks that zarvo refuses
each at its line, before anything could be assembled.

Exit status 0 when everything agrees, 1 otherwise.
"""

import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile

LOW, HIGH = -32768, 32767
OPERATORS = ["+", "-", "*", "/", "mod"]


def wrap(value):
    return (value + 32768) % 65536 - 32768


class Refused(Exception):
    """An expression DOS cannot compute: division by zero or overflow."""


def apply(op, left, right):
    if op == "+":
        return wrap(left + right)
    if op == "-":
        return wrap(left - right)
    if op == "*":
        return wrap(left * right)
    if right == 0 or (left == LOW and right == -1):
        raise Refused()
    quotient = abs(left) // abs(right)
    if (left < 0) != (right < 0):
        quotient = -quotient
    if op == "/":
        return wrap(quotient)
    return wrap(left - right * quotient)


def tokenize(text):
    tokens = []
    i = 0
    while i < len(text):
        c = text[i]
        if c == " ":
            i += 1
        elif c in "()+-*/":
            tokens.append(c)
            i += 1
        else:
            j = i
            while j < len(text) and text[j] not in " ()+-*/":
                j += 1
            tokens.append(text[i:j])
            i = j
    return tokens


def evaluate(text, names):
    """The value of TEXT by the usual rules: * / mod before + -, left to
    right within a level. Written apart from the generator, so that the two
    cannot share a mistake."""
    tokens = tokenize(text)
    position = 0

    def peek():
        return tokens[position] if position < len(tokens) else None

    def take():
        nonlocal position
        position += 1
        return tokens[position - 1]

    def primary():
        token = take()
        if token == "(":
            value = chain()
            if take() != ")":
                raise ValueError("unbalanced: " + text)
            return value
        if token.isdigit():
            return wrap(int(token))
        return names[token]

    def product():
        value = primary()
        while peek() in ("*", "/", "mod"):
            op = take()
            value = apply(op, value, primary())
        return value

    def chain():
        value = product()
        while peek() in ("+", "-"):
            op = take()
            value = apply(op, value, product())
        return value

    value = chain()
    if position != len(tokens):
        raise ValueError("left over: " + text)
    return value


class Generator:
    def __init__(self, rng, names):
        self.rng = rng
        self.names = names  # the names an expression may use here

    def blank(self):
        return " " * self.rng.choice([1, 1, 1, 1, 2])

    def number(self):
        kind = self.rng.random()
        if kind < 0.5:
            return str(self.rng.randint(0, 9))
        if kind < 0.8:
            return str(self.rng.randint(10, 999))
        if kind < 0.95:
            return str(self.rng.randint(1000, 32767))
        return str(self.rng.randint(32768, 65535))

    def leaf(self):
        if self.names and self.rng.random() < 0.5:
            return self.rng.choice(self.names)
        return self.number()

    def operand(self, depth):
        if depth > 0 and self.rng.random() < 0.35:
            inner = self.expression(depth - 1)
            if self.rng.random() < 0.2:
                return "(" + self.blank() + inner + self.blank() + ")"
            return "(" + inner + ")"
        return self.leaf()

    def expression(self, depth):
        count = self.rng.choice([1, 2, 2, 3, 3, 4, 5])
        parts = [self.operand(depth)]
        for _ in range(count - 1):
            parts.append(self.rng.choice(OPERATORS))
            parts.append(self.operand(depth))
        return "".join(
            part + (self.blank() if i < len(parts) - 1 else "")
            for i, part in enumerate(parts))

    def computable(self, values, depth=3, longest=180):
        """An expression and its value; never one that divides by zero."""
        while True:
            text = self.expression(depth)
            if len(text) > longest:
                continue
            try:
                return text, evaluate(text, values)
            except Refused:
                continue


def broken(rng, text):
    """TEXT with one value, one operator or one parenthesis taken out. In an
    expression of binary operators each of these leaves a wrong one."""
    tokens = tokenize(text)
    kinds = {
        "value": [i for i, t in enumerate(tokens) if t not in OPERATORS + ["(", ")"]],
        "operator": [i for i, t in enumerate(tokens) if t in OPERATORS],
        "parenthesis": [i for i, t in enumerate(tokens) if t in "()"],
    }
    choices = [kind for kind, where in kinds.items() if where]
    kind = rng.choice(choices)
    drop = rng.choice(kinds[kind])
    return kind, " ".join(t for i, t in enumerate(tokens) if i != drop)


def program(rng, count):
    """A Pebble program of COUNT expressions, with the exact output and exit
    code it must give."""
    values = {"a": rng.randint(LOW, HIGH), "b": rng.randint(-50, 50),
              "c": rng.choice([-9, -7, -3, -1, 1, 2, 5, 9]),
              "big": rng.randint(20000, HIGH)}
    lines = ["-- generated by random_programs.py", 'use "lib.peb"']
    lines += ["var %s: int" % name for name in values] + ["var t: int"]
    for name, value in values.items():
        # Pebble has no negative numbers: a negative start is a subtraction.
        lines.append("%s := %s" % (name, value if value >= 0 else "0 - %d" % -value))
    outside = Generator(rng, list(values))
    inside = Generator(rng, list(values) + ["p", "q"])
    printed = []
    exit_code = 0
    for n in range(count):
        form = rng.random()
        if n == count - 1:
            text, value = outside.computable(values)
            lines.append("exit " + text)
            exit_code = value & 255
            break
        if form < 0.45:
            text, value = outside.computable(values)
            lines += ["print " + text, "writeln"]
        elif form < 0.65:
            text, value = outside.computable(values)
            lines += ["t := " + text, "print t", "writeln"]
        elif form < 0.8:
            left, lvalue = outside.computable(values, longest=80)
            right, rvalue = outside.computable(values, longest=80)
            op, holds = rng.choice([
                ("<", lvalue < rvalue), (">", lvalue > rvalue),
                ("<=", lvalue <= rvalue), (">=", lvalue >= rvalue),
                ("=", lvalue == rvalue), ("<>", lvalue != rvalue)])
            lines += ["if %s %s %s" % (left, op, right), "  print 1",
                      "else", "  print 0", "endif", "writeln"]
            value = 1 if holds else 0
        else:
            p, q = rng.choice(list(values)), rng.choice(list(values))
            text, value = inside.computable(dict(values, p=values[p], q=values[q]))
            lines += ["proc calc%d(p: int, q: int)" % n, "  print " + text,
                      "  writeln", "end", "calc%d(%s, %s)" % (n, p, q)]
        printed.append(value)
    lines.append("end.")
    output = "".join("%d\r\n" % value for value in printed)
    return lines, output.encode(), exit_code


class Check:
    def __init__(self, options):
        self.options = options
        self.rng = random.Random(options.seed)
        self.failures = 0

    def fail(self, text):
        self.failures += 1
        print("FAIL " + text)

    def folder(self, name):
        if self.options.keep:
            path = os.path.join(self.options.keep, name)
            shutil.rmtree(path, ignore_errors=True)
            os.makedirs(path)
        else:
            path = os.path.join(self.scratch, name)
            os.makedirs(path)
        for file in ("peb.def", "lib.peb"):
            shutil.copy(os.path.join(self.options.pebble, file), path)
        if self.options.catalog:
            shutil.copy(self.options.catalog, os.path.join(path, "cats.en"))
        return path

    def compile(self, path, lines):
        with open(os.path.join(path, "prog.peb"), "w") as source:
            source.write("\n".join(lines) + "\n")
        return run([self.options.zarvo, "prog.peb", "prog.asm"], path)

    def good_program(self, index, count):
        lines, expected, exit_code = program(self.rng, count)
        path = self.folder("program%d" % index)
        compiled = self.compile(path, lines)
        if compiled.returncode != 0:
            self.fail("program%d did not compile:\n%s" % (index, compiled.stdout.decode(errors="replace")))
            return
        ran = run([self.options.runner, "prog.asm", "prog.got"], path)
        if ran.returncode != 0:
            self.fail("program%d did not run:\n%s" % (index, ran.stdout.decode(errors="replace")))
            return
        with open(os.path.join(path, "prog.got"), "rb") as got:
            output = got.read()
        if output != expected:
            got_lines = output.split(b"\r\n")
            want_lines = expected.split(b"\r\n")
            for number, (g, w) in enumerate(zip(got_lines, want_lines)):
                if g != w:
                    self.fail("program%d, value %d: printed %r, expected %r"
                              % (index, number + 1, g.decode(errors="replace"), w.decode()))
                    break
            else:
                self.fail("program%d printed %d values, expected %d"
                          % (index, len(got_lines) - 1, len(want_lines) - 1))
        code = int(ran.stdout.decode().split()[-1])
        if code != exit_code:
            self.fail("program%d exited with %d, expected %d" % (index, code, exit_code))

    def broken_program(self, index):
        generator = Generator(self.rng, ["a", "b"])
        text, _ = generator.computable({"a": 5, "b": -3}, depth=2, longest=100)
        kind, wrong = broken(self.rng, text)
        lines = ['use "lib.peb"', "var a: int", "var b: int", "print " + wrong, "end."]
        path = self.folder("broken%d" % index)
        compiled = self.compile(path, lines)
        report = compiled.stdout.decode(errors="replace")
        place = "prog.peb(4): print " + wrong
        if compiled.returncode == 0:
            self.fail("broken%d (%s taken out) compiled: print %s" % (index, kind, wrong))
        elif place not in report or os.path.exists(os.path.join(path, "prog.asm")):
            self.fail("broken%d (%s taken out) was not refused at its line: print %s\n%s"
                      % (index, kind, wrong, report))

    def run(self):
        with tempfile.TemporaryDirectory(prefix="random_programs.") as scratch:
            self.scratch = scratch
            left, index = self.options.count, 0
            while left > 0:
                count = min(left, self.options.per_program)
                self.good_program(index, count)
                left -= count
                index += 1
            for n in range(self.options.broken):
                self.broken_program(n)
        print("%d expressions in %d programs, %d broken expressions: %s"
              % (self.options.count, index, self.options.broken,
                 "%d failures" % self.failures if self.failures else "all as expected"))
        return 1 if self.failures else 0


def run(command, cwd):
    command = [os.path.abspath(command[0])] + command[1:] if os.sep in command[0] else command
    return subprocess.run(command, cwd=cwd, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--zarvo", required=True)
    parser.add_argument("--runner", required=True, help="the tests' dos_box_run")
    parser.add_argument("--pebble", required=True, help="the folder of peb.def")
    parser.add_argument("--catalog", help="cats.en to copy beside the programs")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--count", type=int, default=500)
    parser.add_argument("--per-program", type=int, default=125)
    parser.add_argument("--broken", type=int, default=40)
    parser.add_argument("--keep", help="keep the programs in this folder")
    options = parser.parse_args()
    sys.exit(Check(options).run())


if __name__ == "__main__":
    main()
