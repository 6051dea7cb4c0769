// SPDX-License-Identifier: MIT
#pragma once
// lint's checks of the statements "!E" lines generate.

#include "definitions/tool_interface.h"
#include "dev/analysis/lint.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// An "!E" line: its rule's index, its index in the body, and where its text starts.
struct HandOnLine {
  std::size_t rule = 0;
  std::size_t line = 0;
  std::size_t first = 0;
};
// The "!E" lines of the rules that an example reaches and lint does not
// skip, in file order.
std::vector<HandOnLine> reachedHandOnLines(const DefinitionView& rules,
                                           const std::vector<std::optional<std::string>>& reaching,
                                           const std::vector<bool>& skipped);
// generated-unmatched: statements that "!E" lines generate from the examples
// that reach their rules, taken by no rule or only by the last catch-all.
void lintGeneratedStatements(const DefinitionView& rules, const RuleFinder& finder,
                             const std::vector<std::optional<std::string>>& reaching,
                             const std::vector<bool>& skipped, std::vector<LintFinding>& findings);
// The length zarvo keeps of the statement an "!E" line generates: the line
// after its "!" is cut to 254 characters, and the statement starts after the
// "E" and the blanks that follow it (252 for "!E X").
std::size_t generatedStatementLimit(std::string_view line);
// The statement an "!E" line's substituted text (after its "!") runs; none
// for an expression, whose groups are statements of their own.
std::optional<std::string> evaluatedStatement(const std::string& text);
// The substitution of a directive line, as the body interpreter makes it
// (cut as it cuts, unless `cut` is false); none for a size form of a
// capture without a type, which stops the compile.
std::optional<std::string> substituted(std::string_view line, const CaptureList& captures,
                                       bool cut = true);
// The capture numbers 1 to 9 that a line refers to with %N.
std::vector<std::size_t> referencedCaptures(std::string_view line, std::size_t patternCaptures);

// empty-statement: the rule that takes the empty statement writes code, or no
// rule takes it (reported at `rulesStart`, the line of the "/." before the rules).
void lintEmptyStatement(const DefinitionView& rules, const RuleFinder& finder, std::uint32_t rulesStart,
                        std::vector<LintFinding>& findings);
