#include "driver.h"

#include "../definitions/definitions.h"
#include "../engine/engine.h"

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
  // A file name is a line text like any other.
  const std::string name = cutToLine(givenName);
  if (state.compileDepth >= maxCompileDepth)
    reportRuntimeError("include", name, ELOOP);
  ++state.compileDepth;
  std::uint16_t lineCounter = 0;
  const RuleSet* rules = selectDefinition(name);
  TextFile source;
  openTextFile(source, name);
  std::string line;
  std::vector<std::string> block;
  CaptureList captures;
  while (readLine(source, line)) {
    state.registerA = "ax";
    state.sourceName = name;
    state.lineNumber = ++lineCounter;
    state.sourceLine = line;
    if (state.verboseMode == 2)
      writeSourceComment(line);
    splitStatementsInto(block, line);
    state.currentRules = rules;
    runStatements(block, captures);
  }
  closeTextFile(source);
  --state.compileDepth;
}

std::vector<std::string> splitStatements(std::string_view line) {
  std::vector<std::string> block;
  splitStatementsInto(block, line);
  return block;
}

// The block's strings keep their storage from line to line.
void splitStatementsInto(std::vector<std::string>& block, std::string_view line) {
  std::size_t count = 0;
  auto append = [&](std::string_view statement) {
    if (count == block.size())
      block.emplace_back();
    block[count++].assign(statement);
  };
  std::size_t separator = line.find(';');
  if (separator == std::string_view::npos) {
    append(line);
  } else {
    // The text after the last ";" is not a statement.
    std::size_t start = 0;
    while (separator != std::string_view::npos) {
      append(line.substr(start, separator - start));
      start = separator + 1;
      separator = line.find(';', start);
    }
  }
  block.resize(count);
}

void runStatements(const std::vector<std::string>& block) {
  CaptureList captures;
  runStatements(block, captures);
}

void runStatements(const std::vector<std::string>& block, CaptureList& captures) {
  static const RuleSet noRules;
  const RuleSet* rules = state.currentRules != nullptr ? state.currentRules : &noRules;
  for (const std::string& statement : block) {
    const Rule& rule = matchStatement(statement, *rules, captures);
    runRuleBody(*rules, rule, captures);
  }
}
