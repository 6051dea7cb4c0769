// SPDX-License-Identifier: MIT
#pragma once
// A piece of zarvo-dev's own work run in a forked copy of the process,
// because zarvo's error path ends the process: cover's counted compiles,
// and with limits the language server's compiles of the editor's unsaved
// text (a trace, a lint).

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

// Why a forked copy did not run.
enum class ForkFailure : std::uint8_t { none, output, fork };

// How a forked copy of this process ended.
struct ForkedEnd {
  ForkFailure failure = ForkFailure::none;  // what failed when it did not run
  int error = 0;                            // then the errno of that step
  bool timedOut = false;                    // killed at the deadline
  int status = 0;                           // its wait status when it ended by itself
  std::string output;                       // what it wrote on the descriptor it was given
};

// Runs work(output) in a forked copy of this process, one of those stopped
// on a signal (startKnownWorker), and waits for its end, killing its group
// at the deadline (time_point::max() for none). The copy never comes back
// into the caller's code: what work returns is its exit code. What it writes
// on `output`, an unnamed file in memory called `outputName`, comes back,
// however much it is, as the file never fills like a pipe.
ForkedEnd runForked(const char* outputName, std::chrono::steady_clock::time_point deadline,
                    const std::function<int(int output)>& work);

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
