// SPDX-License-Identifier: MIT
// Input: a pattern line, a newline, then the statement.
#include "definitions/definitions.h"
#include "definitions/tool_interface.h"
#include "dev/analysis/match_explanation.h"
#include "fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t newline = input.find('\n');
  std::string pattern(input.substr(0, newline));
  std::string statement(newline == std::string_view::npos ? std::string_view()
                                                          : input.substr(newline + 1));
  if (pattern.empty())
    pattern = "!";
  CaptureList captures;
  const bool matches = matchRule(statement, pattern, captures);
  if (matches) {
    // Every capture is a piece of the statement.
    for (std::size_t i = 1; i < captures.size(); ++i)
      if (captures[i].value.view().size() > statement.size())
        std::abort();
  }
  // Where a failed match stopped is a place in both texts, and why's
  // explanation of it gives the matcher's verdict.
  Rule rule;
  rule.pattern = pattern;
  rule.preparedPattern = preparePattern(pattern);
  const std::optional<MatchStop> stop = whereMatchStops(statement, rule);
  if (stop.has_value() == matches)
    std::abort();
  if (stop && (stop->statementAt > statement.size() || stop->patternAt > pattern.size()))
    std::abort();
  const MatchExplanation explanation = explainMatch(statement, rule);
  if (explanation.takes != matches || explanation.reason.empty())
    std::abort();
  if (!matches && explanation.stoppedAt != stop->statementAt)
    std::abort();
  return 0;
}
