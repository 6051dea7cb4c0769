// SPDX-License-Identifier: MIT
#pragma once
// lint: the classes of mistakes, the findings of a definition and the
// command's request.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The kinds of definition mistakes lint reports, each turned off by -Wno-NAME.
enum class LintClass : std::uint8_t {
  unknownDirective,
  unknownControl,
  noClass,
  percentForm,
  captureNumber,
  sectionEnd,
  shadowedRule,
  markerOutput,
  conditionLeftSet,
  evalWithoutGroup,
  generatedUnmatched,
  emptyStatement,
  ruleEndedEarly,
  longLine,
  helperCollision,
  generatedCut,
};
constexpr std::size_t lintClassCount = 16;
constexpr std::array<bool, lintClassCount> everyLintClass() {
  std::array<bool, lintClassCount> every{};
  every.fill(true);
  return every;
}

// "unknown-directive" and so on, as in -Wunknown-directive.
std::string_view lintClassName(LintClass kind);
// The class of that name; nullopt for none.
std::optional<LintClass> lintClassNamed(std::string_view name);

// One finding, at a line of a definition file.
struct LintFinding {
  std::uint32_t line = 0;  // from 1
  LintClass kind = LintClass::noClass;
  std::string text;  // what is wrong and what it does
  // shadowed-rule: the statement the rule never sees, and the earlier rule
  // that takes it. condition-left-set, eval-without-group and
  // generated-unmatched: the statement the finding is about, when it has one.
  std::string example;
  std::uint32_t earlierLine = 0;  // also rule-ended-early: the rule the line ends
  std::string earlierPattern;
  // generated-unmatched and helper-collision: the statement the line
  // generates; generated-cut: a statement it can generate that the rule at
  // earlierLine takes, whose end a cut would lose.
  std::string generated;
};

// The findings of a definition file, in line order, read once (so a pipe
// serves) and loaded with the compiler's own loader; nullopt, with errno
// set, when it cannot be opened.
std::optional<std::vector<LintFinding>> lintDefinition(std::string_view name);
// The same for the lines of a definition file as readLine reads them, cut to
// 255 characters; `lengths`, when given, holds each line's length before
// that cut (long-line).
std::vector<LintFinding> lintDefinitionLines(std::string_view name,
                                             const std::vector<std::string>& lines,
                                             const std::vector<std::size_t>& lengths = {});
// What `zarvo-dev lint` was asked to do.
struct LintRequest {
  std::vector<std::string> files;  // the definitions, in the order given
  bool json = false;               // JSON Lines instead of text
  std::array<bool, lintClassCount> enabled = everyLintClass();  // by class: reported
};
// Prints the findings of each definition; 0 none, 1 findings, 2 a file or
// output failed.
int runLint(const LintRequest& request);
