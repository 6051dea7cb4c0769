// SPDX-License-Identifier: MIT
#include "dev/analysis/why_parts.h"

#include "driver/driver.h"
#include "engine/engine.h"
#include "platform/platform.h"

#include <charconv>

extern const char whyUsage[] =
    "Usage: zarvo-dev why [OPTION]... SOURCE:LINE\n"
    "Compiles SOURCE as 'zarvo SOURCE' would, up to the end of LINE, and shows\n"
    "for each statement of that line, generated ones included, the rule that\n"
    "takes it and the three rules before it that got furthest, each with the\n"
    "column where its match stopped, what it needed there and a caret, then a\n"
    "count of the other rules tried. No file is written.\n"
    "Exit code: 0, zarvo's when the compile fails up to that line, 2 bad usage\n"
    "or no such line.\n"
    "\n"
    "Options:\n"
    "  --all       every rule the matcher tries, in file order\n"
    "  --rule DEFINITION:LINE  only the rule whose pattern is at that line:\n"
    "              whether it takes each statement, and where and why not\n"
    "  --json      print the same as JSON Lines (docs/zarvo-dev.md lists the keys)\n"
    "  --help      show this help and exit\n"
    "  --version   show the version and exit\n";


namespace {

using namespace whyParts;

// Reads FILE:LINE, the line a decimal number from 1 after the last ":".
std::optional<FileLine> readFileLine(std::string_view text) {
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos || colon == 0 || colon + 1 == text.size())
    return std::nullopt;
  FileLine place;
  place.file = std::string(text.substr(0, colon));
  const char* first = text.data() + colon + 1;
  const char* last = text.data() + text.size();
  const auto [end, failure] = std::from_chars(first, last, place.line);
  if (failure != std::errc() || end != last || place.line == 0)
    return std::nullopt;
  return place;
}

// The definition's name as the user may write it: "./peb.def" is "peb.def".
bool sameDefinition(std::string_view given, std::string_view loaded) {
  while (given.starts_with("./"))
    given.remove_prefix(2);
  while (loaded.starts_with("./"))
    loaded.remove_prefix(2);
  return given == loaded;
}

[[noreturn]] void stopWithUsage(const std::string& text) {
  flushWhy();
  printError(text);
  exitProcess(2);
}

// The rule --rule names, checked against the definition the line is matched with.

}  // namespace

namespace whyParts {

Why why;

const Rule& onlyRule(const RuleSet& rules) {
  if (!sameDefinition(why.onlyRule.file, rules.name))
    stopWithUsage("the statements of " + why.asked.file + ":" + std::to_string(why.asked.line) +
                  " are matched with " + rules.name + ", not " + why.onlyRule.file);
  const Rule* holding = nullptr;
  for (const Rule& rule : rules.rules) {
    if (rule.line == why.onlyRule.line)
      return rule;
    if (rule.line < why.onlyRule.line)
      holding = &rule;
  }
  std::string text = rules.name + ":" + std::to_string(why.onlyRule.line) +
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

class WhyView : public WatchView {
  void sourceStarts(const CompileWatch& watch, std::string_view name) override {
    const std::vector<RunningStatement>& running = watch.running();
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
    if (watch.sources().size() != 1)
      return;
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
    if (why.oneRule)
      onlyRule(*statement.rules);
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
    if (!error.runtime && failed != nullptr && isAsked(*failed) && failed->rule == nullptr &&
        error.number == 5)
      showRulesTried(*failed, nullptr, nullptr);
    showError(watch, error);
    flushWhy();
    tellIfNotReached();
  }
};

void compileAsked(void*) {
  beginDiscardedRun();
  WhyView view;
  CompileWatch watch(view, why.asked.file);
  compileSource(why.asked.file);
  flushWhy();
}

}  // namespace

int runWhy(const std::vector<std::string>& arguments) {
  std::vector<std::string> operands;
  bool optionsEnd = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (!optionsEnd && argument == "--") {
      optionsEnd = true;
      continue;
    }
    if (!optionsEnd && argument == "--json") {
      why.json = true;
      continue;
    }
    if (!optionsEnd && argument == "--all") {
      why.allRules = true;
      continue;
    }
    if (!optionsEnd && (argument == "--rule" || argument.starts_with("--rule="))) {
      std::string value;
      if (argument != "--rule")
        value = argument.substr(7);
      else if (i + 1 < arguments.size())
        value = arguments[++i];
      else
        return usageError("why", "--rule needs DEFINITION:LINE");
      std::optional<FileLine> rule = readFileLine(value);
      if (!rule)
        return usageError("why", "--rule needs DEFINITION:LINE, not '" + value + "'");
      why.oneRule = true;
      why.onlyRule = *rule;
      continue;
    }
    if (!optionsEnd && argument.size() > 1 && argument[0] == '-')
      return usageError("why", "unknown option '" + argument + "'");
    operands.push_back(argument);
  }
  if (why.allRules && why.oneRule)
    return usageError("why", "--all and --rule do not go together");
  if (operands.size() != 1)
    return usageError("why", "give one SOURCE:LINE");
  std::optional<FileLine> asked = readFileLine(operands[0]);
  if (!asked)
    return usageError("why", "give SOURCE:LINE, not '" + operands[0] + "'");
  why.asked = *asked;
  reportAllocationFailures();
  runOnLargeStack(compileAsked, nullptr, runStackSize);
  if (why.reached)
    return 0;
  printError(why.asked.file + " has no line " + std::to_string(why.asked.line));
  return 2;
}
