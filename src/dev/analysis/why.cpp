// SPDX-License-Identifier: MIT
#include "dev/dev.h"

#include "driver/driver.h"
#include "engine/engine.h"
#include "platform/platform.h"

#include <charconv>

extern const char whyUsage[] =
    "Usage: zarvo-dev why [OPTION]... SOURCE:LINE\n"
    "Compiles SOURCE as 'zarvo SOURCE' would, up to the end of LINE, and shows\n"
    "for each statement of that line, generated ones included, every rule the\n"
    "matcher tries, in file order, up to the one that takes it: the column\n"
    "where each rule's match stopped and what it needed there. The three\n"
    "rules that got furthest are shown with a caret. No file is written.\n"
    "Exit code: 0, zarvo's when the compile fails up to that line, 2 bad usage\n"
    "or no such line.\n"
    "\n"
    "Options:\n"
    "  --rule DEFINITION:LINE  only the rule whose pattern is at that line:\n"
    "              whether it takes each statement, and where and why not\n"
    "  --json      print the same as JSON Lines (docs/zarvo-dev.md lists the keys)\n"
    "  --help      show this help and exit\n"
    "  --version   show the version and exit\n";

namespace {

// A place named on the command line: FILE:LINE.
struct FileLine {
  std::string file;        // as given
  std::uint64_t line = 0;  // from 1
};

// One statement running while the asked line compiles.
struct AskedStatement {
  std::string text;                // the statement exactly as it was matched
  std::string source;              // the file of the source line it comes from
  std::uint64_t line = 0;          // that line's number
  std::uint32_t depth = 0;         // 0 for a source line's statements, +1 per generation
  const RuleSet* rules = nullptr;  // the rules it is matched against
  const Rule* rule = nullptr;      // the rule that took it, once matched
  const Rule* bodyRule = nullptr;  // the rule of the body line running from its text
  std::size_t bodyLine = 0;        // that line's index in the body
  bool bodyLineShown = false;      // whether that line was named above a generated statement
  bool sawSourceLine = false;      // an include in its body has started reading lines
  bool asked = false;              // it belongs to the asked line
};

// What was asked and what the run has seen.
struct Why {
  bool json = false;                 // JSON Lines instead of text
  FileLine asked;                    // SOURCE:LINE
  bool oneRule = false;              // --rule was given
  FileLine onlyRule;                 // its DEFINITION:LINE
  std::string out;                   // what is still to be written to standard output
  std::vector<AskedStatement> running;  // the statements running inside one another
  std::vector<std::pair<std::string, std::uint64_t>> sources;  // files being read, with the current line
  bool reached = false;              // the asked line has started
  std::string missingName;           // the name error 7 is about
  bool nameMissing = false;          // whether missingName is set
};

Why why;

void flushWhy() {
  if (!why.out.empty())
    writeStandardOutput(why.out);
  why.out.clear();
}

void emit(std::string_view line) {
  why.out.append(line);
  why.out += '\n';
  if (why.out.size() > 1 << 16)
    flushWhy();
}

std::string indent(std::size_t levels) { return std::string(2 * levels, ' '); }

std::size_t headerIndent(const AskedStatement& statement) {
  return statement.depth + (statement.depth > 0 ? 1 : 0);
}

std::string ruleSite(const RuleSet& rules, const Rule& rule) {
  return rules.name + ":" + std::to_string(rule.line);
}

std::string place(const AskedStatement& statement) {
  return statement.source + ":" + std::to_string(statement.line);
}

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

// ---- showing rules ----

void showCaptures(const std::string& margin, const CaptureList& captures) {
  for (std::size_t i = 1; i < captures.size(); ++i)
    emit(margin + "  %" + std::to_string(i) + " " + quotedVisibly(captures[i].value.view()));
}

std::string capturesJson(const CaptureList& captures) {
  std::vector<std::string> values;
  for (std::size_t i = 1; i < captures.size(); ++i)
    values.push_back(jsonString(captures[i].value.view()));
  return jsonArray(values);
}

// How one rule fared with the statement, and where zarvo's choice stands.
struct RuleVerdict {
  const Rule* rule = nullptr;        // the rule shown
  MatchExplanation explanation;      // why it takes the statement or not
  const Rule* chosen = nullptr;      // the rule that takes the statement; null for none
  bool caret = false;                // shown with the statement and a caret
};

void showVerdictAsJson(const AskedStatement& statement, const RuleVerdict& verdict,
                       const CaptureList* captures) {
  const MatchExplanation& explanation = verdict.explanation;
  JsonObject event;
  addJsonString(event, "event", "rule");
  addJsonString(event, "definition", statement.rules->name);
  addJsonNumber(event, "rule_line", verdict.rule->line);
  addJsonString(event, "pattern", verdict.rule->pattern);
  addJsonValue(event, "takes", explanation.takes ? "true" : "false");
  const bool chosen = verdict.rule == verdict.chosen;
  addJsonValue(event, "chosen", chosen ? "true" : "false");
  if (chosen && captures != nullptr)
    addJsonValue(event, "captures", capturesJson(*captures));
  if (!explanation.takes) {
    addJsonNumber(event, "stopped_at", static_cast<std::int64_t>(explanation.stoppedAt));
    addJsonString(event, "need", matchNeedName(explanation.need));
    addJsonValue(event, "needed",
                 explanation.needed.empty() ? "null" : jsonString(explanation.needed));
    addJsonNumber(event, "capture", explanation.capture);
    addJsonValue(event, "found",
                 explanation.found.empty() ? "null" : jsonString(explanation.found));
    addJsonString(event, "reason", explanation.reason);
  }
  if (why.oneRule && !chosen) {
    if (verdict.chosen != nullptr)
      addJsonNumber(event, "taken_by", verdict.chosen->line);
    else
      addJsonValue(event, "taken_by", "null");
  }
  emit(finishJson(event));
}

void showVerdict(const AskedStatement& statement, const RuleVerdict& verdict,
                 const CaptureList* captures) {
  if (why.json) {
    showVerdictAsJson(statement, verdict, captures);
    return;
  }
  const std::string margin = indent(headerIndent(statement) + 1);
  const MatchExplanation& explanation = verdict.explanation;
  std::string line = margin + "rule " + ruleSite(*statement.rules, *verdict.rule) + " " +
                     quotedVisibly(verdict.rule->pattern) + " ";
  if (explanation.takes && verdict.rule == verdict.chosen) {
    emit(line + "takes it");
    if (captures != nullptr)
      showCaptures(margin, *captures);
    return;
  }
  if (explanation.takes) {
    emit(line + "would take it, but rule " + ruleSite(*statement.rules, *verdict.chosen) + " " +
         quotedVisibly(verdict.chosen->pattern) + " takes it first");
    return;
  }
  emit(line + "stopped at column " + std::to_string(explanation.stoppedAt + 1) + ": " +
       explanation.reason);
  if (verdict.caret) {
    emit(margin + "    " + visibleText(statement.text));
    emit(margin + "    " + caretLine(statement.text, explanation.stoppedAt));
  }
  if (why.oneRule && verdict.chosen != nullptr)
    emit(margin + "  taken by rule " + ruleSite(*statement.rules, *verdict.chosen) + " " +
         quotedVisibly(verdict.chosen->pattern));
}

// Every rule before the one that takes the statement (all of them when none
// does), then that rule; or, with --rule, only that rule.
void showRulesTried(const AskedStatement& statement, const Rule* chosen,
                    const CaptureList* captures) {
  const std::vector<Rule>& rules = statement.rules->rules;
  if (why.oneRule) {
    RuleVerdict verdict;
    verdict.rule = &onlyRule(*statement.rules);
    verdict.explanation = explainMatch(statement.text, *verdict.rule);
    verdict.chosen = chosen;
    verdict.caret = true;
    showVerdict(statement, verdict, captures);
    return;
  }
  const std::size_t tried =
      chosen != nullptr ? static_cast<std::size_t>(chosen - rules.data()) : rules.size();
  std::vector<MatchExplanation> explanations;
  for (std::size_t i = 0; i < tried; ++i)
    explanations.push_back(explainMatch(statement.text, rules[i]));
  std::vector<bool> caret(tried, false);
  for (std::size_t i : closestOf(explanations, 3))
    caret[i] = true;
  for (std::size_t i = 0; i < tried; ++i)
    showVerdict(statement, {&rules[i], explanations[i], chosen, caret[i]}, nullptr);
  if (chosen != nullptr)
    showVerdict(statement, {chosen, explainMatch(statement.text, *chosen), chosen, false},
                captures);
}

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

std::vector<std::string> chainAsJson() {
  std::vector<std::string> chain;
  for (std::size_t i = why.running.size(); i-- > 1;)
    chain.push_back(jsonString(why.running[i - 1].text));
  return chain;
}

void showChain() {
  if (why.running.empty())
    return;
  emit("  in statement " + quotedVisibly(why.running.back().text));
  for (std::size_t i = why.running.size() - 1; i-- > 0;) {
    const AskedStatement& outer = why.running[i];
    std::string by = "  generated by " + quotedVisibly(outer.text);
    if (outer.rule != nullptr)
      by += " (rule " + ruleSite(*outer.rules, *outer.rule) + ")";
    emit(by);
  }
}

void showErrorAsJson(int number, const std::string* message) {
  const AskedStatement* failed = why.running.empty() ? nullptr : &why.running.back();
  JsonObject event;
  addJsonString(event, "event", "error");
  addJsonNumber(event, "number", number);
  addJsonString(event, "source", failed != nullptr ? failed->source : why.asked.file);
  addJsonNumber(event, "line", failed != nullptr ? static_cast<std::int64_t>(failed->line) : 0);
  addJsonString(event, "statement", failed != nullptr ? failed->text : "");
  addJsonValue(event, "message", message != nullptr ? jsonString(*message) : "null");
  addJsonValue(event, "chain", jsonArray(chainAsJson()));
  if (number == 7 && why.nameMissing)
    addJsonString(event, "name", why.missingName);
  emit(finishJson(event));
}

void onCompileError(int number, const std::string* message) {
  AskedStatement* failed = why.running.empty() ? nullptr : &why.running.back();
  // Error 5 comes from the matcher, before the statement has a rule.
  if (failed != nullptr && failed->asked && failed->rule == nullptr && number == 5)
    showRulesTried(*failed, nullptr, nullptr);
  if (why.json) {
    showErrorAsJson(number, message);
  } else {
    emit((failed != nullptr ? place(*failed) : why.asked.file) + ": error: " +
         (message != nullptr ? *message : "error " + std::to_string(number)));
    showChain();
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
    addJsonString(event, "statement", why.running.empty() ? "" : why.running.back().text);
    addJsonValue(event, "chain", jsonArray(chainAsJson()));
    emit(finishJson(event));
  } else {
    emit(runtimeErrorReport(operation, name, errorNumber));
    showChain();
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
