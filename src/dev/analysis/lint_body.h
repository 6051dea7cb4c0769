// SPDX-License-Identifier: MIT
#pragma once
// lint's checks of one rule's pattern and body lines by their forms.

#include "definitions/tool_interface.h"
#include "dev/analysis/lint.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Adds the findings of one rule's pattern and body lines: the classes that
// need only the rule itself. `example` is a statement the rule takes first,
// if lint found one, quoted where a finding is about a run of the rule.
// The finder tells whether the text of an "!e" line without a group reads as
// a statement that some rule takes, which "!E" would run.
void lintRuleBody(const RuleFinder& finder, const Rule& rule,
                  const std::optional<std::string>& example, std::vector<LintFinding>& findings);
// Whether the line is a body line of the class: "+" and "_" emit lines.
bool isEmitLine(std::string_view line);
// Whether the line is "/." with or without blanks and tabs around it.
bool looksLikeSectionEnd(std::string_view line);
// How many captures a match of the pattern line makes.
std::size_t patternCaptureCount(std::string_view pattern);
