// SPDX-License-Identifier: MIT
#include "definitions/tool_interface.h"

#include "platform/platform.h"

#include <algorithm>
#include <cstdint>

LoadedDefinition::LoadedDefinition(std::string_view name, const std::vector<std::string>& lines)
    : loaded_(loadDefinitionLines(name, lines)) {}

// The header's end is read before the loader runs, so that a file the loader
// cannot read fails in the same place as the compiler's load.
DefinitionOutline outlineDefinition(std::string_view name) {
  DefinitionOutline outline;
  TextFile file;
  openTextFile(file, name);
  std::uint32_t number = 0;
  std::string line;
  while (outline.headerEnd == 0 && readLine(file, line)) {
    ++number;
    if (line == "/.")
      outline.headerEnd = number;
  }
  closeTextFile(file);
  outline.rules = std::move(loadDefinition(name)->rules);
  return outline;
}

PatternRules::PatternRules(const std::vector<std::string>& patterns)
    : loaded_(std::make_unique<RuleSet>()) {
  for (const std::string& pattern : patterns) {
    Rule& rule = loaded_->rules.emplace_back();
    rule.pattern = pattern;
    rule.preparedPattern = preparePattern(pattern);
  }
  indexRules(*loaded_);
  finder_ = makeRuleFinder(DefinitionView(loaded_.get()));
}

std::optional<std::size_t> PatternRules::firstTaking(std::string_view statement) const {
  CaptureList captures;
  return firstRuleTaking(finder_, statement, loaded_->rules.size(), captures);
}

namespace {

// The runs of a rule a statement it takes must hold, the literal prefix first
// (which the rule index keeps in its tree, not among the rule's runs).
std::vector<std::string_view> literalRuns(const DefinitionView& rules, std::uint32_t index,
                                          std::string_view prefix) {
  std::vector<std::string_view> runs;
  if (!prefix.empty())
    runs.push_back(prefix);
  for (const std::string& run : rules.rules()[index].requiredRuns)
    runs.push_back(run);
  return runs;
}

// The rules of one list, still to be tried, in file order.
struct Span {
  const std::uint32_t* next;
  const std::uint32_t* end;
};

}  // namespace

// Each rule is listed once: by the tree of literal prefixes when its prefix is
// its longest literal run (keywords), otherwise by its longest run, which a
// statement it takes holds somewhere; rules without any literal text are
// tried for every statement.
RuleFinder makeRuleFinder(const DefinitionView& rules) {
  const RuleSet& tree = *rules.forEngine();
  RuleFinder finder;
  finder.rules = rules;
  finder.treeRule.assign(rules.rules().size(), false);
  auto byLongestRun = [&](std::uint32_t index, std::string_view prefix) {
    std::string_view longest;
    for (std::string_view run : literalRuns(rules, index, prefix))
      if (run.size() > longest.size())
        longest = run;
    if (longest.empty()) {
      finder.withoutRun.push_back(index);
      return true;
    }
    if (longest.data() == prefix.data() && longest.size() == prefix.size())
      return false;
    std::vector<std::uint32_t>& list = finder.byRun[std::string(longest)];
    list.push_back(index);
    if (std::find(finder.runLengths.begin(), finder.runLengths.end(), longest.size()) ==
        finder.runLengths.end())
      finder.runLengths.push_back(longest.size());
    return true;
  };
  for (std::uint32_t rule : tree.anyStart)
    byLongestRun(rule, std::string_view());
  for (const PrefixNode& node : tree.prefixes)
    for (std::uint32_t rule : node.rules)
      finder.treeRule[rule] = !byLongestRun(rule, literalPrefix(tree.rules[rule].pattern));
  for (const PrefixNode& node : tree.prefixes) {
    std::vector<std::uint32_t> kept;
    for (std::uint32_t rule : node.rules)
      if (finder.treeRule[rule])
        kept.push_back(rule);
    finder.treeRules.push_back(std::move(kept));
  }
  std::sort(finder.withoutRun.begin(), finder.withoutRun.end());
  for (auto& [run, list] : finder.byRun)
    std::sort(list.begin(), list.end());
  std::sort(finder.runLengths.begin(), finder.runLengths.end());
  return finder;
}

// The candidate lists are each in file order; merged lazily, the search stops
// at the first rule that takes the statement.
std::optional<std::size_t> firstRuleTaking(const RuleFinder& finder, std::string_view statement,
                                           std::size_t before, CaptureList& captures) {
  const RuleSet& rules = *finder.rules.forEngine();
  std::vector<Span> spans;
  auto addList = [&](const std::vector<std::uint32_t>& list) {
    if (list.empty())
      return;
    for (const Span& span : spans)
      if (span.end == list.data() + list.size())
        return;
    spans.push_back({list.data(), list.data() + list.size()});
  };
  addList(finder.withoutRun);
  const std::size_t start = firstNonBlank(statement);
  std::uint32_t node = 0;
  for (std::size_t s = start; s < statement.size(); ++s) {
    std::uint32_t next = 0;
    for (const auto& [character, child] : rules.prefixes[node].children)
      if (character == statement[s])
        next = child;
    if (next == 0)
      break;
    node = next;
    addList(finder.treeRules[node]);
  }
  for (std::size_t at = 0; at < statement.size(); ++at)
    for (std::size_t length : finder.runLengths) {
      if (at + length > statement.size())
        break;
      auto found = finder.byRun.find(std::string(statement.substr(at, length)));
      if (found != finder.byRun.end())
        addList(found->second);
    }
  for (;;) {
    Span* lowest = nullptr;
    for (Span& span : spans)
      if (span.next != span.end && (lowest == nullptr || *span.next < *lowest->next))
        lowest = &span;
    if (lowest == nullptr || *lowest->next >= before)
      return std::nullopt;
    const std::uint32_t candidate = *lowest->next;
    for (Span& span : spans)
      while (span.next != span.end && *span.next == candidate)
        ++span.next;
    if (matchRule(statement, rules.rules[candidate], captures))
      return candidate;
  }
}
