// SPDX-License-Identifier: MIT
#pragma once
// The one reader of the JSON Lines that the server's children print (trace's
// events, lint's findings and the loader's outline), giving typed values.
// Its header holds only those values, so the features that use them never
// see the JSON library.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One statement as the trace saw it, with the lines it wrote.
struct TracedStatement {
  std::string source;      // file name as the compile read it (relative to its folder)
  std::uint32_t line = 0;  // from 1
  std::uint32_t depth = 0;
  std::string text;
  std::string definition;  // definition file name as opened
  std::uint32_t ruleLine = 0;
  std::string pattern;
  std::vector<std::string> captures;
  std::vector<std::pair<std::string, std::string>> writes;  // stream, text
  std::string included;  // the file an include in its body started, or empty
};

// A compile's error, as the trace's last event told it.
struct TracedError {
  bool runtime = false;
  int number = 0;
  std::string source;
  std::uint32_t line = 0;
  std::string statement;
  std::string message;  // catalog text, runtime report, or why it stopped
  std::vector<std::string> chain;
  std::vector<std::string> notes;  // what generated a statement no rule took, outermost first
  struct Closest {
    std::string definition;
    std::uint32_t ruleLine = 0;
    std::string pattern;
    std::uint32_t stoppedAt = 0;
  };
  std::vector<Closest> closest;
  std::string missingName;
  std::uint32_t mainLine = 0;  // the line of the compiled file it belongs to (an include's), from 1
};

// What a check needs of a trace at once: its error and the files it included.
struct TraceSummary {
  std::optional<TracedError> error;
  std::vector<std::string> included;  // as the compile named them, in order
};

TraceSummary readTraceSummary(std::string_view raw);
// Every statement with what it wrote; an include goes to the source's
// statement that was running.
std::vector<TracedStatement> readTracedStatements(std::string_view raw);
// The line of the last statement of the file `name` that the trace reached, or 0.
std::uint32_t lastStatementLine(std::string_view raw, const std::string& name);

struct LintedFinding {
  std::uint32_t line = 0;
  std::string kind;  // the class name
  std::string text;
  std::uint32_t earlierLine = 0;  // shadowed-rule: the rule that takes the example
};

// One rule as the loader read it.
struct OutlineRule {
  std::uint32_t line = 0;  // the pattern line, from 1
  std::string pattern;
  std::uint32_t bodyLines = 0;
  bool ended = false;  // an end line follows the body
};

// What a definition's check printed: lint's findings, then its outline.
struct DefinitionLines {
  std::vector<LintedFinding> findings;
  std::vector<OutlineRule> rules;
  std::uint32_t headerEnd = 0;  // the "/." line ending the header, or 0
  std::string problem;          // a run-time error of the loader
};

DefinitionLines readDefinitionLines(std::string_view raw);
