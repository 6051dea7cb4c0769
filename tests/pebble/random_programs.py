#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Random Pebble programs, compiled by zarvo, run in DOSBox, and checked
against an evaluation of their own.

    random_programs.py --zarvo ZARVO --runner DOS_BOX_RUN --pebble DIR
                       [--seed S] [--count N] [--per-program K] [--broken B]
                       [--zarvo-dev ZARVO_DEV --nasm NASM [--programs P]]
                       [--jobs J] [--keep DIR]

Writes N expressions (numbers, variables and procedure parameters, + - * /
mod, nested parentheses, chains, negative values and negative divisors,
operators with and without blanks) into programs of at most K expressions
each. Each expression is printed, stored and printed again, or compared in a
condition; the last one of a program is its exit code. Every program is
compiled in a copy of DIR (Pebble's folder, for peb.def and lib.peb),
assembled and run through DOS_BOX_RUN, and each printed value is compared
with this script's own evaluation in 16-bit signed arithmetic: every
operation wraps to 16 bits, / truncates toward zero and mod takes the sign
of its left operand, as the 8086's idiv does.

It also writes B broken expressions (a value, an operator or a parenthesis
dropped from a good one), one program each, and checks that zarvo refuses
each at its line, before anything could be assembled.

With --zarvo-dev and --nasm it writes whole programs, built with zarvo-dev
build (whose line markers let a refused division name its line) and run
through DOS_BOX_RUN on J workers, and compared with what an interpreter of
Pebble's text of its own prints and exits with:
- else parts and loop bodies of every size from 100 to 140 bytes of code,
  filled with statements whose sizes NASM measures first, each also
  assembled in a program of its own, and run eight to a program;
- P random programs of globals, procedures (recursive ones among them, with
  loops and early returns) and nested ifs and loops using every statement,
  with tabs and trailing blanks; every third one divides by zero or -32768
  by -1 somewhere it gets to, which must end it with "prog.peb:LINE:
  division by zero" (or "division overflow") and exit code 200;
- conditions whose line is 236 to 255 characters long: each one that
  compiles runs in one program, and a refusal must be error 5 at its line,
  and must come when the condition step is longer than a generated
  statement's 252 characters.

Exit status 0 when everything agrees, 1 otherwise.
"""

import argparse
import concurrent.futures
import os
import random
import shutil
import subprocess
import sys
import tempfile
import threading

LOW, HIGH = -32768, 32767
OPERATORS = ["+", "-", "*", "/", "mod"]


def wrap(value):
    return (value + 32768) % 65536 - 32768


class Refused(Exception):
    """An expression the 8086 cannot compute: division by zero or overflow.
    Pebble ends the program there, with this reason."""

    def __init__(self, reason):
        super().__init__(reason)
        self.reason = reason


def apply(op, left, right):
    if op == "+":
        return wrap(left + right)
    if op == "-":
        return wrap(left - right)
    if op == "*":
        return wrap(left * right)
    if right == 0:
        raise Refused("division by zero")
    if left == LOW and right == -1:
        raise Refused("division overflow")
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
    def __init__(self, rng, names, tight=0.25):
        self.rng = rng
        self.names = names  # the names an expression may use here
        self.tight = tight  # how often an operator has no blank beside it

    def blank(self):
        return " " * self.rng.choice([1, 1, 1, 1, 2])

    def between(self, left, right):
        """What stands between two parts: blanks around mod, and around the
        other operators blanks or nothing."""
        if left == "mod" or right == "mod" or self.rng.random() >= self.tight:
            return self.blank()
        return ""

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
            part + (self.between(part, parts[i + 1]) if i < len(parts) - 1 else "")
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


# ---------------------------------------------------------------------------
# Whole programs: blocks, procedures, recursion and every statement, run by an
# interpreter of Pebble's source text of its own.

class Stop(Exception):
    """The program ends: exit, end. or a division Pebble refuses."""

    def __init__(self, code, message=b""):
        super().__init__(code)
        self.code = code
        self.message = message


class Return(Exception):
    pass


class TooLong(Exception):
    """A generated program that would run too long for the test."""


CONDITION_OPERATORS = ["<=", ">=", "<>", "<", ">", "="]


class Interpreter:
    """Runs the Pebble text of a generated program as the guide describes the
    language: int variables, procedures with parameters passed by value,
    conditions whose right side is computed first, exit codes of a value's
    low byte, and a division by zero or -32768 / -1 that ends the program
    with "prog.peb:LINE: REASON" and exit code 200."""

    def __init__(self, lines, name="prog.peb", budget=20000):
        self.lines = [self.statement(line) for line in lines]
        self.name = name
        self.budget = budget
        self.globals = {}
        self.procedures = {}
        self.output = bytearray()
        self.partner = {}
        stack = []
        for number, text in enumerate(self.lines):
            word = text.split(" ")[0]
            if word in ("if", "while") or text.startswith("proc "):
                stack.append(number)
            elif text == "else":
                self.partner[stack[-1]] = number
                stack[-1] = number
            elif text in ("endif", "wend", "end"):
                self.partner[stack.pop()] = number
        if stack:
            raise ValueError("a block is not closed")

    @staticmethod
    def statement(line):
        return line.replace("\t", " ").strip(" ")

    def value(self, text, names, number):
        try:
            return evaluate(text, names)
        except Refused as refused:
            raise Stop(200, ("%s:%d: %s\r\n" % (self.name, number + 1, refused.reason)).encode())

    def condition(self, text, names, number):
        for op in CONDITION_OPERATORS:
            if op in text:
                left, right = text.split(op, 1)
                rvalue = self.value(right, names, number)
                lvalue = self.value(left, names, number)
                return {"<=": lvalue <= rvalue, ">=": lvalue >= rvalue, "<>": lvalue != rvalue,
                        "<": lvalue < rvalue, ">": lvalue > rvalue, "=": lvalue == rvalue}[op]
        raise ValueError("no condition: " + text)

    def run(self):
        try:
            self.block(0, len(self.lines), {})
        except Stop as stop:
            self.output += stop.message
            return bytes(self.output), stop.code
        raise ValueError("the program ran past its end")

    def block(self, start, stop, frame):
        number = start
        while number < stop:
            self.budget -= 1
            if self.budget < 0:
                raise TooLong()
            text = self.lines[number]
            names = dict(self.globals, **frame)
            word, _, rest = text.partition(" ")
            if text == "" or text.startswith("--") or word in ("use", "type"):
                pass
            elif word == "var":
                self.globals[rest.split(":")[0]] = 0
            elif text.startswith("proc "):
                name = rest.split("(")[0]
                parameters = [p.split(":")[0].strip() for p in rest.split("(")[1].split(")")[0].split(",")]
                self.procedures[name] = (number, [p for p in parameters if p])
                number = self.partner[number]
            elif " := " in text:
                target, expression = text.split(" := ", 1)
                result = self.value(expression, names, number)
                (frame if target in frame else self.globals)[target] = result
            elif word == "print":
                self.output += str(self.value(rest, names, number)).encode()
            elif word == "putc":
                self.output.append(self.value(rest, names, number) & 255)
            elif word in ("write", "writeln"):
                self.output += rest.strip('"').encode()
                if word == "writeln":
                    self.output += b"\r\n"
            elif word in ("if", "while"):
                end = self.partner[number]
                if word == "while":
                    while self.condition(rest, dict(self.globals, **frame), number):
                        self.block(number + 1, end, frame)
                elif self.condition(rest, names, number):
                    self.block(number + 1, end, frame)
                    while self.lines[end] == "else":
                        end = self.partner[end]
                elif self.lines[end] == "else":
                    self.block(end + 1, self.partner[end], frame)
                    end = self.partner[end]
                number = end
            elif word == "return":
                raise Return()
            elif word == "exit":
                raise Stop(self.value(rest, names, number) & 255 if rest else 0)
            elif text == "end.":
                raise Stop(0)
            elif "(" in text:
                name, arguments = text.split("(")[0], text.split("(")[1].split(")")[0]
                start_line, parameters = self.procedures[name]
                values = [names[a.strip()] for a in arguments.split(",") if a.strip()]
                try:
                    self.block(start_line + 1, self.partner[start_line], dict(zip(parameters, values)))
                except Return:
                    pass
            else:
                raise ValueError("no statement: " + text)
            number += 1


class Sizes:
    """The bytes of code of the statements bodies are filled with, measured
    by assembling programs with and without them."""

    FILLERS = ["t := 7", "writeln", "putc 46"]

    def __init__(self, check):
        self.check = check
        self.size = {}
        for statement in self.FILLERS + ["i1 := i1 + 1"]:
            self.size[statement] = self.measure(statement)

    def measure(self, statement):
        def assembled(count):
            lines = (['use "lib.peb"', "var t: int", "var i1: int"] + [statement] * count
                     + ["end."])
            path = self.check.folder("size%d_%d" % (len(self.size), count))
            compiled = self.check.compile(path, lines)
            nasm = run([self.check.options.nasm, "-f", "bin", "-o", "prog.com", "prog.asm"], path)
            if compiled.returncode != 0 or nasm.returncode != 0:
                raise RuntimeError("cannot measure " + statement)
            return os.path.getsize(os.path.join(path, "prog.com"))
        difference = assembled(8) - assembled(0)
        if difference <= 0 or difference % 8:
            raise RuntimeError("%s does not take a fixed number of bytes" % statement)
        return difference // 8

    def filler(self, rng, size):
        """Statements whose code takes exactly SIZE bytes, in a random order."""
        sizes = [self.size[f] for f in self.FILLERS]
        ways = {0: []}
        for total in range(1, size + 1):
            options = [ways[total - s] + [f] for f, s in zip(self.FILLERS, sizes)
                       if total - s in ways]
            if options:
                ways[total] = rng.choice(options)
        if size not in ways:
            raise RuntimeError("no filler of %d bytes" % size)
        statements = list(ways[size])
        rng.shuffle(statements)
        return statements


class ProgramWriter:
    """A whole Pebble program: globals, procedures (some recursive, some with
    loops and early returns), and a main part of nested ifs and loops that
    uses every statement. Bodies of the sizes asked for are filled with
    statements of known sizes."""

    GLOBALS = ["a", "b", "c", "big", "t", "u", "w", "r", "lo", "m1"]

    def __init__(self, rng, sizes, lines_budget=90):
        self.rng = rng
        self.sizes = sizes
        self.lines = []
        self.left = lines_budget
        self.procedures = []  # (name, parameter count)

    def put(self, depth, text, trailing=False):
        indent = "  " * depth
        if depth and self.rng.random() < 0.1:
            indent = "\t" * depth
        if trailing and self.rng.random() < 0.2:
            text += " " * self.rng.randint(1, 3)
        self.lines.append(indent + text)
        self.left -= 1

    def expression(self, names, longest=70):
        generator = Generator(self.rng, names, tight=0.3)
        while True:
            text = generator.expression(2)
            if len(text) <= longest:
                return text

    def condition(self, names):
        """Random sides, or often two of the same value, which tells < from
        <= and the like."""
        op = self.rng.choice(CONDITION_OPERATORS)
        left = self.expression(names, 40)
        right = self.rng.choice([self.expression(names, 40), left, "(%s) + 0" % left,
                                 "1 * (%s)" % left])
        return "%s %s %s" % (left, op, right)

    def text(self):
        return "".join(self.rng.choice("abcdefghij XYZ,.!") for _ in range(self.rng.randint(1, 8))).strip() or "x"

    def statements(self, depth, names, counters, procedure=None, count=None):
        for _ in range(count if count is not None else self.rng.randint(1, 4)):
            self.statement(depth, names, counters, procedure)

    def statement(self, depth, names, counters, procedure):
        kind = self.rng.random()
        # The parameters a recursive procedure counts down with stay as
        # they came, and so do the extreme values.
        assignable = [n for n in names if n not in ("lo", "m1") and not n.startswith("p")]
        if self.left <= 0 or depth > 3:
            kind = self.rng.random() * 0.5
        if kind < 0.18:
            self.put(depth, "%s := %s" % (self.rng.choice(assignable), self.expression(names)))
        elif kind < 0.3:
            self.put(depth, "print " + self.expression(names))
            self.put(depth, "writeln", trailing=True)
        elif kind < 0.36:
            self.put(depth, 'write "%s"' % self.text())
        elif kind < 0.42:
            self.put(depth, "putc 65 + ((%s) mod 26 + 26) mod 26" % self.expression(names, 30))
        elif kind < 0.5:
            self.put(depth, 'writeln "%s"' % self.text())
        elif kind < 0.64:
            self.put(depth, "if " + self.condition(names))
            self.statements(depth + 1, names, counters, procedure)
            if self.rng.random() < 0.6:
                self.put(depth, "else", trailing=True)
                self.statements(depth + 1, names, counters, procedure)
            self.put(depth, "endif", trailing=True)
        elif kind < 0.76 and counters:
            counter, rest = counters[0], counters[1:]
            self.put(depth, "%s := 0" % counter)
            self.put(depth, "while %s < %d" % (counter, self.rng.randint(0, 3)))
            self.statements(depth + 1, [n for n in names if n != counter], rest, procedure)
            self.put(depth + 1, "%s := %s + 1" % (counter, counter))
            self.put(depth, "wend", trailing=True)
        elif kind < 0.86 and self.procedures:
            name, count, recursive = self.rng.choice(self.procedures)
            if procedure is not None and name == procedure:
                return
            arguments = [self.rng.choice(names) for _ in range(count)]
            if recursive:
                self.put(depth, "r := %d" % self.rng.randint(0, 3))
                arguments[0] = "r"
            self.put(depth, "%s(%s)" % (name, ", ".join(arguments)), trailing=True)
        elif kind < 0.92 and procedure is not None:
            self.put(depth, "if " + self.condition(names))
            self.put(depth + 1, "return", trailing=True)
            self.put(depth, "endif")
        else:
            self.put(depth, "-- " + self.text())

    def procedure(self, index):
        name = "f%d" % index
        parameters = ["p%d" % index, "q%d" % index][:self.rng.randint(1, 2)]
        recursive = self.rng.random() < 0.5
        self.put(0, "proc %s(%s)" % (name, ", ".join(p + ": int" for p in parameters)), trailing=True)
        names = self.GLOBALS + parameters
        counters = ["j%d%d" % (index, level) for level in range(2)]
        if recursive:
            # The first parameter counts down to 0, from at most 4.
            first = parameters[0]
            self.put(1, "if %s > 0" % first)
            self.statements(2, names, counters, name, count=self.rng.randint(1, 2))
            self.put(2, "r := %s - 1" % first)
            self.put(2, "%s(%s)" % (name, ", ".join(["r"] + parameters[1:])))
            self.statements(2, names, counters, name, count=self.rng.randint(0, 2))
            self.put(1, "endif")
        else:
            self.statements(1, names, counters, name)
        self.put(0, "end", trailing=True)
        self.procedures.append((name, len(parameters), recursive))
        return recursive

    def program(self, sized=(), faults=False, alone=False):
        """The lines of a program; SIZED holds (kind, bytes) pairs: an else
        part or a loop body of exactly that many bytes of code. ALONE: only
        those, after the declarations, and end."""
        counters = ["i%d" % level for level in range(1, 4)]
        procedure_counters = ["j%d%d" % (index, level) for index in range(4) for level in range(2)]
        self.put(0, "-- generated by random_programs.py")
        self.put(0, 'use "lib.peb"')
        self.put(0, "type num = int")
        for name in self.GLOBALS + counters + procedure_counters:
            self.put(0, "var %s: %s" % (name, self.rng.choice(["int", "num"])))
        starts = {"a": self.rng.randint(LOW, HIGH), "b": self.rng.randint(-50, 50),
                  "c": self.rng.choice([-9, -7, -3, -1, 1, 2, 5, 9]),
                  "big": self.rng.randint(20000, HIGH), "u": self.rng.randint(-3, 3),
                  "w": self.rng.randint(0, 20), "lo": LOW, "m1": -1}
        for name, value in starts.items():
            self.put(0, "%s := %s" % (name, value if value >= 0 else "0 - %d - 1" % (-value - 1)))
        # The bodies of given sizes come before the procedures: the more
        # code stands before an else part of 127 bytes, the more often
        # NASM's sizing of jumps got over a label defined with equ.
        names = list(self.GLOBALS)
        for kind, size in sized:
            if not alone:
                self.statements(0, names, counters, count=self.rng.randint(0, 2))
            self.sized(kind, size, names)
        if alone:
            self.put(0, "end.")
            return self.lines
        for index in range(self.rng.randint(1, 4)):
            if self.procedure(index):
                self.put(0, "r := %d" % self.rng.randint(0, 4))
                name, count, _ = self.procedures[-1]
                self.put(0, "%s(%s)" % (name, ", ".join(["r"] + ["b"] * (count - 1))))
        self.statements(0, names, counters, count=self.rng.randint(2, 6))
        if faults:
            self.fault()
        self.put(0, "exit " + self.expression(names))
        self.put(0, "end.", trailing=True)
        return self.lines

    def sized(self, kind, size, names):
        """An else part or a loop body of SIZE bytes of code."""
        if kind == "else":
            self.put(0, "if %s" % self.condition(names))
            for statement in self.sizes.filler(self.rng, self.rng.randint(90, 150)):
                self.put(1, statement, trailing=statement == "writeln")
            self.put(0, "else", trailing=True)
            for statement in self.sizes.filler(self.rng, size):
                self.put(1, statement, trailing=statement == "writeln")
            self.put(0, "endif")
        else:
            self.put(0, "i1 := 0")
            self.put(0, "while i1 < %d" % self.rng.randint(1, 2))
            for statement in self.sizes.filler(self.rng, size - self.sizes.size["i1 := i1 + 1"]):
                self.put(1, statement)
            self.put(1, "i1 := i1 + 1")
            self.put(0, "wend", trailing=True)

    def fault(self):
        """A division that DOS cannot do, somewhere the program gets to."""
        divisor, dividend = self.rng.choice([("u - u", "a"), ("m1", "lo"), ("0", "b"),
                                             ("m1 * 1", "lo + 0")])
        place = self.rng.choice(["main", "loop", "procedure"])
        form = self.rng.choice([["t := %s / (%s)"], ["print %s mod (%s)"],
                                ["if 1 = %s / (%s)", "endif"]])
        statement = [form[0] % (dividend, divisor)] + form[1:]
        if place == "main":
            depth = 0
        elif place == "loop":
            self.put(0, "i1 := 0")
            self.put(0, "while i1 < 3")
            self.put(1, "i1 := i1 + 1")
            self.put(1, "if i1 = 2")
            depth = 2
        else:
            self.put(0, "proc stop(k: int)")
            depth = 1
        for line in statement:
            self.put(depth, line)
        if place == "loop":
            self.put(1, "endif")
            self.put(0, "wend")
        elif place == "procedure":
            self.put(0, "end")
            self.put(0, "stop(a)")


def long_condition(rng, length):
    """A condition whose line "if CONDITION" is LENGTH characters long: a
    computable comparison, padded with "+ 0" and "- 0" steps."""
    generator = Generator(rng, ["a", "b"], tight=0.3)
    left, _ = generator.computable({"a": 5, "b": -3}, depth=1, longest=40)
    right, _ = generator.computable({"a": 5, "b": -3}, depth=1, longest=40)
    op = rng.choice(CONDITION_OPERATORS)
    pieces = []
    while len("if %s%s %s %s" % (left, "".join(pieces), op, right)) < length - 4:
        pieces.append(rng.choice([" + 0", " - 0", "+0", "-0", " +0", "- 0"]))
    text = "if %s%s %s %s" % (left, "".join(pieces), op, right)
    while len(text) < length:
        text = text.replace(" %s " % op, "  %s " % op, 1) if rng.random() < 0.5 else text + " "
    return text[3:]


class Check:
    def __init__(self, options):
        self.options = options
        self.rng = random.Random(options.seed)
        self.failures = 0
        self.lock = threading.Lock()

    def fail(self, text):
        with self.lock:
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

    def build(self, path, lines):
        """Compiles with zarvo-dev build, whose %line markers let a division
        Pebble refuses name its source line."""
        with open(os.path.join(path, "prog.peb"), "w") as source:
            source.write("\n".join(lines) + "\n")
        return run([self.options.zarvo_dev, "build", "prog.peb", "prog.asm"], path)

    def whole(self, name, lines):
        """Generates nothing: compiles, runs and compares one whole program
        (on a worker thread)."""
        output, code = Interpreter(lines).run()
        path = self.folder(name)
        built = self.build(path, lines)
        if built.returncode != 0:
            self.fail("%s did not compile:\n%s" % (name, built.stdout.decode(errors="replace")))
            return
        ran = run([self.options.runner, "prog.asm", "prog.got"], path)
        if ran.returncode != 0:
            self.fail("%s did not run:\n%s" % (name, ran.stdout.decode(errors="replace")))
            return
        with open(os.path.join(path, "prog.got"), "rb") as got:
            printed = got.read()
        got_code = int(ran.stdout.decode().split()[-1])
        if printed != output or got_code != code:
            self.fail("%s printed %r with exit code %d, expected %r with %d"
                      % (name, printed[-300:], got_code, output[-300:], code))

    def writer(self, sized=(), faults=False):
        """A program that the interpreter runs to its end in the budget, and
        that divides by zero or -32768 by -1 exactly when FAULTS asks for it."""
        while True:
            lines = ProgramWriter(self.rng, self.sizes).program(sized, faults)
            try:
                _, code = Interpreter(lines).run()
            except TooLong:
                continue
            if self.faulted(lines) == faults:
                return lines

    @staticmethod
    def faulted(lines):
        output, code = Interpreter(lines).run()
        return code == 200 and output.endswith((b"division by zero\r\n", b"division overflow\r\n"))

    def alone(self, sized):
        """Each else part and loop body of a given size in a program of its
        own, assembled by NASM: in a large program, NASM often got over the
        jump sizes that it could not resolve in a small one."""
        for kind, size in sized:
            lines = ProgramWriter(self.rng, self.sizes).program([(kind, size)], alone=True)
            path = self.folder("%s%d" % (kind, size))
            built = self.build(path, lines)
            nasm = run([self.options.nasm, "-f", "bin", "-w+all", "-o", "prog.com", "prog.asm"], path)
            if built.returncode != 0 or nasm.returncode != 0 or nasm.stdout:
                self.fail("a program with a%s %s of %d bytes did not assemble:\n%s"
                          % ("n" if kind == "else" else "", kind, size,
                             (built.stdout + nasm.stdout).decode(errors="replace")))

    def conditions(self):
        """Conditions whose "if" line is 236 to 255 characters long. Each is
        compiled alone: a refusal must be error 5 at its line, and must come
        whenever the condition step (";t CONDITION;") is longer than the 252
        characters of a generated statement; one that compiles goes into a
        program that runs in DOS."""
        kept, refused = [], 0
        for length in range(236, 256):
            condition = long_condition(self.rng, length)
            line = "if " + condition
            lines = ['use "lib.peb"', "var a: int", "var b: int", line, "endif", "end."]
            path = self.folder("condition%d" % length)
            compiled = self.compile(path, lines)
            report = compiled.stdout.decode(errors="replace")
            too_long = len(";t" + condition.rstrip(" ") + ";") > 252
            if compiled.returncode == 0:
                if too_long:
                    self.fail("a condition cut at 252 characters compiled: " + line)
                kept.append(condition)
            elif "prog.peb(4): " + line not in report or "No rule" not in report:
                self.fail("a long condition was not refused at its line:\n%s\n%s" % (line, report))
            elif len(line) <= 240:
                self.fail("a condition of %d characters was refused: %s" % (len(line), line))
            else:
                refused += 1
        if not kept or not refused:
            self.fail("the long conditions did not reach both sides of the limit")
        lines = ['use "lib.peb"', "var a: int", "var b: int", "a := 5", "b := 0 - 3"]
        for condition in kept:
            lines += ["if " + condition, '  write "1"', "else", '  write "0"', "endif"]
        return lines + ["end."], len(kept), refused

    def run(self):
        sys.setrecursionlimit(10000)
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
            wholes = []
            if self.options.zarvo_dev:
                self.sizes = Sizes(self)
                sized = [(kind, size) for kind in ("else", "loop") for size in range(100, 141)]
                self.alone(sized)
                self.rng.shuffle(sized)
                for n in range(0, len(sized), 8):
                    wholes.append(self.writer(sized[n:n + 8]))
                for n in range(self.options.programs):
                    wholes.append(self.writer(faults=n % 3 == 0))
                long_lines, kept, refused = self.conditions()
                wholes.append(long_lines)
                with concurrent.futures.ThreadPoolExecutor(self.options.jobs) as pool:
                    for future in [pool.submit(self.whole, "whole%d" % n, lines)
                                   for n, lines in enumerate(wholes)]:
                        future.result()
        print("%d expressions in %d programs, %d broken expressions: %s"
              % (self.options.count, index, self.options.broken,
                 "%d failures" % self.failures if self.failures else "all as expected"))
        if self.options.zarvo_dev:
            print("%d whole programs of %d lines (else parts and loop bodies of 100 to 140 bytes,"
                  " %d long conditions run and %d refused)"
                  % (len(wholes), sum(len(lines) for lines in wholes), kept, refused))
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
    parser.add_argument("--zarvo-dev", dest="zarvo_dev", help="for the whole programs")
    parser.add_argument("--nasm", help="for the whole programs, to measure statements")
    parser.add_argument("--programs", type=int, default=0,
                        help="random whole programs, besides those with bodies of every size")
    parser.add_argument("--jobs", type=int, default=2, help="DOS runs at once")
    options = parser.parse_args()
    if bool(options.zarvo_dev) != bool(options.nasm):
        parser.error("the whole programs need both --zarvo-dev and --nasm")
    # The runs need nasm and dosbox: without them the test is skipped (77,
    # CTest's SKIP_RETURN_CODE).
    missing = [tool for tool in (options.nasm or "nasm", "dosbox") if not shutil.which(tool)]
    if missing:
        print("%s not found: skipped" % " and ".join(missing))
        sys.exit(77)
    sys.exit(Check(options).run())


if __name__ == "__main__":
    main()
