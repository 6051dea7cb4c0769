# SPDX-License-Identifier: MIT
# Writes a Tally program of about `lines` lines (awk -v lines=N) that uses
# every statement of tally.def, with names and numbers from a fixed
# pseudo-random sequence, so every build trains on the same program.
function next_random(n) { seed = (seed * 1103515245 + 12345) % 2147483648; return int(seed / 65536) % n }
function name() { return names[next_random(count)] }
BEGIN {
  seed = 7
  count = 600
  kinds[0] = "int"; kinds[1] = "long"; kinds[2] = "flag"
  print "; training program"
  print "kind counter is word"
  print "kind total is dword"
  for (i = 0; i < count; i++) {
    names[i] = "n" i
    if (i % 10 == 9)
      print "item " names[i] " of " (i % 20 == 9 ? "counter" : "total")
    else
      print kinds[next_random(3)] " " names[i]
  }
  open = 0
  for (written = count; written < lines; written++) {
    pick = next_random(100)
    if (pick < 28)      print "let " name() " = " name() " + " next_random(100)
    else if (pick < 36) print "let " name() " = " name() " - " next_random(100)
    else if (pick < 52) print "let " name() " = " next_random(1000)
    else if (pick < 66) print "show " name()
    else if (pick < 70) print "calc " name() " = (" name() " + " next_random(9) ") * (" name() " - 1)"
    else if (pick < 73) print "bump " name() "; show " name()
    else if (pick < 75) print "say \"value " next_random(50) "\""
    else if (pick < 77) print (next_random(2) ? "newline" : "newline \"--\"")
    else if (pick < 79) print ";" " note " written
    else if (pick < 80) print ""
    else if (pick < 88 && open < 8) { print "when " name() " is " next_random(10); open++ }
    else if (pick < 91 && open > 0) print "otherwise"
    else if (pick < 97 && open > 0) { print "done"; open-- }
    else if (pick < 99) { print "repeat"; print "bump " name(); print "until " name() " is " next_random(5); written += 2 }
    else print "let " name() " = " name()
  }
  for (; open > 0; open--) print "done"
}
