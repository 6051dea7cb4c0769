// SPDX-License-Identifier: MIT
#pragma once
// The command line, the run from start to end and the output.

#include "state/compiler_state.h"

#include <string>
#include <string_view>
#include <vector>

// ---- run.cpp ----

// Runs the whole compiler on the program's arguments; returns the exit code
// of a successful run (errors end the process where they are found).
int runZarvo(int argumentCount, char** arguments);
// One compile run with arguments 0 to 3 (0 unused): the temporary files, the
// source and everything it includes, the output. Errors end the process.
void runCompiler(const std::vector<std::string>& arguments);
// Answers the screen switches (ending the process) or sets verboseMode.
void parseCommandLine(const std::vector<std::string>& arguments);
// Sets the stack size and the counters and empties the lists, as a run starts.
void beginRun();
// Nested includes and rule bodies recurse, so a run gets a stack far larger
// than their limits can use up.
constexpr std::size_t runStackSize = std::size_t{256} << 20;
