// SPDX-License-Identifier: MIT
#pragma once
// Children that exec a program (NASM, DOSBox, diff), started without a
// shell, so no argument is ever parsed by one.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The file `name` would start: itself when it holds a "/", otherwise the first
// executable regular file of that name in a folder of PATH.
std::optional<std::string> findProgram(std::string_view name);

// One child process to run.
struct ChildRun {
  std::vector<std::string> arguments;    // its argv; arguments[0] is found with findProgram
  std::vector<std::string> environment;  // NAME=VALUE entries set on top of ours
  std::string folder;                    // its working folder; empty keeps ours
  std::string outputFile;                // gets its stdout and stderr; empty: ChildResult::output
  std::chrono::milliseconds timeout{60'000};   // running longer gets it SIGTERM
  std::chrono::milliseconds killGrace{5'000};  // then SIGKILL if it is still there
};

// How a child process ended.
enum class ChildEnd : std::uint8_t {
  exited,      // by itself: status is its exit status
  signalled,   // killed by a signal, not by our timeout: status is the signal's number
  timedOut,    // it ran past the timeout and was killed
  notStarted,  // it never ran: status is the errno, failure says why
};

// What a child process did.
struct ChildResult {
  ChildEnd end = ChildEnd::notStarted;  // how it ended
  int status = 0;                       // exit status, signal or errno, as `end` says
  std::string output;                   // its stdout and stderr, when no outputFile was named
  std::string failure;                  // why it did not start, a line for a message
};

// Runs the child with /dev/null as its standard input and waits for its end.
// The child leads a process group of its own, so that stopping it stops
// what it started too, and a Ctrl-C at the terminal reaches only this
// process, which stops it in turn (stopTidilyOnSignals). It is killed when
// the thread that started it ends, so it never outlives this process.
ChildResult runChild(const ChildRun& run);

// A new empty folder of its own, PREFIX.XXXXXX under $TMPDIR (or /tmp), as an
// absolute path; nullopt when it cannot be made (errno says why).
std::optional<std::string> makeScratchFolder(std::string_view prefix);
// Removes the folder and all it holds (a symbolic link, not what it points
// at); false when something is left.
bool removeFolderTree(const std::string& folder);
