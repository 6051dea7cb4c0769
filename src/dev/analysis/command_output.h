// SPDX-License-Identifier: MIT
#pragma once
// What the commands print on standard output and standard error, and how
// that output has done.

#include <string_view>

// Prints "zarvo-dev: TEXT" on standard error.
void printError(std::string_view text);
// Writes the text to standard output; false (after saying why) when it cannot.
bool writeStandardOutput(std::string_view text);
// How standard output has done: a command whose output did not all arrive
// has failed, whatever else it did.
struct StandardOutputState {
  bool closedAtStart = false;  // descriptor 1 was closed when the program started
  bool failed = false;         // a write failed (and was reported once)
};
extern StandardOutputState standardOutputState;
// Whether some output failed to arrive: by writeStandardOutput, by zarvo's
// own text file, or to a descriptor 1 that was closed at start.
bool standardOutputFailed();
// A standard descriptor closed at start-up is opened on the null device, so
// that no file the program opens takes its number and is written as its
// standard output. Standard output that was closed still takes no output.
void openClosedStandardDescriptors();
