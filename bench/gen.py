#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes one benchmark workload into a folder, in two spellings of one program.

The workload language is compiled by Zarvo through wl.def; the same program
written as macro calls is what GNU m4 expands through defs.m4, so both tools
do the same job and must print the same assembly. The program is drawn from
a seeded random generator, so a kind, a size and a seed give the same files
on every machine.

Kinds:
  mix       about 1000 'var NAME word' declarations, then a random mix of
            'x := y + 1', 'x := 5', 'print x' and nested 'if x = 5 then' /
            'endif' pairs
  names     one declared variable for every ten lines; the statements after
            the declarations go through the names in shuffled passes, so every
            name is used and the names grow with the source
  rules     the mix program under a definition of 500 rules whose first 493
            match none of its statements
  includes  a main file that declares the variables and includes 100 files
            that share the statement lines
  rulemix   the mix program under 10^4 more rules, before the real ones: a
            third with distinct literal starts, a third whose starts the
            statements share (print_N, if_N, ...), 100 with no literal start
            and the rest in families of 100 sharing a start
  evaluate  the mix program under a definition whose rules hand every line
            of their code to helper rules with !E

Files written: wl.def, prog.wl (and p000.wl ... for includes), defs.m4,
prog.m4 (and p000.m4 ...), and inputs.txt, the Zarvo source files one a line.
"""

import argparse
import os
import random
import sys

HEADER = ["; zarvo benchmark workload", "SEGMENT CODE", "..start:"]

# The real rules, in the order the definition lists them.
RULES = [
    ["@var (%s) (%s)",
     " !a %1 %2",
     "+%1 dw 0",
     "@"],
    ["!(%s) := (%s) + (%s)",
     " &gt %1",
     " &gt %2",
     "+ mov ax, %5 [%2]",
     "+ add ax, %3",
     "+ mov %4 [%1], ax",
     "!"],
    ["!(%s) := (%s)",
     "+ mov word [%1], %2",
     "!"],
    ["!print (%s)",
     "+ mov ax, [%1]",
     "+ call print",
     "!"],
    ["!if (%s) = (%s) then",
     " &u",
     " &gj",
     "+ cmp %3d [%1], %2",
     "+ jne %3",
     "!"],
    ["!endif",
     " &o",
     "!"],
    ["!include (%x)",
     " !i %1",
     "!"],
]

# The same statements as m4 macros (run with m4 -P). Code goes to
# diversion 1 and data to diversion 2, which the wrap-up text joins in the
# order Zarvo writes its streams. LC is the next label, LS the open ones.
# ADD checks both names first: like the type look-ups of "&gt", it stops the
# run with an error for a name that was never declared (of the ways to write
# that in m4, the fastest measured).
M4_DEFS = r"""m4_divert(-1)
m4_define(`LC', 1)
m4_define(`VAR', `m4_define(`T_$1', `$2')m4_divert(2)$1 dw 0
m4_divert(1)')
m4_define(`ADD', `m4_ifdef(`T_$1', , `m4_errprint(`undeclared name $1
')m4_m4exit(1)')m4_ifdef(`T_$2', , `m4_errprint(`undeclared name $2
')m4_m4exit(1)') mov ax, T_$2 [$2]
 add ax, $3
 mov T_$1 [$1], ax')
m4_define(`SET', ` mov word [$1], $2')
m4_define(`PRINT', ` mov ax, [$1]
 call print')
m4_define(`IF', `m4_pushdef(`LS', LC)m4_define(`LC', m4_ifelse(LC, 65535, 1, `m4_incr(LC)')) cmp word [$1], $2
 jne $l`'LS`'$')
m4_define(`ENDIF', `$l`'LS`'$:m4_popdef(`LS')')
m4_m4wrap(`m4_divert(0)m4_undivert(1)
SEGMENT DATA
m4_undivert(2)
SEGMENT stack stack
resb 2048
 stacktop:
')
m4_divert(0)m4_dnl
""" + "\n".join(HEADER) + "\nm4_divert(1)m4_dnl\n"

NAME_STEMS = ["count", "total", "idx", "tmp", "sum", "x", "y", "flag", "len", "acc"]
MAX_DEPTH = 4          # if/endif nesting; the label stack holds 33
RULE_COUNT = 500
MIX_RULE_COUNT = 10 ** 4
NO_START_RULES = 100

# The workload language again, with every code line written by a helper
# rule that !E runs on a generated statement starting with ";".
EVALUATE_RULES = [
    ["@var (%s) (%s)",
     " !a %1 %2",
     " !E ;data %1",
     "@"],
    ["@;data (%s)",
     "+%1 dw 0",
     "@"],
    ["!;load (%s) (%s)",
     "+ mov ax, %1 [%2]",
     "!"],
    ["!;add (%s)",
     "+ add ax, %1",
     "!"],
    ["!;store (%s) (%s)",
     "+ mov %1 [%2], ax",
     "!"],
    ["!;set (%s) (%s)",
     "+ mov word [%1], %2",
     "!"],
    ["!;print (%s)",
     "+ mov ax, [%1]",
     "+ call print",
     "!"],
    ["!;test (%s) (%s) (%s)",
     "+ cmp %3d [%1], %2",
     "+ jne %3",
     "!"],
    ["!(%s) := (%s) + (%s)",
     " &gt %1",
     " &gt %2",
     " !E ;load %5 %2",
     " !E ;add %3",
     " !E ;store %4 %1",
     "!"],
    ["!(%s) := (%s)",
     " !E ;set %1 %2",
     "!"],
    ["!print (%s)",
     " !E ;print %1",
     "!"],
    ["!if (%s) = (%s) then",
     " &u",
     " &gj",
     "+ cmp %3d [%1], %2",
     "+ jne %3",
     "!"],
    ["!endif",
     " &o",
     "!"],
]


def varName(i):
    return f"{NAME_STEMS[i % len(NAME_STEMS)]}{i}"


def declarations(count):
    return [("var", varName(i), "word") for i in range(count)]


def statements(rng, count, pick):
    """count statement lines over names given by pick(); if/endif balanced."""
    out = []
    depth = 0
    for remaining in range(count, 0, -1):
        if depth >= remaining:
            out.append(("endif",))
            depth -= 1
            continue
        r = rng.random()
        if r < 0.05 and depth < MAX_DEPTH and remaining > depth + 1:
            out.append(("if", pick(), str(rng.randrange(10))))
            depth += 1
        elif r < 0.10 and depth > 0:
            out.append(("endif",))
            depth -= 1
        elif r < 0.50:
            out.append(("add", pick(), pick(), str(rng.randrange(1, 100))))
        elif r < 0.75:
            out.append(("set", pick(), str(rng.randrange(1000))))
        else:
            out.append(("print", pick()))
    return out


def randomPicker(rng, names):
    return lambda: rng.choice(names)


def passPicker(rng, names):
    """Every name once in shuffled order, then again in a new order."""
    order = []

    def pick():
        if not order:
            order.extend(names)
            rng.shuffle(order)
        return order.pop()
    return pick


def zarvoLine(st):
    kind = st[0]
    if kind == "var":
        return f"var {st[1]} {st[2]}"
    if kind == "add":
        return f"{st[1]} := {st[2]} + {st[3]}"
    if kind == "set":
        return f"{st[1]} := {st[2]}"
    if kind == "print":
        return f"print {st[1]}"
    if kind == "if":
        return f"if {st[1]} = {st[2]} then"
    if kind == "endif":
        return "endif"
    return f"include {st[1]}.wl"


def m4Line(st):
    kind = st[0]
    if kind == "var":
        return f"VAR({st[1]},{st[2]})m4_dnl"
    if kind == "add":
        return f"ADD({st[1]},{st[2]},{st[3]})"
    if kind == "set":
        return f"SET({st[1]},{st[2]})"
    if kind == "print":
        return f"PRINT({st[1]})"
    if kind == "if":
        return f"IF({st[1]},{st[2]})"
    if kind == "endif":
        return "ENDIF"
    return f"m4_include(`{st[1]}.m4')m4_dnl"


def fillerRule(i):
    """A rule that matches no workload statement, though many share its start."""
    shape = i % 6
    if shape == 0:
        pattern = f"print_{i} (%s)"
    elif shape == 1:
        pattern = f"if_{i} (%s) then"
    elif shape == 2:
        pattern = f"endif_{i}"
    elif shape == 3:
        pattern = f"{NAME_STEMS[i % len(NAME_STEMS)]}_{i} := (%s)"
    elif shape == 4:
        pattern = f"load{i} (%s)"
    else:
        pattern = f"store{i} (%s), (%s)"
    return ["!" + pattern, f"+ ; rule {i}", "!"]


def mixRule(i):
    """Rule i of the 10^4 extra rules of the rule mix; it matches no workload statement."""
    if i < NO_START_RULES:
        pattern = f"(%s) op{i} (%s)"
    elif i % 3 == 0:
        pattern = f"load{i} (%s)"
    elif i % 3 == 1:
        return fillerRule(i)
    else:
        pattern = f"fam{i // 100} (%s) is{i} (%s)"
    return ["!" + pattern, f"+ ; rule {i}", "!"]


def definition(fillers, rules=RULES, filler=fillerRule):
    lines = list(HEADER) + ["/."]
    for i in range(fillers):
        lines += filler(i)
    for rule in rules:
        lines += rule
    return lines + ["/."]


def writeLines(path, lines, crlf=False):
    end = "\r\n" if crlf else "\n"
    with open(path, "w", newline="") as f:
        f.write(end.join(lines))
        f.write(end)


def writeProgram(folder, name, program):
    writeLines(os.path.join(folder, name + ".wl"), [zarvoLine(s) for s in program])
    writeLines(os.path.join(folder, name + ".m4"), [m4Line(s) for s in program])


def generate(kind, lines, seed, folder):
    # The rule mix and the !E definition compile the mix program itself.
    program = "mix" if kind in ("rulemix", "evaluate") else kind
    rng = random.Random(f"{program}/{lines}/{seed}")
    os.makedirs(folder, exist_ok=True)
    if kind == "rulemix":
        rules = definition(MIX_RULE_COUNT, filler=mixRule)
    elif kind == "evaluate":
        rules = definition(0, rules=EVALUATE_RULES)
    else:
        rules = definition(RULE_COUNT - len(RULES) if kind == "rules" else 0)
    writeLines(os.path.join(folder, "wl.def"), rules)
    with open(os.path.join(folder, "defs.m4"), "w") as f:
        f.write(M4_DEFS)

    inputs = ["prog.wl"]
    if kind == "names":
        count = max(1, lines // 10)
        decls = declarations(count)
        names = [d[1] for d in decls]
        writeProgram(folder, "prog", decls + statements(rng, lines - count, passPicker(rng, names)))
    elif kind in ("mix", "rules", "rulemix", "evaluate"):
        count = min(1000, max(1, lines // 10))
        decls = declarations(count)
        names = [d[1] for d in decls]
        writeProgram(folder, "prog", decls + statements(rng, lines - count, randomPicker(rng, names)))
    elif kind == "includes":
        decls = declarations(1000)
        names = [d[1] for d in decls]
        parts = [f"p{i:03d}" for i in range(100)]
        for part in parts:
            writeProgram(folder, part, statements(rng, lines // 100, randomPicker(rng, names)))
        writeProgram(folder, "prog", decls + [("include", p) for p in parts])
        inputs += [p + ".wl" for p in parts]
    else:
        sys.exit(f"gen.py: unknown kind {kind}")
    writeLines(os.path.join(folder, "inputs.txt"), inputs)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("kind", choices=["mix", "names", "rules", "includes", "rulemix", "evaluate"])
    parser.add_argument("lines", type=int, help="statement lines of the program")
    parser.add_argument("folder")
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    generate(args.kind, args.lines, args.seed, args.folder)


if __name__ == "__main__":
    main()
