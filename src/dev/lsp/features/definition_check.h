// SPDX-License-Identifier: MIT
#pragma once
// A definition's lint and outline, made in a child with limits.

#include "dev/lsp/analysis_lines.h"
#include "dev/running/isolated_run.h"

#include <cstdint>
#include <string>
#include <vector>

struct DefinitionReport {
  std::vector<LintedFinding> findings;
  std::vector<OutlineRule> rules;
  std::uint32_t headerEnd = 0;  // the "/." line ending the header, or 0
  std::string problem;          // a run-time error of the loader, or why the run stopped
};

DefinitionReport checkDefinition(const std::string& path, const RunLimits& limits,
                                 const OverlayLookup& lookup);
// The rule whose lines (pattern to end line) hold the line (from 1), or null.
const OutlineRule* ruleAtLine(const DefinitionReport& report, std::uint32_t line);
