// SPDX-License-Identifier: MIT
#pragma once
// What why.cpp's walk through the compile and why_report.cpp's showing of
// the rules tried share: the statements seen and what was asked.

#include "dev/analysis/analysis.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace whyParts {
// A place named on the command line: FILE:LINE.
struct FileLine {
  std::string file;        // as given
  std::uint64_t line = 0;  // from 1
};

// One statement running while the asked line compiles.
struct AskedStatement {
  std::string text;                // the statement exactly as it was matched
  std::string source;              // the file of the source line it comes from
  std::uint64_t line = 0;          // that line's number
  std::uint32_t depth = 0;         // 0 for a source line's statements, +1 per generation
  const RuleSet* rules = nullptr;  // the rules it is matched against
  const Rule* rule = nullptr;      // the rule that took it, once matched
  const Rule* bodyRule = nullptr;  // the rule of the body line running from its text
  std::size_t bodyLine = 0;        // that line's index in the body
  bool bodyLineShown = false;      // whether that line was named above a generated statement
  bool sawSourceLine = false;      // an include in its body has started reading lines
  bool asked = false;              // it belongs to the asked line
};

// What was asked and what the run has seen.
struct Why {
  bool json = false;                 // JSON Lines instead of text
  FileLine asked;                    // SOURCE:LINE
  bool allRules = false;             // --all: every rule tried, not only the closest
  bool oneRule = false;              // --rule was given
  FileLine onlyRule;                 // its DEFINITION:LINE
  std::string out;                   // what is still to be written to standard output
  std::vector<AskedStatement> running;  // the statements running inside one another
  std::vector<std::pair<std::string, std::uint64_t>> sources;  // files being read, with the current line
  bool reached = false;              // the asked line has started
  std::string missingName;           // the name error 7 is about
  bool nameMissing = false;          // whether missingName is set
};

extern Why why;

// Writes what is kept of the output so far.
void flushWhy();
// Keeps one line of output, written in large pieces.
void emit(std::string_view line);
std::string indent(std::size_t levels);
// The indent of a statement's header line: one more past the source line's.
std::size_t headerIndent(const AskedStatement& statement);
// DEFINITION:LINE of the rule.
std::string ruleSite(const RuleSet& rules, const Rule& rule);
// SOURCE:LINE of the statement.
std::string place(const AskedStatement& statement);
// The rule --rule names among the rules.
const Rule& onlyRule(const RuleSet& rules);
// The three rules that got furthest before the one that takes the statement
// (among all of them when none does), a count of the others, then that rule;
// with --all every rule tried; with --rule only that rule.
void showRulesTried(const AskedStatement& statement, const Rule* chosen,
                    const CaptureList* captures);

}  // namespace whyParts
