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

// ---- the observer's calls ----

void onSourceStarts(std::string_view name) {
  if (!why.sources.empty() && !why.running.empty() && why.running.back().asked) {
    if (why.json) {
      JsonObject event;
      addJsonString(event, "event", "include");
      addJsonString(event, "source", name);
      emit(finishJson(event));
    } else {
      emit(indent(why.running.back().depth + 1) + "include " + quotedVisibly(name));
    }
  }
  why.sources.emplace_back(std::string(name), 0);
}

void onSourceEnds() {
  if (!why.sources.empty())
    why.sources.pop_back();
}

// The asked line is done when the main source reads its next line.
void onLineStarts() {
  if (!why.running.empty())
    why.running.back().sawSourceLine = true;
  if (why.sources.empty())
    return;
  const std::uint64_t line = ++why.sources.back().second;
  if (why.sources.size() != 1)
    return;
  if (why.reached) {
    flushWhy();
    exitProcess(0);
  }
  why.reached = line == why.asked.line;
}

void showGeneratingLine(AskedStatement& parent) {
  if (parent.bodyLineShown || parent.bodyRule == nullptr || why.json)
    return;
  parent.bodyLineShown = true;
  const std::uint64_t line = parent.bodyRule->line + 1 + parent.bodyLine;
  emit(indent(parent.depth + 1) + parent.rules->name + ":" + std::to_string(line) + ": " +
       quotedVisibly(parent.bodyRule->body[parent.bodyLine]));
}

void onStatementStarts(std::string_view text, const RuleSet& rules) {
  AskedStatement statement;
  statement.text = std::string(text);
  statement.rules = &rules;
  if (why.running.empty() || why.running.back().sawSourceLine) {
    if (!why.sources.empty()) {
      statement.source = why.sources.back().first;
      statement.line = why.sources.back().second;
    }
    statement.asked = why.reached && why.sources.size() == 1;
  } else {
    AskedStatement& parent = why.running.back();
    statement.source = parent.source;
    statement.line = parent.line;
    statement.depth = parent.depth + 1;
    statement.asked = parent.asked;
    if (statement.asked)
      showGeneratingLine(parent);
  }
  if (statement.asked && why.oneRule)
    onlyRule(rules);
  if (statement.asked && why.json) {
    JsonObject event;
    addJsonString(event, "event", "statement");
    addJsonString(event, "source", statement.source);
    addJsonNumber(event, "line", static_cast<std::int64_t>(statement.line));
    addJsonNumber(event, "depth", statement.depth);
    addJsonString(event, "text", statement.text);
    emit(finishJson(event));
  } else if (statement.asked) {
    emit(indent(headerIndent(statement)) + place(statement) + ": " +
         quotedVisibly(statement.text));
  }
  why.running.push_back(std::move(statement));
}

void onStatementMatched(const Rule& rule, const CaptureList& captures) {
  AskedStatement& statement = why.running.back();
  statement.rule = &rule;
  if (statement.asked)
    showRulesTried(statement, &rule, &captures);
}

void onStatementEnds() { why.running.pop_back(); }

void onBodyLineStarts(const Rule& rule, std::size_t index) {
  AskedStatement& statement = why.running.back();
  statement.bodyRule = &rule;
  statement.bodyLine = index;
  statement.bodyLineShown = false;
  statement.sawSourceLine = false;
}

void ignoreText(std::string_view) {}

void onNameMissing(std::string_view name) {
  why.missingName = std::string(name);
  why.nameMissing = true;
}

// A compile that ends before the asked line says so beside its report.
void tellIfNotReached() {
  if (!why.reached)
    printError("the compile ended before " + why.asked.file + ":" +
               std::to_string(why.asked.line));
}

// The statement that was running when the run ended; none when the line
// being read was itself at fault (before any statement of it ran), the
// statements running then being the includes that read it.
AskedStatement* failedStatement() {
  if (why.running.empty() || why.running.back().sawSourceLine)
    return nullptr;
  return &why.running.back();
}

// The file and line of the failure.
std::pair<std::string, std::uint64_t> errorPlace(const AskedStatement* failed) {
  if (failed != nullptr)
    return {failed->source, failed->line};
  if (!why.sources.empty() && why.sources.back().second > 0)
    return why.sources.back();
  return {why.asked.file, 0};
}

std::string placeText(const std::pair<std::string, std::uint64_t>& place) {
  return place.second > 0 ? place.first + ":" + std::to_string(place.second) : place.first;
}

std::vector<std::string> chainAsJson(const AskedStatement* failed) {
  std::vector<std::string> chain;
  for (std::size_t i = why.running.size() - (failed != nullptr ? 1 : 0); i-- > 0;)
    chain.push_back(jsonString(why.running[i].text));
  return chain;
}

void showChain(const AskedStatement* failed) {
  if (failed != nullptr)
    emit("  in statement " + quotedVisibly(failed->text));
  for (std::size_t i = why.running.size() - (failed != nullptr ? 1 : 0); i-- > 0;) {
    const AskedStatement& outer = why.running[i];
    std::string by =
        (failed != nullptr ? "  generated by " : "  read by ") + quotedVisibly(outer.text);
    if (outer.rule != nullptr)
      by += " (rule " + ruleSite(*outer.rules, *outer.rule) + ")";
    emit(by);
  }
}

void showErrorAsJson(int number, const std::string* message) {
  const AskedStatement* failed = failedStatement();
  const auto [source, line] = errorPlace(failed);
  JsonObject event;
  addJsonString(event, "event", "error");
  addJsonNumber(event, "number", number);
  addJsonString(event, "source", source);
  addJsonNumber(event, "line", static_cast<std::int64_t>(line));
  addJsonString(event, "statement", failed != nullptr ? failed->text : "");
  addJsonValue(event, "message", message != nullptr ? jsonString(*message) : "null");
  addJsonValue(event, "chain", jsonArray(chainAsJson(failed)));
  if (number == 7 && why.nameMissing)
    addJsonString(event, "name", why.missingName);
  emit(finishJson(event));
}

void onCompileError(int number, const std::string* message) {
  AskedStatement* failed = failedStatement();
  // Error 5 comes from the matcher, before the statement has a rule.
  if (failed != nullptr && failed->asked && failed->rule == nullptr && number == 5)
    showRulesTried(*failed, nullptr, nullptr);
  if (why.json) {
    showErrorAsJson(number, message);
  } else {
    emit(placeText(errorPlace(failed)) + ": error: " +
         (message != nullptr ? *message : "error " + std::to_string(number)));
    showChain(failed);
    if (number == 7 && why.nameMissing)
      emit("  name not found: " + quotedVisibly(why.missingName));
  }
  flushWhy();
  tellIfNotReached();
}

void onRuntimeError(std::string_view operation, std::string_view name, int errorNumber) {
  if (why.json) {
    JsonObject event;
    addJsonString(event, "event", "error");
    addJsonNumber(event, "runtime", errorNumber);
    addJsonString(event, "operation", operation);
    addJsonString(event, "name", name);
    const AskedStatement* failed = failedStatement();
    addJsonString(event, "statement", failed != nullptr ? failed->text : "");
    addJsonValue(event, "chain", jsonArray(chainAsJson(failed)));
    emit(finishJson(event));
  } else {
    emit(runtimeErrorReport(operation, name, errorNumber));
    showChain(failedStatement());
  }
  flushWhy();
  tellIfNotReached();
}

constexpr RunObserver whyObserver = {
    onSourceStarts,  onSourceEnds,     onLineStarts, onStatementStarts, onStatementMatched,
    onStatementEnds, onBodyLineStarts, ignoreText,   onNameMissing,     onCompileError,
};

void compileAsked(void*) {
  beginDiscardedRun();
  state.observer = &whyObserver;
  runtimeErrorObserver = onRuntimeError;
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
