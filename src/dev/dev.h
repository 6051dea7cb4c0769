// SPDX-License-Identifier: MIT
#pragma once
// zarvo-dev, the companion program for definition writers: its command line,
// on top of the analysis and running layers and of the language server.

#include <string>
#include <string_view>
#include <vector>

// ---- commands.cpp ----

// One command of zarvo-dev: `zarvo-dev NAME [options] ARGS`.
struct DevCommand {
  const char* name;     // as typed on the command line
  const char* summary;  // one line for the program's help screen
  const char* usage;    // the command's help screen, its lines ending in "\n"
  // Runs the command on the arguments after its name (its --help and
  // --version are answered before); returns the exit code.
  int (*run)(const std::vector<std::string>& arguments);
};

// Runs zarvo-dev on the program's arguments; returns its exit code.
int runDevProgram(int argumentCount, char** arguments);
