// SPDX-License-Identifier: MIT
#pragma once
// What why.cpp's walk through the compile and why_report.cpp's showing of
// the rules tried share: the statements seen and what was asked.

#include "definitions/tool_interface.h"
#include "dev/analysis/compile_watch.h"
#include "dev/analysis/why.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace whyParts {
// What was asked and what the run has seen.
struct Why {
  bool json = false;                 // JSON Lines instead of text
  FileLine asked;                    // SOURCE:LINE
  bool allRules = false;             // --all: every rule tried, not only the closest
  bool oneRule = false;              // --rule was given
  FileLine onlyRule;                 // its DEFINITION:LINE
  std::string out;                   // what is still to be written to standard output
  bool reached = false;              // the asked line has started
};

extern Why why;

// Whether the statement belongs to the asked line: it or the statement that
// generated it comes from the main source, once the line has started.
inline bool isAsked(const RunningStatement& statement) {
  return why.reached && statement.sourceDepth == 1;
}

// Writes what is kept of the output so far.
void flushWhy();
// Keeps one line of output, written in large pieces.
void emit(std::string_view line);
std::string indent(std::size_t levels);
// The indent of a statement's header line: one more past the source line's.
std::size_t headerIndent(const RunningStatement& statement);
// DEFINITION:LINE of the rule.
std::string ruleSite(const DefinitionView& rules, const Rule& rule);
// SOURCE:LINE of the statement.
std::string place(const RunningStatement& statement);
// The rule --rule names among the rules.
const Rule& onlyRule(const DefinitionView& rules);
// The three rules that got furthest before the one that takes the statement
// (among all of them when none does), a count of the others, then that rule;
// with --all every rule tried; with --rule only that rule.
void showRulesTried(const RunningStatement& statement, const Rule* chosen,
                    const CaptureList* captures);

}  // namespace whyParts
