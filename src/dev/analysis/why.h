// SPDX-License-Identifier: MIT
#pragma once
// why: the rules tried for the statements of one source line.

#include <cstdint>
#include <optional>
#include <string>

// A place named on the command line: FILE:LINE.
struct FileLine {
  std::string file;        // as given
  std::uint64_t line = 0;  // from 1
};
// What `zarvo-dev why` was asked to do.
struct WhyRequest {
  FileLine asked;                   // SOURCE:LINE
  bool json = false;                // JSON Lines instead of text
  bool allRules = false;            // every rule tried, not only the closest
  std::optional<FileLine> onlyRule;  // only the rule at DEFINITION:LINE
};
// Compiles the source up to the end of the line, explaining its statements;
// 0, zarvo's exit code, or 2 when the source has no such line.
int runWhy(const WhyRequest& request);
