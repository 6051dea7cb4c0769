// SPDX-License-Identifier: MIT
#pragma once
// test: the tests found, run on worker threads.

#include <cstddef>
#include <string>
#include <vector>

// What `zarvo-dev test` was asked to do.
struct TestRequest {
  std::size_t jobs = 0;         // -j: tests at once; 0 for one per processor
  bool update = false;          // --update: write the expected files from the results
  bool tap = false;             // --tap: TAP version 13 instead of PASS and FAIL lines
  bool cover = false;           // --cover: what each rule took over the tests, as cover prints it
  bool verbose = false;         // -v: name the sources skipped for want of an expected result
  std::string junitFile;        // --junit FILE; empty for none
  int timeoutSeconds = 10;      // --timeout: how long each program may run
  std::vector<std::string> paths;  // folders and sources, at least one, each there
};
// Runs the tests; 0 all pass, 1 a test failed, 2 they could not run.
int runTest(const TestRequest& request);
