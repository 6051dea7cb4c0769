// SPDX-License-Identifier: MIT
#include "definitions/definitions.h"

#include "diagnostics/diagnostics.h"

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

// A definition file read line by line, counting its lines: from the file
// itself, or from its lines read once before (a pipe cannot be read twice).
struct DefinitionReader {
  TextFile file;                                 // the definition file, unless `lines` is set
  const std::vector<std::string>* lines = nullptr;  // the file's lines, read already
  std::uint32_t lineNumber = 0;                  // of the line read last, from 1

  std::optional<std::string> next() {
    if (lines != nullptr) {
      if (lineNumber >= lines->size())
        return std::nullopt;
      return (*lines)[lineNumber++];
    }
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
  std::size_t slotIndex = 0;
  for (; slotIndex < definitionSlotCount; ++slotIndex) {
    DefinitionSlot& slot = state.definitionTable[slotIndex];
    if (slot.extension.empty())
      break;
    if (slot.extension == extension)
      return slot.rules.get();
  }
  if (slotIndex == definitionSlotCount)
    reportError(CompileError::noSlotOrExtension);
  std::unique_ptr<RuleSet> rules = loadDefinition(extension.substr(1) + ".def");
  // Only the first definition's header lines open the output.
  if (slotIndex == 0)
    state.headerList = std::move(rules->header);
  rules->header.clear();
  DefinitionSlot& slot = state.definitionTable[slotIndex];
  slot.extension = std::move(extension);
  slot.rules = std::move(rules);
  return slot.rules.get();
}

namespace {

// A file that ends early closes whatever section or rule is open: the rules
// read so far are the definition.
std::unique_ptr<RuleSet> readDefinition(DefinitionReader& reader, std::string_view name) {
  auto rules = std::make_unique<RuleSet>();
  rules->name = std::string(name);
  bool inRules = false;
  while (std::optional<std::string> line = reader.next()) {
    if (*line == sectionEnd) {
      inRules = true;
      break;
    }
    rules->header.push_back(std::move(*line));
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
    const bool closed = readRuleBody(reader, rule, endLine);
    prepareRule(rule);
    if (!closed || endLine == sectionEnd)
      break;
  }
  indexRules(*rules);
  return rules;
}

}  // namespace

std::unique_ptr<RuleSet> loadDefinition(std::string_view name) {
  DefinitionReader reader;
  openTextFile(reader.file, name);
  std::unique_ptr<RuleSet> rules = readDefinition(reader, name);
  closeTextFile(reader.file);
  return rules;
}

std::unique_ptr<RuleSet> loadDefinitionLines(std::string_view name,
                                             const std::vector<std::string>& lines) {
  DefinitionReader reader;
  reader.lines = &lines;
  return readDefinition(reader, name);
}
