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

// Fewer rules without a literal start than this are simply all tried: a
// rule refused by its runs costs less than walking a tree of them.
constexpr std::size_t runTreeFrom = 16;

// The node of the tree that spells `text` from node 0, made as needed.
std::uint32_t treeNode(std::vector<PrefixNode>& tree, std::string_view text) {
  std::uint32_t node = 0;
  for (char c : text) {
    std::uint32_t next = 0;
    for (const auto& [character, child] : tree[node].children)
      if (character == c)
        next = child;
    if (next == 0) {
      next = static_cast<std::uint32_t>(tree.size());
      tree[node].children.emplace_back(c, next);
      tree.emplace_back();
    }
    node = next;
  }
  return node;
}

// Room for the path lists, in entries. A chain of prefixes that begin one
// another (a, ab, abc, ...) would make them grow with the square of the
// rule count; ordinary definitions use a few entries per rule.
std::size_t pathBudget(std::size_t ruleCount) { return 16 * ruleCount + 4096; }

// Children come after their parents, so one pass in node order sees each
// path from the root.
void givePathLists(RuleSet& rules) {
  const std::size_t nodes = rules.prefixes.size();
  std::vector<std::uint32_t> above(nodes, 0);  // the nearest node with rules above each node, or the root
  std::size_t room = pathBudget(rules.rules.size());
  for (std::uint32_t node = 0; node < nodes; ++node) {
    PrefixNode& here = rules.prefixes[node];
    const std::uint32_t owner = here.rules.empty() ? above[node] : node;
    for (const auto& [character, child] : here.children)
      above[child] = owner;
    if (here.rules.empty() || above[node] == 0)
      continue;
    std::vector<std::uint32_t> path;
    for (std::uint32_t on = node; on != 0 && path.size() <= room; on = above[on])
      path.insert(path.end(), rules.prefixes[on].rules.begin(), rules.prefixes[on].rules.end());
    if (path.size() > room)
      continue;
    room -= path.size();
    std::sort(path.begin(), path.end());
    here.path = std::move(path);
  }
}

// A statement a rule matches holds each of its runs, so one that lacks the
// rule's longest run need not try it.
void indexRuns(RuleSet& rules) {
  rules.runTree.clear();
  rules.anyStartAlways.clear();
  if (rules.anyStart.size() < runTreeFrom)
    return;
  rules.runTree.emplace_back();
  for (std::uint32_t rule : rules.anyStart) {
    const std::vector<std::string>& runs = rules.rules[rule].requiredRuns;
    const std::string* longest = nullptr;
    for (const std::string& run : runs)
      if (longest == nullptr || run.size() > longest->size())
        longest = &run;
    if (longest == nullptr)
      rules.anyStartAlways.push_back(rule);
    else
      rules.runTree[treeNode(rules.runTree, *longest)].rules.push_back(rule);
  }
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
    rules.prefixes[treeNode(rules.prefixes, prefix)].rules.push_back(i);
    // The tree already makes sure the statement begins with the first run.
    runs.erase(runs.begin());
  }
  givePathLists(rules);
  indexRuns(rules);
}

namespace {

// Where the run (never empty) first stands in the statement from `from` on:
// the library's search with the short comparison of the rest inline.
[[gnu::always_inline]] inline std::size_t findRun(std::string_view statement, std::size_t from, std::string_view run) {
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
[[gnu::always_inline]] inline bool holdsRuns(std::string_view statement, const std::vector<std::string>& runs) {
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

[[gnu::always_inline]] inline bool tryRule(std::string_view statement, const RuleSet& rules, std::uint32_t candidate,
             CaptureList& captures) {
  const Rule& rule = rules.rules[candidate];
  return holdsRuns(statement, rule.requiredRuns) && matchRule(statement, rule, captures);
}

// A list of candidates in file order, as the part not yet tried.
struct Candidates {
  const std::uint32_t* next;
  const std::uint32_t* end;
};

// What matching keeps from one statement to the next, so that it allocates
// nothing once these have grown. Matching never runs a body, so one
// statement is done with them before the next one takes them.
struct MatchLists {
  std::vector<Candidates> lists;
  std::vector<std::uint32_t> anyStart;  // the rules of anyStart the run tree lets through
};
MatchLists matchLists;

// The rules of anyStart the statement may match: those without a run, and
// those whose longest run a walk of the run tree from some position of the
// statement reaches.
const std::vector<std::uint32_t>& anyStartFor(std::string_view statement, const RuleSet& rules) {
  if (rules.runTree.empty())
    return rules.anyStart;
  std::vector<std::uint32_t>& found = matchLists.anyStart;
  found = rules.anyStartAlways;
  const std::vector<PrefixNode>& tree = rules.runTree;
  for (std::size_t from = 0; from < statement.size(); ++from) {
    std::uint32_t node = 0;
    for (std::size_t s = from; s < statement.size(); ++s) {
      node = childOf(tree[node], statement[s]);
      if (node == 0)
        break;
      found.insert(found.end(), tree[node].rules.begin(), tree[node].rules.end());
    }
  }
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

// The rule lists of the nodes with rules on the statement's path, each
// merged as it is: the way of a node whose path list ran out of room.
const Rule* tryEveryPathList(std::string_view statement, const RuleSet& rules,
                             const std::vector<std::uint32_t>& anyStart, CaptureList& captures) {
  std::vector<Candidates>& lists = matchLists.lists;
  lists.clear();
  auto add = [&](const std::vector<std::uint32_t>& list) {
    if (!list.empty())
      lists.push_back({list.data(), list.data() + list.size()});
  };
  add(anyStart);
  std::uint32_t node = 0;
  for (std::size_t s = firstNonBlank(statement); s < statement.size(); ++s) {
    node = childOf(rules.prefixes[node], statement[s]);
    if (node == 0)
      break;
    add(rules.prefixes[node].rules);
  }
  // No rule is in two lists: take the first rule of the file each time.
  while (!lists.empty()) {
    std::size_t first = 0;
    for (std::size_t i = 1; i < lists.size(); ++i)
      if (*lists[i].next < *lists[first].next)
        first = i;
    const std::uint32_t candidate = *lists[first].next;
    if (++lists[first].next == lists[first].end) {
      lists[first] = lists.back();
      lists.pop_back();
    }
    if (tryRule(statement, rules, candidate, captures))
      return &rules.rules[candidate];
  }
  return nullptr;
}

}  // namespace

// Only rules that can match are tried, in file order, so the rule chosen is
// the first of the file that matches. The rules without a literal start are
// merged with the list of the deepest node with rules the statement reaches.
const Rule& matchStatement(std::string_view statement, const RuleSet& rules,
                           CaptureList& captures) {
  const PrefixNode* deepest = nullptr;
  bool rulesAbove = false;  // a node with rules lies above the deepest one
  std::uint32_t node = 0;
  for (std::size_t s = firstNonBlank(statement); s < statement.size(); ++s) {
    node = childOf(rules.prefixes[node], statement[s]);
    if (node == 0)
      break;
    if (!rules.prefixes[node].rules.empty()) {
      rulesAbove = deepest != nullptr;
      deepest = &rules.prefixes[node];
    }
  }
  const std::vector<std::uint32_t>& anyStart = anyStartFor(statement, rules);
  const std::uint32_t* a = anyStart.data();
  const std::uint32_t* const aEnd = a + anyStart.size();
  const std::uint32_t* b = nullptr;
  const std::uint32_t* bEnd = nullptr;
  if (deepest != nullptr) {
    const std::vector<std::uint32_t>& own = deepest->path.empty() ? deepest->rules : deepest->path;
    // A node with rules above it and no path list has run out of room.
    if (rulesAbove && deepest->path.empty()) {
      if (const Rule* rule = tryEveryPathList(statement, rules, anyStart, captures))
        return *rule;
      captures.clear();
      reportError(CompileError::noRuleMatches);
    }
    b = own.data();
    bEnd = b + own.size();
  }
  while (a != aEnd || b != bEnd) {
    const std::uint32_t candidate = b == bEnd || (a != aEnd && *a < *b) ? *a++ : *b++;
    if (tryRule(statement, rules, candidate, captures))
      return rules.rules[candidate];
  }
  captures.clear();
  reportError(CompileError::noRuleMatches);
}
