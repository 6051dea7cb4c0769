// SPDX-License-Identifier: MIT
#pragma once
// What NASM says of a compiled source, when the client asks for it.

#include "dev/running/isolated_run.h"

#include <cstdint>
#include <string>
#include <vector>

// One message of NASM on a compiled program.
struct AssemblerMessage {
  std::string file;        // as NASM names it through the markers; empty: the whole program
  std::uint32_t line = 0;  // from 1; 0 with an empty file
  bool error = true;       // an error, else a warning
  std::string text;
};

// Compiles the source (normal path) with %line markers in a child, into a
// scratch folder of the server's, and gives what NASM says of the assembly.
std::vector<AssemblerMessage> assembleSource(const std::string& path, const RunLimits& limits,
                                             const OverlayLookup& lookup);
