// SPDX-License-Identifier: MIT
#pragma once
// lint's check of generated statements a cut still compiles.

#include "definitions/tool_interface.h"
#include "dev/analysis/lint.h"

#include <optional>
#include <string>
#include <vector>

// generated-cut: "!E" lines whose statement can be longer than zarvo keeps
// of it, while a rule that ends in a capture still takes the cut statement.
void lintGeneratedCuts(const DefinitionView& rules, const RuleFinder& finder,
                       const std::vector<std::optional<std::string>>& reaching,
                       const std::vector<bool>& skipped, std::vector<LintFinding>& findings);
