// SPDX-License-Identifier: MIT
#include "engine/engine.h"
#include "diagnostics/diagnostics.h"

#include <cerrno>

namespace {

// An include chain longer than this is taken for a file that includes itself.
constexpr std::uint16_t maxCompileDepth = 200;

// ";NAME  NUMBER LINE": the source line as a comment in the code stream.
void writeSourceComment(std::string_view line) {
  std::string comment = ";" + state.sourceName + "  " + std::to_string(state.lineNumber) + " ";
  comment.append(line);
  writeLine(state.codeFile, cutToLine(comment));
}

}  // namespace

void compileSource(std::string_view givenName) {
  // A file name is held as a line text like any other; one cut to fit is
  // refused where it would be opened.
  const std::string name = cutToLine(givenName);
  if (state.compileDepth >= maxCompileDepth)
    reportRuntimeError("include", name, ELOOP);
  ++state.compileDepth;
  std::uint64_t lineCounter = 0;
  const RuleSet* rules = selectDefinition(name);
  TextFile source;
  refuseLongName("open", givenName);
  openTextFile(source, name);
  if (state.observer != nullptr && state.observer->sourceStarts != nullptr)
    state.observer->sourceStarts(name);
  std::string_view line;
  std::vector<std::string_view> block;
  CaptureList captures;
  std::uint32_t named = 0;  // the count of sourceStarts when this file last set sourceName
  bool anyLine = false;
  while (readLineView(source, line)) {
    state.registerA = "ax";
    // An include in between leaves its own name.
    if (named != state.sourceStarts || !anyLine) {
      if (state.sourceName != name)
        state.sourceName = name;
      named = ++state.sourceStarts;
    }
    anyLine = true;
    state.fullLineNumber = ++lineCounter;
    state.lineNumber = static_cast<std::uint16_t>(lineCounter);
    state.bodiesLeft += state.bodiesPerLine;
    state.sourceLine = line;
    if (state.observer != nullptr && state.observer->lineStarts != nullptr)
      state.observer->lineStarts();
    // Compiling the cut line would compile another program without a word.
    if (source.lineCut)
      reportError(CompileError::sourceLineTooLong);
    if (state.verboseMode == 2)
      writeSourceComment(line);
    splitStatementsInto(block, line);
    state.currentRules = rules;
    runStatements(block, captures);
  }
  // The buffer goes with the file; what reports show of the line stays.
  if (anyLine) {
    state.lastLine.assign(state.sourceLine);
    state.sourceLine = state.lastLine;
  }
  closeTextFile(source);
  if (state.observer != nullptr && state.observer->sourceEnds != nullptr)
    state.observer->sourceEnds();
  --state.compileDepth;
}

std::vector<std::string> splitStatements(std::string_view line) {
  std::vector<std::string_view> block;
  splitStatementsInto(block, line);
  return {block.begin(), block.end()};
}

// The statements are views into the line, which the caller keeps unchanged
// while they run (an included file reads its lines elsewhere).
void splitStatementsInto(std::vector<std::string_view>& block, std::string_view line) {
  std::size_t separator = line.find(';');
  if (separator == std::string_view::npos) {
    block.resize(1);
    block[0] = line;
    return;
  }
  block.clear();
  // The text after the last ";" is not a statement.
  std::size_t start = 0;
  while (separator != std::string_view::npos) {
    block.push_back(line.substr(start, separator - start));
    start = separator + 1;
    separator = line.find(';', start);
  }
}

void runStatements(const std::vector<std::string_view>& block) {
  CaptureList captures;
  runStatements(block, captures);
}

void runStatements(const std::vector<std::string_view>& block, CaptureList& captures) {
  static const RuleSet noRules;
  const RuleSet* rules = state.currentRules != nullptr ? state.currentRules : &noRules;
  for (std::string_view statement : block)
    runStatement(statement, *rules, captures);
}

void runStatement(std::string_view statement, const RuleSet& rules, CaptureList& captures) {
  if (state.observer != nullptr && state.observer->statementStarts != nullptr)
    state.observer->statementStarts(statement, rules);
  const Rule& rule = matchStatement(statement, rules, captures);
  if (state.observer != nullptr && state.observer->statementMatched != nullptr)
    state.observer->statementMatched(rule, captures);
  runRuleBody(rule, captures);
  if (state.observer != nullptr && state.observer->statementEnds != nullptr)
    state.observer->statementEnds();
}
