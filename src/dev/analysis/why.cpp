// SPDX-License-Identifier: MIT
#include "dev/analysis/why_parts.h"

#include "definitions/tool_interface.h"
#include "dev/analysis/command_output.h"
#include "dev/analysis/compile_watch.h"
#include "dev/analysis/json.h"
#include "dev/analysis/match_explanation.h"
#include "dev/analysis/trace.h"
#include "driver/driver.h"
#include "platform/platform.h"

namespace {

using namespace whyParts;

// The definition's name as the user may write it: "./peb.def" is "peb.def".
bool sameDefinition(std::string_view given, std::string_view loaded) {
  // A loop, so that "././peb.def" also matches. Only leading "./" pairs go: "a/./peb.def" and
  // "a/peb.def" stay different.
  while (given.starts_with("./"))
    given.remove_prefix(2);
  while (loaded.starts_with("./"))
    loaded.remove_prefix(2);
  return given == loaded;
}

// The kept output is flushed first, because leaving the process here skips the later flushes.
// Being noreturn lets onlyRule end in this call without returning a rule.
[[noreturn]] void stopWithUsage(const std::string& text) {
  flushWhy();
  printError(text);
  exitProcess(2);
}

// The rule --rule names, checked against the definition the line is matched with.

}  // namespace

namespace whyParts {

// The one definition behind the extern in why_parts.h; the compile walk and the report read the
// same settings and fill the same output buffer.
Why why;

// The definition's name is checked before the line, since a line number means nothing in another
// file. The result refers to a rule inside the given definition, so its address can be compared
// with the chosen rule's.
const Rule& onlyRule(const DefinitionView& rules) {
  if (!sameDefinition(why.onlyRule.file, rules.name()))
    stopWithUsage("the statements of " + why.asked.file + ":" + std::to_string(why.asked.line) +
                  " are matched with " + rules.name() + ", not " + why.onlyRule.file);
  const Rule* holding = nullptr;
  for (const Rule& rule : rules.rules()) {
    if (rule.line == why.onlyRule.line)
      return rule;
    // Keeps the last rule that starts above the asked line, for the hint in the error text.
    if (rule.line < why.onlyRule.line)
      holding = &rule;
  }
  std::string text = rules.name() + ":" + std::to_string(why.onlyRule.line) +
                     " is not the pattern line of a rule";
  if (holding != nullptr && why.onlyRule.line <= holding->line + holding->body.size() + 1)
    text += "; it belongs to the rule at line " + std::to_string(holding->line);
  stopWithUsage(text);
}

}  // namespace whyParts

namespace {

using namespace whyParts;

// ---- the view of the compile ----

void showGeneratingLine(RunningStatement& parent) {
  // Marking the parent keeps the body line from being repeated for the next statement it
  // generates. In JSON the line is not shown at all.
  if (parent.bodyLineShown || parent.bodyRule == nullptr || why.json)
    return;
  parent.bodyLineShown = true;
  emit(indent(parent.depth + 1) + bodyLineSite(parent) + ": " +
       quotedVisibly(parent.bodyRule->body[parent.bodyLine]));
}

void showStatement(const RunningStatement& statement) {
  if (why.json) {
    JsonObject event;
    addJsonString(event, "event", "statement");
    addJsonString(event, "source", statement.source);
    addJsonNumber(event, "line", static_cast<std::int64_t>(statement.line));
    addJsonNumber(event, "depth", statement.depth);
    addJsonString(event, "text", statement.text);
    emit(finishJson(event));
  } else {
    emit(indent(headerIndent(statement)) + place(statement) + ": " +
         quotedVisibly(statement.text));
  }
}

// A compile that ends before the asked line says so beside its report.
void tellIfNotReached() {
  if (!why.reached)
    printError("the compile ended before " + why.asked.file + ":" +
               std::to_string(why.asked.line));
}

void showError(const CompileWatch& watch, const WatchedError& error) {
  if (why.json) {
    JsonObject event = errorEventJson(watch, error);
    if (!error.runtime && error.number == 7 && watch.missingName())
      addJsonString(event, "name", *watch.missingName());
    emit(finishJson(event));
    return;
  }
  emit(error.runtime ? runtimeErrorReport(error.operation, error.name, error.number)
                     : compileErrorLine(error));
  for (const std::string& line : errorChainLines(watch, error))
    emit(line);
  if (!error.runtime && error.number == 7 && watch.missingName())
    emit("  name not found: " + quotedVisibly(*watch.missingName()));
}

// Narrows a whole compile to one source line. lineStarts switches why.reached on and later ends
// the process; the include and statement callbacks stay silent unless isAsked holds. Errors are
// reported wherever they occur.
class WhyView : public WatchView {
  void sourceStarts(const CompileWatch& watch, std::string_view name) override {
    const std::vector<RunningStatement>& running = watch.running();
    // The empty test must come before back(), which needs a running statement.
    if (watch.sources().size() < 2 || running.empty() || !isAsked(running.back()))
      return;
    if (why.json) {
      JsonObject event;
      addJsonString(event, "event", "include");
      addJsonString(event, "source", name);
      emit(finishJson(event));
    } else {
      emit(indent(running.back().depth + 1) + "include " + quotedVisibly(name));
    }
  }

  // The asked line is done when the main source reads its next line.
  void lineStarts(const CompileWatch& watch) override {
    // Lines of included sources are ignored, so an include on the asked line is followed to its
    // end.
    if (watch.sources().size() != 1)
      return;
    // Normal end for a line that has another after it: the rest of the source is not compiled, and
    // the output must be flushed before the process exits.
    if (why.reached) {
      flushWhy();
      exitProcess(0);
    }
    why.reached = watch.sources().back().second == why.asked.line;
  }

  void statementStarts(const CompileWatch&, RunningStatement& statement,
                       RunningStatement* parent) override {
    if (!isAsked(statement))
      return;
    if (parent != nullptr)
      showGeneratingLine(*parent);
    // Called for its checks alone: a --rule that does not fit this definition stops the run before
    // the statement is shown.
    if (why.oneRule)
      onlyRule(statement.rules);
    showStatement(statement);
  }

  void statementMatched(const CompileWatch&, RunningStatement& statement,
                        const CaptureList& captures) override {
    if (isAsked(statement))
      showRulesTried(statement, statement.rule, &captures);
  }

  void error(const CompileWatch& watch, const WatchedError& error) override {
    // Error 5 comes from the matcher, before the statement has a rule.
    const RunningStatement* failed = error.failed;
    // With no rule set, statementMatched has not reported this statement, so the tried rules are
    // listed here. The null chosen rule makes showRulesTried go through the whole definition.
    if (!error.runtime && failed != nullptr && isAsked(*failed) && failed->rule == nullptr &&
        error.number == 5)
      showRulesTried(*failed, nullptr, nullptr);
    showError(watch, error);
    // Flushed before the note, so that it comes after the report.
    flushWhy();
    tellIfNotReached();
  }
};

// The parameter is there for runOnLargeStack; the request is read from why.
void compileAsked(void*) {
  beginDiscardedRun();
  WhyView view;
  CompileWatch watch(view, why.asked.file);
  watch.compile(why.asked.file);
  flushWhy();
}

}  // namespace

int runWhy(const WhyRequest& request) {
  why.json = request.json;
  why.asked = request.asked;
  why.allRules = request.allRules;
  why.oneRule = request.onlyRule.has_value();
  // Without --rule this field keeps its default, so it may be read only when why.oneRule is set.
  if (request.onlyRule)
    why.onlyRule = *request.onlyRule;
  reportAllocationFailures();
  runOnLargeStack(compileAsked, nullptr, runStackSize);
  if (why.reached)
    return 0;
  printError(why.asked.file + " has no line " + std::to_string(why.asked.line));
  return 2;
}
