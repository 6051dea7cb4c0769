// SPDX-License-Identifier: MIT
// generated-cut: "!E" lines whose statement zarvo can cut while a rule still
// takes the cut one.
#include "dev/analysis/lint_cuts.h"

#include "definitions/tool_interface.h"
#include "dev/analysis/lint.h"
#include "dev/analysis/lint_body.h"
#include "dev/analysis/lint_generated.h"
#include "dev/analysis/lint_reach.h"
#include "dev/analysis/lint_shadowing.h"

#include <algorithm>

namespace {

// The rules whose literal start and the text's agree as far as the shorter
// goes, for a text that is not empty, in file order.
class RulesByStart {
public:
  explicit RulesByStart(const DefinitionView& rules) {
    for (std::uint32_t index = 0; index < rules.rules().size(); ++index) {
      const std::string_view start = literalPrefix(rules.rules()[index].pattern);
      if (!start.empty())
        starts_.emplace_back(start, index);
    }
    std::sort(starts_.begin(), starts_.end());
  }

  std::vector<std::uint32_t> agreeingWith(std::string_view text) const {
    std::vector<std::uint32_t> found;
    auto from = std::lower_bound(starts_.begin(), starts_.end(),
                                 std::pair<std::string_view, std::uint32_t>(text, 0));
    for (; from != starts_.end() && from->first.starts_with(text); ++from)
      found.push_back(from->second);
    for (std::size_t length = 1; length < text.size(); ++length) {
      const std::string_view shorter = text.substr(0, length);
      auto at = std::lower_bound(starts_.begin(), starts_.end(),
                                 std::pair<std::string_view, std::uint32_t>(shorter, 0));
      for (; at != starts_.end() && at->first == shorter; ++at)
        found.push_back(at->second);
    }
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
  }

private:
  std::vector<std::pair<std::string_view, std::uint32_t>> starts_;
};

// Whether the statement of an "!E" line of the rule can be longer than zarvo
// keeps of it: its literal text, and each capture it names as long as the
// statement the rule takes allows (a source statement at most 255
// characters, a generated one 252), less the pattern's literal text. The
// captures of one statement share that room; "&g" captures and labels are
// at most 8 characters.
bool canBeCut(const Rule& rule, std::string_view line) {
  const std::size_t longest =
      isGeneratedOnly(rule.pattern) ? generatedStatementLimit("!E ") : maxLineLength;
  const std::size_t literal = patternLiteralLength(rule.pattern);
  const std::size_t room = longest > literal ? longest - literal : 0;
  const std::size_t captures = patternCaptureCount(rule.pattern);
  constexpr std::size_t shortCapture = 8;
  std::vector<std::size_t> uses(10, 0);
  std::size_t length = 0;
  const std::size_t first = firstNonBlank(line);
  const std::string_view text = line.substr(std::min(line.size(), first + 2));
  const std::size_t start = text.size() > 1 ? text.find_first_not_of(' ', 1) : std::string_view::npos;
  for (std::size_t i = start; i < text.size(); ++i) {
    if (text[i] != '%' || i + 1 == text.size()) {
      length += text[i] != '%';
      continue;
    }
    const char after = text[++i];
    if (after < '0' || after > '9') {
      length += after == '%';
      continue;
    }
    const auto number = static_cast<std::size_t>(after - '0');
    if (number >= 1 && number <= captures)
      ++uses[number];
    else
      length += shortCapture;
  }
  const std::size_t mostUses = *std::max_element(uses.begin(), uses.end());
  return length + mostUses * std::max(room, shortCapture) > generatedStatementLimit(line);
}

// Whether a statement the line generates can be cut and still compile, as
// the engine does it: some capture the line names, made as long as a
// statement allows, gets through the lines above the line (an "!a" whose
// text no longer fits stops the compile, say), makes the statement too long,
// and its cut goes to a rule whose own lines (not the rules they hand on
// to) do not stop the compile for it (an "&gt" of a name the cut shortened
// does). Where lint cannot follow a line, it takes the cut to pass.
bool cutCanPass(const DefinitionView& rules, const RuleFinder& finder, const Rule& rule,
                std::size_t line) {
  const std::size_t longest =
      isGeneratedOnly(rule.pattern) ? generatedStatementLimit("!E ") : maxLineLength;
  const std::string& text = rule.body[line];
  const std::size_t limit = generatedStatementLimit(text);
  for (std::size_t number : referencedCaptures(text, patternCaptureCount(rule.pattern))) {
    const std::optional<std::string> example = exampleWithLongCapture(rule.pattern, number, longest);
    CaptureList captures;
    if (!example || !matchRule(*example, rule, captures))
      continue;
    EngineRun run(rules);
    const EngineRun::Outcome above =
        run.runLines(rule, captures, line, EngineRun::Lines::passOverIncludes);
    if (above == EngineRun::Outcome::unknown)
      return true;
    if (above == EngineRun::Outcome::stops)
      continue;
    const std::optional<std::string> whole = substituted(text, captures, false);
    const std::optional<std::string> statement =
        whole ? evaluatedStatement(*whole) : std::nullopt;
    if (!statement || statement->size() <= limit)
      continue;
    const std::string cut = statement->substr(0, limit);
    CaptureList cutCaptures;
    const std::optional<std::size_t> taker =
        firstRuleTaking(finder, cut, rules.rules().size(), cutCaptures);
    if (!taker)
      continue;
    const Rule& next = rules.rules()[*taker];
    if (run.runLines(next, cutCaptures, next.body.size(), EngineRun::Lines::ownOnly) !=
        EngineRun::Outcome::stops)
      return true;
  }
  return false;
}

}  // namespace

void lintGeneratedCuts(const DefinitionView& rules, const RuleFinder& finder,
                       const std::vector<std::optional<std::string>>& reaching,
                       const std::vector<bool>& skipped, std::vector<LintFinding>& findings) {
  const RulesByStart byStart(rules);
  CaptureList captures;
  for (const HandOnLine& at : reachedHandOnLines(rules, reaching, skipped)) {
    const std::size_t index = at.rule;
    const std::size_t line = at.line;
    const std::size_t first = at.first;
    const Rule& rule = rules.rules()[index];
    const std::string& text = rule.body[line];
    const std::optional<std::string> shape = generatedShape(std::string_view(text).substr(first + 2));
    if (!shape || literalPrefix(*shape).empty() || !canBeCut(rule, text))
      continue;
    std::optional<LintFinding> finding;
    for (std::uint32_t candidate : byStart.agreeingWith(literalPrefix(*shape))) {
      const Rule& taker = rules.rules()[candidate];
      if ((candidate < skipped.size() && skipped[candidate]) || !endsWithCapture(taker.pattern))
        continue;
      for (const std::string& example : exampleStatements(taker.pattern, true)) {
        if (!matchRule(example, taker, captures) || !matchRule(example, *shape, captures) ||
            firstRuleTaking(finder, example, rules.rules().size(), captures) != candidate)
          continue;
        const std::size_t limit = generatedStatementLimit(text);
        finding.emplace();
        finding->line = rule.line + 1 + static_cast<std::uint32_t>(line);
        finding->kind = LintClass::generatedCut;
        finding->text = "'" + text.substr(first) + "' can generate a statement longer than the " +
                        std::to_string(limit) +
                        " characters zarvo keeps of it, and cut, a statement such as '" + example +
                        "' still goes to the rule at line " + std::to_string(taker.line) + " ('" +
                        taker.pattern +
                        "'), its last capture holding less; end the statement with a marker "
                        "that the rules taking it require at their end";
        finding->example = *reaching[index];
        finding->generated = example;
        finding->earlierLine = taker.line;
        finding->earlierPattern = taker.pattern;
        break;
      }
      if (finding)
        break;
    }
    if (finding && cutCanPass(rules, finder, rule, line))
      findings.push_back(std::move(*finding));
  }
}
