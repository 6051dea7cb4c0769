// SPDX-License-Identifier: MIT
#include "dev/lsp/features/definition_check.h"

#include "definitions/tool_interface.h"
#include "dev/analysis/command_output.h"
#include "dev/analysis/compile_watch.h"
#include "dev/analysis/json.h"
#include "dev/analysis/lint.h"
#include "dev/lsp/protocol/text_positions.h"
#include "dev/running/isolated_run.h"
#include "platform/platform.h"

#include <algorithm>
#include <csignal>

namespace {

// Lint's findings as JSON Lines, then the rules as the loader read them.
int checkWork(const std::string& name) {
  // A run-time error raised during the work becomes a "problem" line of the output. The scope
  // lives until the return, so it covers both the lint and the outline, which takes the definition
  // by name again.
  CoreHooks hooks;
  hooks.runtimeError = [](std::string_view operation, std::string_view file, int number) {
    JsonObject event;
    addJsonString(event, "problem", runtimeErrorReport(operation, file, number));
    writeStandardOutput(finishJson(event) + "\n");
  };
  const HookScope problems(hooks);
  const int code = runLint({.files = {name}, .json = true});
  const DefinitionOutline read = outlineDefinition(name);
  JsonObject header;
  addJsonNumber(header, "header_end", read.headerEnd);
  std::string outline = finishJson(header) + "\n";
  for (const Rule& rule : read.rules) {
    JsonObject entry;
    addJsonNumber(entry, "rule", rule.line);
    addJsonString(entry, "pattern", rule.pattern);
    // Just the number of body lines crosses to the parent, not their text.
    addJsonNumber(entry, "body", static_cast<std::int64_t>(rule.body.size()));
    outline += finishJson(entry) + "\n";
  }
  writeStandardOutput(outline);
  // The parent does not look at this code: checkDefinition goes by the output, the time-out and
  // the signal.
  return code;
}

}  // namespace

DefinitionReport checkDefinition(const std::string& path, const RunLimits& limits,
                                 const OverlayLookup& lookup) {
  DefinitionReport report;
  const IsolatedResult run = runIsolated(folderOf(path), checkWork, baseName(path), limits, lookup);
  DefinitionLines lines = readDefinitionLines(run.output);
  report.findings = std::move(lines.findings);
  report.rules = std::move(lines.rules);
  report.headerEnd = lines.headerEnd;
  report.problem = std::move(lines.problem);
  // A problem told by the child itself wins over the way the run stopped. The time-out is tested
  // before the signal, so a run with both is told as a time-out. The seconds are cut to whole
  // ones: 2500 ms gives "2 s".
  if (report.problem.empty() && (run.timedOut || run.signal != 0))
    report.problem = run.timedOut ? "lint stopped after " +
                                        std::to_string(limits.milliseconds / 1000) + " s"
                                  : "lint ended with signal " + std::to_string(run.signal);
  // A rule has its end line unless the file ends inside it.
  for (std::size_t i = 0; i < report.rules.size(); ++i) {
    OutlineRule& rule = report.rules[i];
    const std::uint32_t endLine = rule.line + rule.bodyLines + 1;
    rule.ended = i + 1 < report.rules.size() ? endLine < report.rules[i + 1].line : true;
  }
  return report;
}

const OutlineRule* ruleAtLine(const DefinitionReport& report, std::uint32_t line) {
  // The search needs the rules in ascending order of line. It finds the first rule that starts
  // after the line, so the one before it is the only candidate.
  const auto after =
      std::upper_bound(report.rules.begin(), report.rules.end(), line,
                       [](std::uint32_t at, const OutlineRule& rule) { return at < rule.line; });
  // The line is above the first rule, or there are no rules; stepping back from here would leave
  // the vector.
  if (after == report.rules.begin())
    return nullptr;
  const OutlineRule& rule = *(after - 1);
  // With a pattern at 10 and 3 body lines, 10 to 14 give the rule and 15 gives null. The pointer
  // is into the report and lasts only as long as its rules stay unchanged.
  return line <= rule.line + rule.bodyLines + 1 ? &rule : nullptr;
}
