// SPDX-License-Identifier: MIT
#include "definitions/definitions.h"

#include "diagnostics/diagnostics.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// The runs of literal pattern characters between blanks and captures: a
// match consumes each run character by character, one after the other, so a
// statement the pattern matches holds them all in this order. A "(" that
// opens no capture ends the pattern's use for this.
std::vector<std::string> requiredRuns(std::string_view pattern) {
  std::vector<std::string> runs;
  std::string run;
  auto endRun = [&] {
    if (!run.empty())
      runs.push_back(std::move(run));
    run.clear();
  };
  std::size_t i = 1;
  while (i < pattern.size()) {
    const char c = pattern[i];
    if (c == ' ') {
      endRun();
      ++i;
      continue;
    }
    if (c == '(') {
      endRun();
      if (i + 1 == pattern.size() || pattern[i + 1] != '%')
        break;
      std::size_t close = pattern.find(')', i);
      i = close == std::string_view::npos ? pattern.size() : close + 1;
      continue;
    }
    run += c;
    ++i;
  }
  endRun();
  return runs;
}

std::uint32_t prefixNode(RuleSet& rules, std::string_view prefix) {
  std::uint32_t node = 0;
  for (char c : prefix) {
    std::uint32_t next = 0;
    for (const auto& [character, child] : rules.prefixes[node].children)
      if (character == c)
        next = child;
    if (next == 0) {
      next = static_cast<std::uint32_t>(rules.prefixes.size());
      rules.prefixes[node].children.emplace_back(c, next);
      rules.prefixes.emplace_back();
    }
    node = next;
  }
  return node;
}

// Room for the candidate lists, in entries. A node's list holds every rule
// that may begin anything and the rules on its path from the root, so with
// thousands of rules of both kinds the lists would grow with the square of
// the rule count; ordinary definitions stay far below this (a 500-rule
// definition of keywords and catch-alls uses a few thousand entries).
std::size_t candidateBudget(std::size_t ruleCount) { return 16 * ruleCount + 4096; }

// Gives every node with rules its whole candidate list, in file order, so that
// a statement reads one list. Nodes that no longer fit in the budget are left
// without one and are served by the list of every rule: still the rule the
// file puts first, since each candidate is matched in full, only slower.
// Children come after their parents, so one pass in node order sees each
// path from the root.
void giveCandidateLists(RuleSet& rules) {
  const std::size_t nodes = rules.prefixes.size();
  std::vector<std::size_t> onPath(nodes, 0);   // rules on the path to each node, itself included
  std::vector<std::uint32_t> above(nodes, 0);  // the nearest node with rules above each node, or the root
  for (std::uint32_t node = 0; node < nodes; ++node) {
    const PrefixNode& here = rules.prefixes[node];
    onPath[node] += here.rules.size();
    const std::uint32_t owner = here.rules.empty() ? above[node] : node;
    for (const auto& [character, child] : here.children) {
      onPath[child] = onPath[node];
      above[child] = owner;
    }
  }
  std::size_t room = candidateBudget(rules.rules.size());
  bool anyLeftOut = false;
  for (std::uint32_t node = 1; node < nodes; ++node) {
    PrefixNode& here = rules.prefixes[node];
    const std::size_t size = rules.anyStart.size() + onPath[node];
    if (here.rules.empty())
      continue;
    if (size > room) {
      anyLeftOut = true;
      continue;
    }
    room -= size;
    std::vector<std::uint32_t> path;
    for (std::uint32_t on = node; on != 0; on = above[on])
      path.insert(path.end(), rules.prefixes[on].rules.begin(), rules.prefixes[on].rules.end());
    std::sort(path.begin(), path.end());
    std::merge(rules.anyStart.begin(), rules.anyStart.end(), path.begin(), path.end(),
               std::back_inserter(here.candidates));
  }
  if (anyLeftOut)
    for (std::uint32_t rule = 0; rule < rules.rules.size(); ++rule)
      rules.everyRule.push_back(rule);
}

}  // namespace

// A pattern of its marker alone, or none, has no literal prefix.
std::string_view literalPrefix(std::string_view pattern) {
  std::size_t end = 1;
  while (end < pattern.size() && pattern[end] != ' ' && pattern[end] != '(')
    ++end;
  return pattern.substr(std::min<std::size_t>(1, pattern.size()), end - 1);
}

void indexRules(RuleSet& rules) {
  rules.prefixes.assign(1, PrefixNode{});
  rules.anyStart.clear();
  rules.everyRule.clear();
  for (std::uint32_t i = 0; i < rules.rules.size(); ++i) {
    const std::string& pattern = rules.rules[i].pattern;
    std::vector<std::string>& runs = rules.rules[i].requiredRuns;
    runs = requiredRuns(pattern);
    // A blank right after the marker can never meet the statement's first
    // character, which is not a blank: such a rule matches nothing.
    if (pattern.size() > 1 && pattern[1] == ' ')
      continue;
    std::string_view prefix = literalPrefix(pattern);
    if (prefix.empty()) {
      rules.anyStart.push_back(i);
      continue;
    }
    rules.prefixes[prefixNode(rules, prefix)].rules.push_back(i);
    // The tree already makes sure the statement begins with the first run.
    runs.erase(runs.begin());
  }
  giveCandidateLists(rules);
}

namespace {

// Where the run (never empty) first stands in the statement from `from` on:
// the library's search with the short comparison of the rest inline.
std::size_t findRun(std::string_view statement, std::size_t from, std::string_view run) {
  if (statement.size() < run.size())
    return std::string_view::npos;
  const char* const begin = statement.data();
  const char* const last = begin + (statement.size() - run.size());
  for (const char* at = begin + from; at <= last; ++at) {
    at = static_cast<const char*>(
        std::memchr(at, run[0], static_cast<std::size_t>(last - at) + 1));
    if (at == nullptr)
      return std::string_view::npos;
    if (sameCharacters(at + 1, run.data() + 1, run.size() - 1))
      return static_cast<std::size_t>(at - begin);
  }
  return std::string_view::npos;
}

// Whether the statement holds the runs one after the other.
bool holdsRuns(std::string_view statement, const std::vector<std::string>& runs) {
  std::size_t from = 0;
  for (const std::string& run : runs) {
    std::size_t at = findRun(statement, from, run);
    if (at == std::string_view::npos)
      return false;
    from = at + run.size();
  }
  return true;
}

// The node after `node` for the next character, or 0 for none (each
// character has one child at most).
std::uint32_t childOf(const PrefixNode& node, char next) {
  for (const auto& [character, child] : node.children)
    if (character == next)
      return child;
  return 0;
}

// The candidates of the deepest node with rules that the statement's start reaches.
const std::vector<std::uint32_t>& candidateList(std::string_view statement, const RuleSet& rules) {
  const std::vector<std::uint32_t>* list = &rules.anyStart;
  std::uint32_t node = 0;
  for (std::size_t s = firstNonBlank(statement); s < statement.size(); ++s) {
    const std::uint32_t next = childOf(rules.prefixes[node], statement[s]);
    if (next == 0)
      break;
    node = next;
    const PrefixNode& here = rules.prefixes[node];
    if (!here.rules.empty())
      list = here.candidates.empty() ? &rules.everyRule : &here.candidates;
  }
  return *list;
}

bool tryRule(std::string_view statement, const RuleSet& rules, std::uint32_t candidate,
             CaptureList& captures) {
  const Rule& rule = rules.rules[candidate];
  return holdsRuns(statement, rule.requiredRuns) && matchRule(statement, rule, captures);
}

}  // namespace

// Only rules that can match are tried, in file order, so the rule chosen is
// the first of the file that matches.
const Rule& matchStatement(std::string_view statement, const RuleSet& rules,
                           CaptureList& captures) {
  for (std::uint32_t candidate : candidateList(statement, rules))
    if (tryRule(statement, rules, candidate, captures))
      return rules.rules[candidate];
  captures.clear();
  reportError(CompileError::noRuleMatches);
}
