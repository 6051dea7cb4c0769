// SPDX-License-Identifier: MIT
#include "dev/analysis/analysis.h"

#include "driver/driver.h"
#include "engine/engine.h"
#include "platform/platform.h"

#include <algorithm>
#include <fstream>

namespace {

// Where the trace goes and what it has seen.
struct Trace {
  bool json = false;                      // JSON Lines instead of text
  std::string sourceArgument;             // the SOURCE given, for errors before its first line
  std::string out;                        // what is still to be written to standard output
  StatementChain chain;                   // the statements running and the files being read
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
std::string quotedBytes(std::string_view text) {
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
  return trace.chain.running.empty() ? 0 : trace.chain.running.back().depth + 1;
}

// ---- the observer's calls ----

void onSourceStarts(std::string_view name) {
  if (!trace.chain.sources.empty()) {
    if (trace.json) {
      JsonObject event;
      addJsonString(event, "event", "include");
      addJsonString(event, "source", name);
      emit(finishJson(event));
    } else {
      emit(indent(ruleIndent()) + "include " + quotedBytes(name));
    }
  }
  chainSourceStarts(trace.chain, name);
}

void onSourceEnds() { chainSourceEnds(trace.chain); }

void onLineStarts() { chainLineStarts(trace.chain); }

// A generated statement is shown under the body line that generated it.
void showGeneratingLine(RunningStatement& parent) {
  if (parent.bodyLineShown || parent.bodyRule == nullptr || trace.json)
    return;
  parent.bodyLineShown = true;
  emit(indent(parent.depth + 1) + bodyLineSite(parent) + ": " +
       quotedBytes(parent.bodyRule->body[parent.bodyLine]));
}

void onStatementStarts(std::string_view text, const RuleSet& rules) {
  if (!trace.chain.running.empty() && !trace.chain.running.back().sawSourceLine)
    showGeneratingLine(trace.chain.running.back());
  const RunningStatement& statement = chainStatementStarts(trace.chain, text, rules);
  if (!trace.json)
    emit(indent(statement.depth + (statement.depth > 0 ? 1 : 0)) + statement.source + ":" +
         std::to_string(statement.line) + ": " + quotedBytes(statement.text));
}

std::size_t statementIndent(const RunningStatement& statement) {
  return statement.depth + (statement.depth > 0 ? 1 : 0) + 1;
}

void onStatementMatched(const Rule& rule, const CaptureList& captures) {
  chainStatementMatched(trace.chain, rule);
  const RunningStatement& statement = trace.chain.running.back();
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
  emit(margin + "rule " + ruleSite(*statement.rules, rule) + " " + quotedBytes(rule.pattern));
  for (std::size_t i = 0; i < values.size(); ++i)
    emit(margin + "  %" + std::to_string(i + 1) + " " + quotedBytes(values[i]));
}

void onStatementEnds() { chainStatementEnds(trace.chain); }

void onBodyLineStarts(const Rule& rule, std::size_t index) {
  chainBodyLineStarts(trace.chain, rule, index);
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
  const std::size_t levels =
      trace.chain.running.empty() ? 0 : statementIndent(trace.chain.running.back());
  emit(indent(levels) + std::string(stream) + " " + quotedBytes(text));
}

void onLineDiscarded(std::string_view text) { showWrite("none", text); }

void onLineWritten(const TextFile& file, std::string_view line) {
  showWrite(&file == &state.dataFile ? "data" : "code", line);
}

// The statement that was running when the run ended; none when the line
// being read was itself at fault (before any statement of it ran), the
// statements running then being the includes that read it.
const RunningStatement* failedStatement() {
  if (trace.chain.running.empty() || trace.chain.running.back().sawSourceLine)
    return nullptr;
  return &trace.chain.running.back();
}

// The file and line of the failure.
std::pair<std::string, std::uint64_t> errorPlace(const RunningStatement* failed) {
  if (failed != nullptr)
    return {failed->source, failed->line};
  if (!trace.chain.sources.empty() && trace.chain.sources.back().second > 0)
    return trace.chain.sources.back();
  return {trace.sourceArgument, 0};
}

std::string placeText(const std::pair<std::string, std::uint64_t>& place) {
  return place.second > 0 ? place.first + ":" + std::to_string(place.second) : place.first;
}

void onNameMissing(std::string_view name) {
  trace.missingName = std::string(name);
  trace.nameMissing = true;
}

// The rules that got furthest into the statement before they failed, at most
// three, the earlier rule first among equals.
std::vector<std::pair<const Rule*, std::size_t>> closestRules(const RunningStatement& statement) {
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

// The texts of the statements that generated the failed one, innermost
// first; without one, of the includes that read the faulty line.
std::string jsonChain(const RunningStatement* failed) {
  std::vector<std::string> chain;
  for (std::size_t i = trace.chain.running.size() - (failed != nullptr ? 1 : 0); i-- > 0;)
    chain.push_back(jsonString(trace.chain.running[i].text));
  return jsonArray(chain);
}

// The includes that read the faulty line, innermost first.
void showReadingChain() {
  for (std::size_t i = trace.chain.running.size(); i-- > 0;) {
    const RunningStatement& outer = trace.chain.running[i];
    std::string by = "  read by " + quotedBytes(outer.text);
    if (outer.rule != nullptr)
      by += " (rule " + ruleSite(*outer.rules, *outer.rule) + ")";
    emit(by);
  }
}

// The statement that was running when the run ended, and the statements
// that generated it, innermost first.
void showStatementChain(const RunningStatement& failed) {
  emit("  in statement " + quotedBytes(failed.text));
  for (std::size_t i = trace.chain.running.size() - 1; i-- > 0;) {
    const RunningStatement& outer = trace.chain.running[i];
    std::string by = "  generated by " + quotedBytes(outer.text);
    if (outer.rule != nullptr)
      by += " (rule " + ruleSite(*outer.rules, *outer.rule) + ")";
    emit(by);
  }
}

void showErrorAsJson(int number, const std::string* message) {
  JsonObject event;
  addJsonString(event, "event", "error");
  addJsonNumber(event, "number", number);
  const RunningStatement* failed = failedStatement();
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
  std::vector<std::string> notes;
  if (number == 5)
    for (const std::string& note : generatedStatementNotes(trace.chain))
      notes.push_back(jsonString(note));
  addJsonValue(event, "notes", jsonArray(notes));
  emit(finishJson(event));
}

void showError(int number, const std::string* message) {
  const RunningStatement* failed = failedStatement();
  emit(placeText(errorPlace(failed)) + ": error: " +
       (message != nullptr ? *message : "error " + std::to_string(number)));
  if (failed == nullptr) {
    showReadingChain();
    return;
  }
  showStatementChain(*failed);
  if (number == 7 && trace.nameMissing)
    emit("  name not found: " + quotedBytes(trace.missingName));
  if (number != 5)
    return;
  const std::vector<std::pair<const Rule*, std::size_t>> closest = closestRules(*failed);
  if (!closest.empty())
    emit("  closest rules:");
  for (const auto& [rule, stoppedAt] : closest) {
    emit("    " + ruleSite(*failed->rules, *rule) + " " + quotedBytes(rule->pattern) +
         " stopped at column " + std::to_string(stoppedAt + 1) + ":");
    emit("      " + visibleBytes(failed->text));
    emit("      " + caretUnder(failed->text, stoppedAt));
  }
}

// The notes of a failed generated statement, for the command that ran this
// trace as its child and prints them after the report (test).
void tellNotes(int number) {
  const std::string file = environmentVariable(notesFileVariable);
  if (file.empty())
    return;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << (number == 5 ? generatedStatementNoteLines(trace.chain) : std::string());
}

void onCompileError(int number, const std::string* message) {
  if (trace.json)
    showErrorAsJson(number, message);
  else
    showError(number, message);
  flushTrace();
  tellNotes(number);
}

// A run-time error ends the trace as zarvo's report, followed by the
// statement whose body was running (the include that opened a file, the
// rule past a limit of rule bodies) and what generated it.
void onRuntimeError(std::string_view operation, std::string_view name, int errorNumber) {
  const RunningStatement* failed = failedStatement();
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

constexpr std::size_t notesKept = 5;  // more and only the ends of the chain are shown

}  // namespace

void chainSourceStarts(StatementChain& chain, std::string_view name) {
  chain.sources.emplace_back(std::string(name), 0);
}

void chainSourceEnds(StatementChain& chain) {
  if (!chain.sources.empty())
    chain.sources.pop_back();
}

void chainLineStarts(StatementChain& chain) {
  if (!chain.sources.empty())
    chain.sources.back().second = state.fullLineNumber;
  if (!chain.running.empty())
    chain.running.back().sawSourceLine = true;
}

const RunningStatement& chainStatementStarts(StatementChain& chain, std::string_view text,
                                             const RuleSet& rules) {
  RunningStatement statement;
  statement.text = std::string(text);
  statement.rules = &rules;
  if (chain.running.empty() || chain.running.back().sawSourceLine) {
    if (!chain.sources.empty()) {
      statement.source = chain.sources.back().first;
      statement.line = chain.sources.back().second;
    }
  } else {
    const RunningStatement& parent = chain.running.back();
    statement.source = parent.source;
    statement.line = parent.line;
    statement.depth = parent.depth + 1;
  }
  chain.running.push_back(std::move(statement));
  return chain.running.back();
}

void chainStatementMatched(StatementChain& chain, const Rule& rule) {
  chain.running.back().rule = &rule;
}

void chainStatementEnds(StatementChain& chain) { chain.running.pop_back(); }

void chainBodyLineStarts(StatementChain& chain, const Rule& rule, std::size_t index) {
  RunningStatement& statement = chain.running.back();
  statement.bodyRule = &rule;
  statement.bodyLine = index;
  statement.bodyLineShown = false;
  statement.sawSourceLine = false;
}

std::string bodyLineSite(const RunningStatement& statement) {
  const std::uint32_t line =
      statement.bodyRule->line + 1 + static_cast<std::uint32_t>(statement.bodyLine);
  return statement.rules->name + ":" + std::to_string(line);
}

std::vector<std::string> generatedStatementNotes(const StatementChain& chain) {
  const std::vector<RunningStatement>& running = chain.running;
  if (running.empty() || running.back().rule != nullptr || running.back().depth == 0)
    return {};
  // The generation starts at the source's own statement (of the source or
  // of an include), the last one of depth 0.
  std::size_t start = running.size() - 1;
  while (start > 0 && running[start].depth > 0)
    --start;
  std::vector<std::string> notes;
  for (std::size_t i = start + 1; i < running.size(); ++i) {
    const RunningStatement& parent = running[i - 1];
    std::string note = "the definition generated " + quotedBytes(running[i].text);
    if (parent.bodyRule != nullptr)
      note += " (" + bodyLineSite(parent) + ")";
    notes.push_back(std::move(note));
  }
  notes.back() += ", which no rule takes";
  if (notes.size() > notesKept) {
    const std::size_t first = notesKept / 2 - 1;
    const std::size_t last = notesKept - first - 1;
    const std::size_t left = notes.size() - first - last;
    notes.erase(notes.begin() + static_cast<std::ptrdiff_t>(first),
                notes.end() - static_cast<std::ptrdiff_t>(last));
    notes.insert(notes.begin() + static_cast<std::ptrdiff_t>(first),
                 "... and " + std::to_string(left) + " more generated statements between these");
  }
  return notes;
}

std::string generatedStatementNoteLines(const StatementChain& chain) {
  std::string lines;
  for (const std::string& note : generatedStatementNotes(chain)) {
    const RunningStatement& failed = chain.running.back();
    lines += failed.source + ":" + std::to_string(failed.line) + ": note: " + note + "\n";
  }
  return lines;
}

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
