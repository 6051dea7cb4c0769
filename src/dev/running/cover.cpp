// SPDX-License-Identifier: MIT
#include "dev/running/cover.h"

#include "dev/analysis/command_output.h"
#include "dev/analysis/json.h"
#include "dev/analysis/match_explanation.h"

#include <cstdio>

namespace {

// One file, whatever name reached it: through a link, from another folder.
bool sameDefinition(const DefinitionCount& one, const DefinitionCount& other) {
  // An inode of 0 means the file is not known, so two unknown files, both {0, 0}, must not pass
  // for one; then only the name decides.
  return one.name == other.name ||
         (one.inode != 0 && one.device == other.device && one.inode == other.inode);
}

// Compares line and pattern position by position. A definition whose rules changed between two
// compiles therefore gets an entry of its own, and addCoverage may pair the counts by index.
bool sameRules(const DefinitionCount& one, const DefinitionCount& other) {
  if (one.rules.size() != other.rules.size())
    return false;
  for (std::size_t i = 0; i < one.rules.size(); ++i)
    if (one.rules[i].line != other.rules[i].line || one.rules[i].pattern != other.rules[i].pattern)
      return false;
  return true;
}

void printReport(const std::string& text) {
  std::string line = text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

void addCoverage(CoverageCounts& counts, const CoverageCounts& more) {
  for (const DefinitionCount& definition : more.definitions) {
    // Searches the totals, which already hold what earlier rounds appended, so a file listed twice
    // in `more` under two names is summed too.
    DefinitionCount* known = nullptr;
    for (DefinitionCount& existing : counts.definitions)
      if (sameDefinition(existing, definition) && sameRules(existing, definition))
        known = &existing;
    if (known == nullptr) {
      // This may move the elements `known` points at, so the pointer is set afresh for each
      // definition.
      counts.definitions.push_back(definition);
      continue;
    }
    // sameRules has shown both lists equally long, so `i` fits both: 3 statements here and 2 there
    // become 5.
    for (std::size_t i = 0; i < definition.rules.size(); ++i)
      known->rules[i].statements += definition.rules[i].statements;
  }
}

std::string coverageReport(const CoverageCounts& counts, bool json) {
  std::string report;
  for (const DefinitionCount& definition : counts.definitions) {
    for (const RuleCount& rule : definition.rules) {
      if (json) {
        JsonObject object;
        addJsonString(object, "definition", definition.name);
        addJsonNumber(object, "rule_line", rule.line);
        addJsonString(object, "pattern", rule.pattern);
        addJsonNumber(object, "statements", static_cast<std::int64_t>(rule.statements));
        report += finishJson(object) + "\n";
        continue;
      }
      const std::string site = definition.name + ":" + std::to_string(rule.line) + ": ";
      if (rule.statements == 0)
        report += site + "note: rule " + quotedVisibly(rule.pattern) +
                  " took no statement of these sources [-Wunused-rule]\n";
      else
        report += site + std::to_string(rule.statements) + " " + quotedVisibly(rule.pattern) +
                  "\n";
    }
  }
  return report;
}

int runCover(const CoverRequest& request) {
  CoverageCounts counts;
  int exitCode = 0;
  for (const std::string& source : request.sources) {
    const CountedCompile compile = countCoverage(source, "", counts);
    if (!compile.report.empty())
      printReport(compile.report);
    // Any failing code becomes 1, which keeps 2 for failed output, and the remaining sources are
    // still compiled.
    if (compile.exitCode != 0)
      exitCode = 1;
  }
  // The report is written even after a failed compile, and a failure here outranks that 1.
  if (!writeStandardOutput(coverageReport(counts, request.json)))
    return 2;
  return exitCode;
}
