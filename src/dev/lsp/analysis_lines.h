// SPDX-License-Identifier: MIT
#pragma once
// The reader of the JSON Lines that a definition's check prints (lint's
// findings and the loader's outline), giving typed values. Its header holds
// only those values, so the features that use them never see the JSON
// library.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
