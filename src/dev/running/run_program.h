// SPDX-License-Identifier: MIT
#pragma once
// run: a program compiled, assembled and run in DOSBox.

#include <string>
#include <vector>

// What `zarvo-dev run` was asked to do.
struct RunRequest {
  std::string source;                 // the program, as given
  std::string keepFolder;             // --keep DIR; empty for none
  std::vector<std::string> programArguments;  // after "--"
  int timeoutSeconds = 10;            // --timeout: how long the program may run
  bool verbose = false;               // --verbose: DOSBox's log after a timeout too
};
// Compiles, assembles and runs the program; its exit code, or run's own.
int runRun(const RunRequest& request);
