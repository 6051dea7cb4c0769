// SPDX-License-Identifier: MIT
#pragma once
// One test: its program run and compared with its expected files.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One test: a source with its expected results beside it, NAME.out,
// NAME.exit or NAME.err, and perhaps NAME.in and NAME.args.
struct TestCase {
  std::string name;     // as shown: the source's path without its extension
  std::string source;   // the source's path
  std::string group;    // the source's folder as shown, "." for the current one
  std::string problem;  // why it cannot run at all; empty when it can
};

// A change --update makes to one file of expected results.
struct FileChange {
  std::string path;                   // NAME.out, NAME.exit or NAME.err
  std::optional<std::string> before;  // what it holds now; nullopt when there is none
  std::optional<std::string> after;   // what it is to hold; nullopt to remove it
  std::string shown;                  // the change as a unified diff of visible bytes
};

// What one test gave.
struct TestResult {
  bool passed = false;
  std::string reason;               // what differs, for the FAIL line
  std::string details;              // unified diffs of visible bytes, shown under it
  std::string messages;             // for standard error: zarvo's report, NASM's messages
  bool updatable = false;           // whether --update can make it pass
  bool compiled = false;            // its compile ended by itself, an error or not: cover counts it
  std::vector<FileChange> changes;  // what --update writes for that
  double seconds = 0;               // how long it took
};

// Compiles the test's source with markers, assembles and runs it in DOSBox
// as run does (in scratch folders of its own, so that tests at the same time
// never meet), and compares what it did with what its files expect.
TestResult runTestCase(const TestCase& test, int timeoutSeconds);
// The source's path without its extension: NAME, of NAME.out and the others.
std::string testStem(std::string_view source);
