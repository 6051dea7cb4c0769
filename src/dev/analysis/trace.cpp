// SPDX-License-Identifier: MIT
#include "dev/analysis/analysis.h"

#include "driver/driver.h"
#include "engine/engine.h"
#include "platform/platform.h"

#include <algorithm>

namespace {

// One statement being traced: matched, running its body, or failed.
struct TracedStatement {
  std::string text;                  // the statement exactly as it was matched
  std::string source;                // the file of the source line it comes from
  std::uint64_t line = 0;            // that source line's number, not wrapped at 65536
  std::uint32_t depth = 0;           // 0 for a source line's statements, +1 per generation
  const RuleSet* rules = nullptr;    // the rules it is matched against
  const Rule* rule = nullptr;        // the rule that took it, once matched
  const Rule* bodyRule = nullptr;    // the rule of the body line running from its text
  std::size_t bodyLine = 0;          // that line's index in the body
  bool bodyLineShown = false;        // whether that line was named above a generated statement
  bool sawSourceLine = false;        // an include in its body has started reading lines
};

// Where the trace goes and what it has seen.
struct Trace {
  bool json = false;                      // JSON Lines instead of text
  std::string sourceArgument;             // the SOURCE given, for errors before its first line
  std::string out;                        // what is still to be written to standard output
  std::vector<TracedStatement> running;   // the statements running inside one another
  std::vector<std::pair<std::string, std::uint64_t>> sources;  // files being read, with the current line
  std::string missingName;                // the name error 7 is about
  bool nameMissing = false;               // whether missingName is set
};

Trace trace;

void flushTrace() {
  if (!trace.out.empty())
    writeStandardOutput(trace.out);
  trace.out.clear();
}

// Appends one line, without its line end, to the trace.
void emit(std::string_view line) {
  trace.out.append(line);
  trace.out += '\n';
  if (trace.out.size() > 1 << 16)
    flushTrace();
}

// Tabs and control bytes are written out, so that a tab never passes for
// blanks.
std::string quoted(std::string_view text) {
  std::string result = "'";
  result.append(visibleBytes(text));
  result += '\'';
  return result;
}

std::string indent(std::size_t levels) { return std::string(2 * levels, ' '); }

std::string ruleSite(const RuleSet& rules, const Rule& rule) {
  return rules.name + ":" + std::to_string(rule.line);
}

std::size_t ruleIndent() {
  return trace.running.empty() ? 0 : trace.running.back().depth + 1;
}

// ---- the observer's calls ----

void onSourceStarts(std::string_view name) {
  if (!trace.sources.empty()) {
    if (trace.json) {
      JsonObject event;
      addJsonString(event, "event", "include");
      addJsonString(event, "source", name);
      emit(finishJson(event));
    } else {
      emit(indent(ruleIndent()) + "include " + quoted(name));
    }
  }
  trace.sources.emplace_back(std::string(name), 0);
}

void onSourceEnds() {
  if (!trace.sources.empty())
    trace.sources.pop_back();
}

void onLineStarts() {
  if (!trace.sources.empty())
    trace.sources.back().second = state.fullLineNumber;
  if (!trace.running.empty())
    trace.running.back().sawSourceLine = true;
}

// A generated statement is shown under the body line that generated it.
void showGeneratingLine(TracedStatement& parent) {
  if (parent.bodyLineShown || parent.bodyRule == nullptr || trace.json)
    return;
  parent.bodyLineShown = true;
  const std::uint32_t line =
      parent.bodyRule->line + 1 + static_cast<std::uint32_t>(parent.bodyLine);
  emit(indent(parent.depth + 1) + parent.rules->name + ":" + std::to_string(line) + ": " +
       quoted(parent.bodyRule->body[parent.bodyLine]));
}

void onStatementStarts(std::string_view text, const RuleSet& rules) {
  TracedStatement statement;
  statement.text = std::string(text);
  statement.rules = &rules;
  if (trace.running.empty() || trace.running.back().sawSourceLine) {
    if (!trace.sources.empty()) {
      statement.source = trace.sources.back().first;
      statement.line = trace.sources.back().second;
    }
  } else {
    TracedStatement& parent = trace.running.back();
    statement.source = parent.source;
    statement.line = parent.line;
    statement.depth = parent.depth + 1;
    showGeneratingLine(parent);
  }
  if (!trace.json)
    emit(indent(statement.depth + (statement.depth > 0 ? 1 : 0)) + statement.source + ":" +
         std::to_string(statement.line) + ": " + quoted(statement.text));
  trace.running.push_back(std::move(statement));
}

std::size_t statementIndent(const TracedStatement& statement) {
  return statement.depth + (statement.depth > 0 ? 1 : 0) + 1;
}

void onStatementMatched(const Rule& rule, const CaptureList& captures) {
  TracedStatement& statement = trace.running.back();
  statement.rule = &rule;
  std::vector<std::string> values;
  for (std::size_t i = 1; i < captures.size(); ++i)
    values.emplace_back(captures[i].value.view());
  if (trace.json) {
    std::vector<std::string> jsonValues;
    for (const std::string& value : values)
      jsonValues.push_back(jsonString(value));
    JsonObject event;
    addJsonString(event, "event", "statement");
    addJsonString(event, "source", statement.source);
    addJsonNumber(event, "line", static_cast<std::int64_t>(statement.line));
    addJsonNumber(event, "depth", statement.depth);
    addJsonString(event, "text", statement.text);
    addJsonString(event, "definition", statement.rules->name);
    addJsonNumber(event, "rule_line", rule.line);
    addJsonString(event, "pattern", rule.pattern);
    addJsonValue(event, "captures", jsonArray(jsonValues));
    emit(finishJson(event));
    return;
  }
  const std::string margin = indent(statementIndent(statement));
  emit(margin + "rule " + ruleSite(*statement.rules, rule) + " " + quoted(rule.pattern));
  for (std::size_t i = 0; i < values.size(); ++i)
    emit(margin + "  %" + std::to_string(i + 1) + " " + quoted(values[i]));
}

void onStatementEnds() { trace.running.pop_back(); }

void onBodyLineStarts(const Rule& rule, std::size_t index) {
  TracedStatement& statement = trace.running.back();
  statement.bodyRule = &rule;
  statement.bodyLine = index;
  statement.bodyLineShown = false;
  statement.sawSourceLine = false;
}

void showWrite(std::string_view stream, std::string_view text) {
  if (trace.json) {
    JsonObject event;
    addJsonString(event, "event", "write");
    addJsonString(event, "stream", stream);
    addJsonString(event, "text", text);
    emit(finishJson(event));
    return;
  }
  const std::size_t levels = trace.running.empty() ? 0 : statementIndent(trace.running.back());
  emit(indent(levels) + std::string(stream) + " " + quoted(text));
}

void onLineDiscarded(std::string_view text) { showWrite("none", text); }

void onLineWritten(const TextFile& file, std::string_view line) {
  showWrite(&file == &state.dataFile ? "data" : "code", line);
}

void onNameMissing(std::string_view name) {
  trace.missingName = std::string(name);
  trace.nameMissing = true;
}

// The rules that got furthest into the statement before they failed, at most
// three, the earlier rule first among equals.
std::vector<std::pair<const Rule*, std::size_t>> closestRules(const TracedStatement& statement) {
  std::vector<std::pair<const Rule*, std::size_t>> reached;
  for (const Rule& rule : statement.rules->rules)
    reached.emplace_back(&rule, matchProgress(statement.text, rule));
  std::stable_sort(reached.begin(), reached.end(),
                   [](const auto& one, const auto& other) { return one.second > other.second; });
  if (reached.size() > 3)
    reached.resize(3);
  return reached;
}

// The caret under the statement as it is shown, where a byte written out
// takes more than one column.
std::string caretUnder(std::string_view text, std::size_t position) {
  return std::string(visibleBytes(text.substr(0, std::min(position, text.size()))).size(), ' ') +
         "^";
}

// The statement that was running when the run ended; none when the line
// being read was itself at fault (before any statement of it ran), the
// statements running then being the includes that read it.
const TracedStatement* failedStatement() {
  if (trace.running.empty() || trace.running.back().sawSourceLine)
    return nullptr;
  return &trace.running.back();
}

// The file and line of the failure.
std::pair<std::string, std::uint64_t> errorPlace(const TracedStatement* failed) {
  if (failed != nullptr)
    return {failed->source, failed->line};
  if (!trace.sources.empty() && trace.sources.back().second > 0)
    return trace.sources.back();
  return {trace.sourceArgument, 0};
}

std::string placeText(const std::pair<std::string, std::uint64_t>& place) {
  return place.second > 0 ? place.first + ":" + std::to_string(place.second) : place.first;
}

// The includes that read the faulty line, innermost first.
void showReadingChain() {
  for (std::size_t i = trace.running.size(); i-- > 0;) {
    const TracedStatement& outer = trace.running[i];
    std::string by = "  read by " + quoted(outer.text);
    if (outer.rule != nullptr)
      by += " (rule " + ruleSite(*outer.rules, *outer.rule) + ")";
    emit(by);
  }
}

// The texts of the statements that generated the running one, innermost first.
std::string jsonChain(const TracedStatement* failed) {
  std::vector<std::string> chain;
  for (std::size_t i = trace.running.size() - (failed != nullptr ? 1 : 0); i-- > 0;)
    chain.push_back(jsonString(trace.running[i].text));
  return jsonArray(chain);
}

// The statement that was running when the run ended, and the statements
// that generated it, innermost first.
void showStatementChain(const TracedStatement& failed) {
  emit("  in statement " + quoted(failed.text));
  for (std::size_t i = trace.running.size() - 1; i-- > 0;) {
    const TracedStatement& outer = trace.running[i];
    std::string by = "  generated by " + quoted(outer.text);
    if (outer.rule != nullptr)
      by += " (rule " + ruleSite(*outer.rules, *outer.rule) + ")";
    emit(by);
  }
}

void showErrorAsJson(int number, const std::string* message) {
  JsonObject event;
  addJsonString(event, "event", "error");
  addJsonNumber(event, "number", number);
  const TracedStatement* failed = failedStatement();
  const auto [source, line] = errorPlace(failed);
  addJsonString(event, "source", source);
  addJsonNumber(event, "line", static_cast<std::int64_t>(line));
  addJsonString(event, "statement", failed != nullptr ? failed->text : "");
  addJsonValue(event, "message", message != nullptr ? jsonString(*message) : "null");
  addJsonValue(event, "chain", jsonChain(failed));
  std::vector<std::string> closest;
  if (number == 5 && failed != nullptr) {
    for (const auto& [rule, stoppedAt] : closestRules(*failed)) {
      JsonObject entry;
      addJsonString(entry, "definition", failed->rules->name);
      addJsonNumber(entry, "rule_line", rule->line);
      addJsonString(entry, "pattern", rule->pattern);
      addJsonNumber(entry, "stopped_at", static_cast<std::int64_t>(stoppedAt));
      closest.push_back(finishJson(entry));
    }
  }
  addJsonValue(event, "closest", jsonArray(closest));
  if (number == 7 && trace.nameMissing)
    addJsonString(event, "name", trace.missingName);
  emit(finishJson(event));
}

void showError(int number, const std::string* message) {
  const TracedStatement* failed = failedStatement();
  emit(placeText(errorPlace(failed)) + ": error: " +
       (message != nullptr ? *message : "error " + std::to_string(number)));
  if (failed == nullptr) {
    showReadingChain();
    return;
  }
  showStatementChain(*failed);
  if (number == 7 && trace.nameMissing)
    emit("  name not found: " + quoted(trace.missingName));
  if (number != 5)
    return;
  const std::vector<std::pair<const Rule*, std::size_t>> closest = closestRules(*failed);
  if (!closest.empty())
    emit("  closest rules:");
  for (const auto& [rule, stoppedAt] : closest) {
    emit("    " + ruleSite(*failed->rules, *rule) + " " + quoted(rule->pattern) +
         " stopped at column " + std::to_string(stoppedAt + 1) + ":");
    emit("      " + visibleBytes(failed->text));
    emit("      " + caretUnder(failed->text, stoppedAt));
  }
}

void onCompileError(int number, const std::string* message) {
  if (trace.json)
    showErrorAsJson(number, message);
  else
    showError(number, message);
  flushTrace();
}

// A run-time error ends the trace as zarvo's report, followed by the
// statement whose body was running (the include that opened a file, the
// rule past a limit of rule bodies) and what generated it.
void onRuntimeError(std::string_view operation, std::string_view name, int errorNumber) {
  const TracedStatement* failed = failedStatement();
  if (trace.json) {
    const auto [source, line] = errorPlace(failed);
    JsonObject event;
    addJsonString(event, "event", "error");
    addJsonNumber(event, "runtime", errorNumber);
    addJsonString(event, "operation", operation);
    addJsonString(event, "name", name);
    addJsonString(event, "source", source);
    addJsonNumber(event, "line", static_cast<std::int64_t>(line));
    addJsonString(event, "statement", failed != nullptr ? failed->text : "");
    addJsonValue(event, "chain", jsonChain(failed));
    emit(finishJson(event));
  } else {
    emit(runtimeErrorReport(operation, name, errorNumber));
    if (failed != nullptr)
      showStatementChain(*failed);
    else
      showReadingChain();
  }
  flushTrace();
}

constexpr RunObserver traceObserver = {
    onSourceStarts,  onSourceEnds,     onLineStarts,    onStatementStarts, onStatementMatched,
    onStatementEnds, onBodyLineStarts, onLineDiscarded, onNameMissing,     onCompileError,
};

void compileTraced(void* source) {
  beginDiscardedRun();
  state.codeFile.lineWritten = onLineWritten;
  state.dataFile.lineWritten = onLineWritten;
  state.observer = &traceObserver;
  runtimeErrorObserver = onRuntimeError;
  compileSource(*static_cast<const std::string*>(source));
  flushTrace();
}

}  // namespace

void beginDiscardedRun() {
  beginRun();
  discardTextFile(state.dataFile, "data.$$$");
  discardTextFile(state.codeFile, "code.$$$");
}

int runTrace(const std::vector<std::string>& arguments) {
  std::vector<std::string> operands;
  bool optionsEnd = false;
  for (const std::string& argument : arguments) {
    if (!optionsEnd && argument == "--") {
      optionsEnd = true;
      continue;
    }
    if (!optionsEnd && argument == "--json") {
      trace.json = true;
      continue;
    }
    if (!optionsEnd && argument.size() > 1 && argument[0] == '-')
      return usageError("trace", "unknown option '" + argument + "'");
    operands.push_back(argument);
  }
  if (operands.size() != 1)
    return usageError("trace", "give one SOURCE");
  trace.sourceArgument = operands[0];
  reportAllocationFailures();
  runOnLargeStack(compileTraced, &trace.sourceArgument, runStackSize);
  return 0;
}
