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

// The characters after the marker up to the first blank or "(": the
// statement, from its first non-blank character, must begin with them for
// the rule to match, since the matcher compares them one by one and gives up
// at the first difference.
std::string_view literalPrefix(std::string_view pattern) {
  std::size_t end = 1;
  while (end < pattern.size() && pattern[end] != ' ' && pattern[end] != '(')
    ++end;
  return pattern.substr(1, end - 1);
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

// Gives every node with rules its whole candidate list, so that a statement
// reads one list instead of merging several; skipped when the lists would
// take much more room than the rules themselves. Children come after their
// parents in the tree, so one pass in node order sees each path from the root.
void mergeCandidates(RuleSet& rules) {
  const std::size_t nodes = rules.prefixes.size();
  std::vector<std::size_t> depth(nodes, 0);   // rules on the path to each node
  std::vector<std::uint32_t> above(nodes, 0);  // the nearest node with rules on the way up, or the root
  std::size_t total = 0;
  for (std::uint32_t node = 0; node < nodes; ++node) {
    const PrefixNode& here = rules.prefixes[node];
    depth[node] += here.rules.size();
    const std::uint32_t owner = here.rules.empty() ? above[node] : node;
    for (const auto& [character, child] : here.children) {
      depth[child] = depth[node];
      above[child] = owner;
    }
    if (node != 0 && !here.rules.empty())
      total += rules.anyStart.size() + depth[node];
  }
  rules.candidateLists = total <= 16 * rules.rules.size() + 4096;
  if (!rules.candidateLists)
    return;
  // The rules on the path to each node with rules, in file order.
  std::vector<std::vector<std::uint32_t>> path(nodes);
  for (std::uint32_t node = 1; node < nodes; ++node) {
    PrefixNode& here = rules.prefixes[node];
    if (here.rules.empty())
      continue;
    std::vector<std::uint32_t>& mine = path[node];
    mine = path[above[node]];
    mine.insert(mine.end(), here.rules.begin(), here.rules.end());
    std::sort(mine.begin(), mine.end());
    std::merge(rules.anyStart.begin(), rules.anyStart.end(), mine.begin(), mine.end(),
               std::back_inserter(here.candidates));
  }
}

}  // namespace

void indexRules(RuleSet& rules) {
  rules.prefixes.assign(1, PrefixNode{});
  rules.anyStart.clear();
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
  mergeCandidates(rules);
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

}  // namespace

namespace {

// The node after `node` for the next character, or 0 for none (each
// character has one child at most).
std::uint32_t childOf(const PrefixNode& node, char next) {
  for (const auto& [character, child] : node.children)
    if (character == next)
      return child;
  return 0;
}

// The candidate lists of one statement: the rules that may match whatever
// comes first, and the rules of each prefix the statement begins with. Each
// list is in file order, and the lists are read together in file order.
struct CandidateLists {
  std::vector<const std::vector<std::uint32_t>*> lists;  // lists still holding candidates
  std::vector<std::size_t> positions;                    // next unread entry of each list

  void start(std::string_view statement, const RuleSet& rules) {
    lists.clear();
    positions.clear();
    add(rules.anyStart);
    std::uint32_t node = 0;
    for (std::size_t s = firstNonBlank(statement);
         s < statement.size() && !rules.prefixes.empty(); ++s) {
      const std::uint32_t next = childOf(rules.prefixes[node], statement[s]);
      if (next == 0)
        break;
      node = next;
      add(rules.prefixes[node].rules);
    }
  }

  void add(const std::vector<std::uint32_t>& list) {
    if (list.empty())
      return;
    lists.push_back(&list);
    positions.push_back(0);
  }

  // The next candidate in file order, or false when there is none.
  bool next(std::uint32_t& candidate) {
    std::size_t best = lists.size();
    for (std::size_t i = 0; i < lists.size(); ++i)
      if (positions[i] < lists[i]->size() &&
          (best == lists.size() || (*lists[i])[positions[i]] < (*lists[best])[positions[best]]))
        best = i;
    if (best == lists.size())
      return false;
    candidate = (*lists[best])[positions[best]++];
    return true;
  }
};

}  // namespace

namespace {

// The candidates of the deepest node with rules that the statement's start reaches.
const std::vector<std::uint32_t>& candidateList(std::string_view statement, const RuleSet& rules) {
  const std::vector<std::uint32_t>* list = &rules.anyStart;
  std::uint32_t node = 0;
  for (std::size_t s = firstNonBlank(statement); s < statement.size(); ++s) {
    const std::uint32_t next = childOf(rules.prefixes[node], statement[s]);
    if (next == 0)
      break;
    node = next;
    if (!rules.prefixes[node].candidates.empty())
      list = &rules.prefixes[node].candidates;
  }
  return *list;
}

bool tryRule(std::string_view statement, const RuleSet& rules, std::uint32_t candidate,
             CaptureList& captures) {
  const Rule& rule = rules.rules[candidate];
  return holdsRuns(statement, rule.requiredRuns) && matchRule(statement, rule, captures);
}

const Rule& firstMatch(std::string_view statement, const RuleSet& rules,
                       const std::vector<std::uint32_t>& candidates, CaptureList& captures) {
  for (std::uint32_t candidate : candidates)
    if (tryRule(statement, rules, candidate, captures))
      return rules.rules[candidate];
  captures.clear();
  reportError(CompileError::noRuleMatches);
}

}  // namespace

// Only rules that can match are tried, in file order, so the rule chosen is
// the first of the file that matches.
const Rule& matchStatement(std::string_view statement, const RuleSet& rules,
                           CaptureList& captures) {
  if (rules.candidateLists)
    return firstMatch(statement, rules, candidateList(statement, rules), captures);
  // Nothing below runs another statement, so one set of lists serves every call.
  static CandidateLists candidates;
  candidates.start(statement, rules);
  std::uint32_t candidate;
  while (candidates.next(candidate))
    if (tryRule(statement, rules, candidate, captures))
      return rules.rules[candidate];
  captures.clear();
  reportError(CompileError::noRuleMatches);
}
