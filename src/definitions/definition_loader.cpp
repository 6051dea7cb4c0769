#include "definitions.h"

#include "../diagnostics/diagnostics.h"
#include "../engine/engine.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr std::string_view sectionEnd = "/.";

bool startsComment(std::string_view line) {
  std::size_t first = line.find_first_not_of(' ');
  return first != std::string_view::npos && line[first] == '#';
}

bool isBlankLine(std::string_view line) {
  return line.find_first_not_of(' ') == std::string_view::npos;
}

void traceDefinitionLine(std::string_view line) {
  if (state.verboseMode != 1)
    return;
  std::string trace = "Defing ";
  trace.append(line);
  writeLine(standardOutput, cutToLine(trace));
}

// A definition file read line by line, counting its lines.
struct DefinitionReader {
  TextFile file;                 // the definition file
  std::uint32_t lineNumber = 0;  // of the line read last, from 1

  std::optional<std::string> next() {
    std::optional<std::string> line = readLine(file);
    if (line)
      ++lineNumber;
    return line;
  }
};

// Reads one rule's body up to its end line; returns false when the file ended
// first (which closes the rule and the rules section).
bool readRuleBody(DefinitionReader& reader, Rule& rule, std::string& endLine) {
  const char marker = rule.pattern[0];
  while (std::optional<std::string> line = reader.next()) {
    if (!line->empty() && (*line)[0] == marker) {
      endLine = std::move(*line);
      return true;
    }
    rule.body.push_back(std::move(*line));
  }
  return false;
}

}  // namespace

std::string sourceExtension(std::string_view name) {
  std::size_t folderEnd = name.find_last_of("\\/:");
  std::string_view fileName =
      folderEnd == std::string_view::npos ? name : name.substr(folderEnd + 1);
  std::size_t dot = fileName.rfind('.');
  if (dot == std::string_view::npos)
    return std::string();
  return std::string(fileName.substr(dot));
}

const RuleSet* selectDefinition(std::string_view name) {
  std::string extension = sourceExtension(name);
  if (extension.empty())
    reportError(CompileError::noSlotOrExtension);
  for (state.workIndex = 0; state.workIndex < definitionSlotCount; ++state.workIndex) {
    DefinitionSlot& slot = state.definitionTable[state.workIndex];
    if (slot.extension.empty())
      break;
    if (slot.extension == extension)
      return slot.rules.get();
  }
  if (state.workIndex == definitionSlotCount)
    reportError(CompileError::noSlotOrExtension);
  const std::size_t slotIndex = state.workIndex;
  std::unique_ptr<RuleSet> rules = loadDefinition(extension.substr(1) + ".def");
  if (slotIndex == 0)
    state.headerList = std::move(state.pendingHeader);
  state.pendingHeader.clear();
  DefinitionSlot& slot = state.definitionTable[slotIndex];
  slot.extension = std::move(extension);
  slot.rules = std::move(rules);
  return slot.rules.get();
}

// A file that ends early closes whatever section or rule is open: the rules
// read so far are the definition.
std::unique_ptr<RuleSet> loadDefinition(std::string_view name) {
  DefinitionReader reader;
  openTextFile(reader.file, name);
  auto rules = std::make_unique<RuleSet>();
  rules->name = std::string(name);
  state.pendingHeader.clear();
  bool inRules = false;
  while (std::optional<std::string> line = reader.next()) {
    if (*line == sectionEnd) {
      inRules = true;
      break;
    }
    state.pendingHeader.push_back(std::move(*line));
  }
  while (inRules) {
    std::optional<std::string> line = reader.next();
    if (!line)
      break;
    traceDefinitionLine(*line);
    if (startsComment(*line) || isBlankLine(*line))
      continue;
    if (*line == sectionEnd)
      break;
    Rule& rule = rules->rules.emplace_back();
    rule.pattern = std::move(*line);
    rule.line = reader.lineNumber;
    std::string endLine;
    if (!readRuleBody(reader, rule, endLine) || endLine == sectionEnd)
      break;
  }
  closeTextFile(reader.file);
  indexRules(*rules);
  return rules;
}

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

void indexRules(RuleSet& rules) {
  rules.prefixes.assign(1, PrefixNode{});
  rules.anyStart.clear();
  rules.requiredRuns.clear();
  rules.preparedBodies.clear();
  rules.preparedPatterns.clear();
  rules.typeLookups.clear();
  for (std::uint32_t i = 0; i < rules.rules.size(); ++i) {
    const std::string& pattern = rules.rules[i].pattern;
    std::vector<std::string>& runs = rules.requiredRuns.emplace_back(requiredRuns(pattern));
    rules.preparedPatterns.push_back(preparePattern(pattern));
    std::vector<PreparedLine>& prepared = rules.preparedBodies.emplace_back();
    std::vector<std::uint16_t>& lookups = rules.typeLookups.emplace_back();
    for (const std::string& line : rules.rules[i].body) {
      prepared.push_back(prepareBodyLine(line));
      if (prepared.back().kind == PreparedLine::Kind::typeOfVariable)
        lookups.push_back(prepared.back().capture);
    }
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
