// SPDX-License-Identifier: MIT
#pragma once
// lint's check of an "!e" or "!E" line that computes nothing.

#include "definitions/tool_interface.h"
#include "dev/analysis/lint.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Adds the finding of an "!e" or "!E" body line at line `number` of the
// rule that computes nothing: !e TEXT compiles only what stands in
// parentheses (the examples' captures hold words, never parentheses);
// "!E" with no text runs the empty statement.
void lintEvaluationLine(const RuleFinder& finder, const Rule& rule, std::string_view bodyLine,
                        std::uint32_t number, const std::optional<std::string>& example,
                        std::vector<LintFinding>& findings);
