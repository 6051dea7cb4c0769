// SPDX-License-Identifier: MIT
#pragma once
// The example statements of a pattern and lint's check of shadowed rules.

#include "definitions/tool_interface.h"
#include "dev/analysis/lint.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Short statements the pattern line describes: a word in each capture, the
// literal text as written, and variants with blanks and longer captures.
// With `generated`, statements that only an "!E" line can make (holding a
// ";", at most the length of a generated statement) count too.
std::vector<std::string> exampleStatements(std::string_view pattern, bool generated = false);
// Whether no source statement can reach the rule: its literal text holds a
// ";", at which every source line is cut into statements.
bool isGeneratedOnly(std::string_view pattern);
// The first of them with capture N (from 1) left empty; none when that
// statement would end in a blank or could not stand on a source line.
std::optional<std::string> exampleWithEmptyCapture(std::string_view pattern, std::size_t capture);
// The statements an "!E" line's text (after the "!E") generates, read as a
// pattern line: "!" and the text, each %N, %Nd and %0 a capture (captures
// next to each other one capture); none for an expression.
std::optional<std::string> generatedShape(std::string_view text);
// The compact example with capture N (from 1) a run of one letter, so that
// the statement is `length` characters long; none when it cannot be.
std::optional<std::string> exampleWithLongCapture(std::string_view pattern, std::size_t capture,
                                                  std::size_t length);
// Whether the pattern line ends with a capture, not with literal text.
bool endsWithCapture(std::string_view pattern);
// How many characters of literal text the pattern line has after its marker.
std::size_t patternLiteralLength(std::string_view pattern);
// Whether the pattern line is one capture and nothing else.
bool isCatchAll(std::string_view pattern);

// Adds a shadowed-rule finding for each rule whose every example an earlier
// rule takes. Rules whose index is in `skipped` are not reported (they still
// take statements as earlier ones). Returns, per rule, an example that
// reaches it, where one does.
std::vector<std::optional<std::string>> lintShadowedRules(const DefinitionView& rules,
                                                          const RuleFinder& finder,
                                                          const std::vector<bool>& skipped,
                                                          std::vector<LintFinding>& findings);
