// SPDX-License-Identifier: MIT
#pragma once
// A piece of zarvo-dev's own work (a trace, a lint) run in a forked copy of
// the process, with limits, because zarvo's error path ends the process:
// the language server's compiles of the editor's unsaved text.

#include <cstdint>
#include <functional>
#include <string>

// How a child's run ended.
struct IsolatedResult {
  std::string output;       // what it wrote on standard output
  bool timedOut = false;    // stopped at the time bound
  int signal = 0;           // the signal that ended it, or 0
  int exitCode = 0;         // its exit code when it ended by itself
};

// Limits of one child: wall time, memory, output.
struct RunLimits {
  std::uint32_t milliseconds = 2000;
  std::uint64_t memoryBytes = 1ull << 30;
  std::uint64_t outputBytes = 64ull << 20;
};

// The text to read in place of the file that the child, working in
// `folder`, opens by `name`; null to read the disk's.
using OverlayLookup =
    std::function<const std::string*(const std::string& folder, const std::string& name)>;

// Runs work(name) in a child process working in `folder`, whose reads of
// files the lookup knows get its text; it writes nothing outside, and its
// standard output comes back. The child is one of those stopped on a signal.
IsolatedResult runIsolated(const std::string& folder, int (*work)(const std::string& name),
                           const std::string& name, const RunLimits& limits,
                           const OverlayLookup& lookup);
