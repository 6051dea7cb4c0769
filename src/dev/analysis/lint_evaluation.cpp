// SPDX-License-Identifier: MIT
#include "dev/analysis/lint_evaluation.h"

#include "definitions/tool_interface.h"
#include "dev/analysis/lint.h"
#include "dev/analysis/lint_shadowing.h"

#include <algorithm>

namespace {

// " for 'EXAMPLE'", or nothing when lint has no statement that reaches the rule.
std::string forExample(const std::optional<std::string>& example) {
  return example ? " for '" + *example + "'" : std::string();
}

// The text with %N as capture N's value, %Nd as a size keyword, %0 as the
// register and %% as "%".
std::string withCaptures(std::string_view text, const CaptureList& captures) {
  std::string result;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%' || i + 1 == text.size()) {
      if (text[i] != '%')
        result += text[i];
      continue;
    }
    const char after = text[++i];
    if (after == '%') {
      result += '%';
    } else if (after == '0') {
      result += "ax";
    } else if (after >= '1' && after <= '9' && i + 1 < text.size() && text[i + 1] == 'd') {
      result += "word";
      ++i;
    } else if (after >= '1' && after <= '9' && static_cast<std::size_t>(after - '0') < captures.size()) {
      result += captures[static_cast<std::size_t>(after - '0')].value.view();
    }
  }
  return result;
}

// The rule that takes the text of an "!e" line as a statement, for a
// statement the rule takes: a text that begins with literal text, taken by a
// rule that begins with literal text, was meant for "!E", which runs it.
// The statement is left in `statement`.
std::optional<std::size_t> statementTaker(const RuleFinder& finder, const Rule& rule,
                                          std::string_view text,
                                          const std::optional<std::string>& example,
                                          std::string& statement) {
  const std::size_t start = text.find_first_not_of(' ');
  if (start == std::string_view::npos || text[start] == '%')
    return std::nullopt;
  // Captures are views of the statement matched, which must outlive them.
  std::vector<std::string> candidates;
  if (example)
    candidates.push_back(*example);
  for (std::string& own : exampleStatements(rule.pattern, isGeneratedOnly(rule.pattern)))
    candidates.push_back(std::move(own));
  CaptureList captures;
  const auto matched = std::find_if(candidates.begin(), candidates.end(), [&](const std::string& one) {
    return matchRule(one, rule, captures);
  });
  if (matched == candidates.end())
    return std::nullopt;
  statement = withCaptures(text.substr(start), captures);
  const std::optional<std::size_t> taker =
      firstRuleTaking(finder, statement, finder.rules.rules().size(), captures);
  if (!taker || literalPrefix(finder.rules.rules()[*taker].pattern).empty())
    return std::nullopt;
  return taker;
}

}  // namespace

void lintEvaluationLine(const RuleFinder& finder, const Rule& rule, std::string_view bodyLine,
                        std::uint32_t number, const std::optional<std::string>& example,
                        std::vector<LintFinding>& findings) {
  const std::size_t first = firstNonBlank(bodyLine);
  const char letter = first + 1 < bodyLine.size() ? bodyLine[first + 1] : '\0';
  const std::string_view text =
      bodyLine.size() > first + 3 ? bodyLine.substr(first + 3) : std::string_view();
  const std::string written(bodyLine.substr(first));
  LintFinding finding;
  finding.line = number;
  finding.kind = LintClass::evalWithoutGroup;
  std::string statement;
  if (letter == 'e' && text.find('(') == std::string_view::npos) {
    finding.text = "'" + written + "' has no parenthesised group, so" + forExample(example) +
                   " it computes nothing: '!e' runs only the groups in parentheses; ";
    if (const std::optional<std::size_t> taker =
            statementTaker(finder, rule, text, example, statement)) {
      const Rule& other = finder.rules.rules()[*taker];
      finding.text += "its text reads as the statement '" + statement +
                      "', which the rule at line " + std::to_string(other.line) + " ('" +
                      other.pattern + "') takes: write '!E" +
                      std::string(bodyLine.substr(first + 2)) + "' to run it";
    } else {
      finding.text += "write '!e (" + std::string(text) + ")'";
    }
  } else if (letter == 'E' && text.find_first_not_of(' ') == std::string_view::npos) {
    finding.text = "'" + written + "' has no text: it runs the empty statement and computes nothing";
  } else {
    return;
  }
  if (example)
    finding.example = *example;
  findings.push_back(std::move(finding));
}
