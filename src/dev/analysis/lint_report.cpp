// SPDX-License-Identifier: MIT
#include "dev/analysis/lint.h"

#include "dev/analysis/command_output.h"
#include "dev/analysis/json.h"

#include <array>
#include <cerrno>
#include <cstring>

namespace {

// Indexed by the numeric value of LintClass, in both directions: lintClassName reads the entry at
// that value and lintClassNamed casts the index it finds back to a kind. A name added or moved
// here needs the same change in the enum, or findings are printed under another class.
constexpr std::array<std::string_view, lintClassCount> classNames = {
    "unknown-directive", "unknown-control", "no-class",      "percent-form",
    "capture-number",    "section-end",     "shadowed-rule", "marker-output",
    "condition-left-set", "eval-without-group", "generated-unmatched", "empty-statement",
    "rule-ended-early",  "long-line",       "helper-collision", "generated-cut",
};

std::string findingLine(std::string_view file, const LintFinding& finding, bool json) {
  const std::string_view kind = lintClassName(finding.kind);
  if (!json)
    return std::string(file) + ":" + std::to_string(finding.line) + ": warning: " + finding.text +
           " [-W" + std::string(kind) + "]\n";
  JsonObject object;
  addJsonString(object, "file", file);
  addJsonNumber(object, "line", finding.line);
  addJsonString(object, "class", kind);
  addJsonString(object, "text", finding.text);
  if (finding.kind == LintClass::shadowedRule) {
    addJsonString(object, "example", finding.example);
    addJsonNumber(object, "earlier_line", finding.earlierLine);
    addJsonString(object, "earlier_pattern", finding.earlierPattern);
  }
  const bool generates = finding.kind == LintClass::generatedUnmatched ||
                         finding.kind == LintClass::helperCollision ||
                         finding.kind == LintClass::generatedCut;
  // The kinds in `generates` write "example" even when it is empty; the other two write it only
  // when there is one.
  if (generates || ((finding.kind == LintClass::conditionLeftSet ||
                     finding.kind == LintClass::evalWithoutGroup) &&
                    !finding.example.empty()))
    addJsonString(object, "example", finding.example);
  if (generates)
    addJsonString(object, "generated", finding.generated);
  // A shadowed rule has already written these two keys above, so adding it to this condition would
  // repeat them in the object.
  if (finding.kind == LintClass::helperCollision || finding.kind == LintClass::generatedCut) {
    addJsonNumber(object, "earlier_line", finding.earlierLine);
    addJsonString(object, "earlier_pattern", finding.earlierPattern);
  }
  return finishJson(object) + "\n";
}

}  // namespace

std::string_view lintClassName(LintClass kind) {
  return classNames[static_cast<std::size_t>(kind)];
}

std::optional<LintClass> lintClassNamed(std::string_view name) {
  for (std::size_t i = 0; i < lintClassCount; ++i)
    if (classNames[i] == name)
      return static_cast<LintClass>(i);
  return std::nullopt;
}

// Returns 0 when nothing is reported, 1 when a finding is, and 2 when a file cannot be opened or
// the output cannot be written. An unreadable file doesn't end the run. Findings raise the code
// only from 0, so a 2 from one file outlasts the findings of the next.
int runLint(const LintRequest& request) {
  int exitCode = 0;
  for (const std::string& name : request.files) {
    const std::optional<std::vector<LintFinding>> findings = lintDefinition(name);
    if (!findings) {
      // Copied first, because building the message may allocate and change errno.
      const int failure = errno;
      printError("cannot open '" + name + "': " + std::strerror(failure));
      exitCode = 2;
      continue;
    }
    std::string output;
    for (const LintFinding& finding : *findings) {
      // A finding of a disabled class is not printed and leaves the exit code alone.
      if (!request.enabled[static_cast<std::size_t>(finding.kind)])
        continue;
      output += findingLine(name, finding, request.json);
      if (exitCode == 0)
        exitCode = 1;
    }
    if (!writeStandardOutput(output))
      return 2;
  }
  return exitCode;
}
