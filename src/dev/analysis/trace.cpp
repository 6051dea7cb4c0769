// SPDX-License-Identifier: MIT
#include "dev/analysis/trace.h"

#include "definitions/tool_interface.h"
#include "dev/analysis/command_output.h"
#include "dev/analysis/compile_watch.h"
#include "dev/analysis/json.h"
#include "dev/analysis/match_explanation.h"
#include "dev/analysis/visible_bytes.h"
#include "driver/driver.h"
#include "platform/platform.h"

#include <algorithm>
#include <fstream>

namespace {

// Where the trace goes.
struct Trace {
  bool json = false;           // JSON Lines instead of text
  std::string sourceArgument;  // the SOURCE given, for errors before its first line
  std::string out;             // what is still to be written to standard output
};

// State for one run at file scope, since the view's callbacks and compileTraced share it. runTrace
// sets json and sourceArgument before the compile starts.
Trace trace;

// Clearing the buffer after the write keeps a later flush from repeating lines, so a flush is
// harmless at any point, even with nothing kept.
void flushTrace() {
  if (!trace.out.empty())
    writeStandardOutput(trace.out);
  trace.out.clear();
}

// Appends one line, without its line end, to the trace.
void emit(std::string_view line) {
  trace.out.append(line);
  trace.out += '\n';
  // The test follows the append, so the buffer may pass 65536 bytes by the length of the last line
  // before it is written in one piece.
  if (trace.out.size() > 1 << 16)
    flushTrace();
}

std::string indent(std::size_t levels) { return std::string(2 * levels, ' '); }

std::string ruleSite(const DefinitionView& rules, const Rule& rule) {
  return rules.name() + ":" + std::to_string(rule.line);
}

// One level deeper than the statement's header, for the rule, captures and written lines below it.
// Depth 0 gives 1 and depth 1 gives 3: a generated statement skips a level because the body line
// that generated it stands there.
std::size_t statementIndent(const RunningStatement& statement) {
  return statement.depth + (statement.depth > 0 ? 1 : 0) + 1;
}

// The rules that got furthest into the statement before they failed, at most
// three, the earlier rule first among equals.
std::vector<std::pair<const Rule*, std::size_t>> closestRules(const RunningStatement& statement) {
  std::vector<std::pair<const Rule*, std::size_t>> reached;
  // The pointers refer to the definition's own rules, so the result must not outlive them.
  for (const Rule& rule : statement.rules.rules())
    reached.emplace_back(&rule, matchProgress(statement.text, rule));
  // The sort has to be stable to keep definition order among equals. Progress of 2, 7, 7, 0 and 4
  // yields the second, third and fifth rule, in that order.
  std::stable_sort(reached.begin(), reached.end(),
                   [](const auto& one, const auto& other) { return one.second > other.second; });
  // The guard matters because resize would pad a shorter list with null pointers, which the
  // callers dereference.
  if (reached.size() > 3)
    reached.resize(3);
  return reached;
}

// Any error but 5, or one without a failed statement, leaves the list empty, so showErrorAsJson
// can add the key to compile errors of any number.
std::string closestJson(const WatchedError& error) {
  std::vector<std::string> closest;
  if (error.number == 5 && error.failed != nullptr) {
    for (const auto& [rule, stoppedAt] : closestRules(*error.failed)) {
      JsonObject entry;
      addJsonString(entry, "definition", error.failed->rules.name());
      addJsonNumber(entry, "rule_line", rule->line);
      addJsonString(entry, "pattern", rule->pattern);
      // The JSON offset counts from 0 while showClosestRules prints columns from 1: an offset of 4
      // here is column 5 in the text.
      addJsonNumber(entry, "stopped_at", static_cast<std::int64_t>(stoppedAt));
      closest.push_back(finishJson(entry));
    }
  }
  return jsonArray(closest);
}

// Run-time errors carry neither "closest" nor "notes". Compile errors carry both, with an empty
// array where the error number has nothing to say.
void showErrorAsJson(const CompileWatch& watch, const WatchedError& error) {
  JsonObject event = errorEventJson(watch, error);
  if (!error.runtime) {
    addJsonValue(event, "closest", closestJson(error));
    if (error.number == 7 && watch.missingName())
      addJsonString(event, "name", *watch.missingName());
    std::vector<std::string> notes;
    if (error.number == 5)
      for (const std::string& note : generatedStatementNotes(watch.running()))
        notes.push_back(jsonString(note));
    // The array is already JSON text, so it goes in as a raw value; addJsonString is for plain
    // text.
    addJsonValue(event, "notes", jsonArray(notes));
  }
  emit(finishJson(event));
}

void showClosestRules(const RunningStatement& failed) {
  const std::vector<std::pair<const Rule*, std::size_t>> closest = closestRules(failed);
  if (!closest.empty())
    emit("  closest rules:");
  for (const auto& [rule, stoppedAt] : closest) {
    // stoppedAt is an offset from 0, so a rule that fails on the first byte is reported at column
    // 1.
    emit("    " + ruleSite(failed.rules, *rule) + " " + quotedVisibly(rule->pattern) +
         " stopped at column " + std::to_string(stoppedAt + 1) + ":");
    emit("      " + visibleBytes(failed.text));
    emit("      " + caretLine(failed.text, stoppedAt));
  }
}

// A run-time error is zarvo's report, followed by the statement whose body
// was running (the include that opened a file, the rule past a limit of rule
// bodies) and what generated it.
void showError(const CompileWatch& watch, const WatchedError& error) {
  emit(error.runtime ? runtimeErrorReport(error.operation, error.name, error.number)
                     : compileErrorLine(error));
  for (const std::string& line : errorChainLines(watch, error))
    emit(line);
  // What follows reads the failed statement, so an error without one must stop here.
  if (error.runtime || error.failed == nullptr)
    return;
  if (error.number == 7 && watch.missingName())
    emit("  name not found: " + quotedVisibly(*watch.missingName()));
  if (error.number == 5)
    showClosestRules(*error.failed);
}

// The notes of a failed generated statement, for the command that ran this
// trace as its child and prints them after the report (test).
void tellNotes(const CompileWatch& watch, int number) {
  const std::string file = environmentVariable(notesFileVariable);
  if (file.empty())
    return;
  // The file is truncated for any compile error, and an error other than 5 writes an empty string.
  // The reader then finds an empty file and not notes left from before.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << (number == 5 ? generatedStatementNoteLines(watch.running()) : std::string());
}

class TraceView : public WatchView {
  void sourceStarts(const CompileWatch& watch, std::string_view name) override {
    // The main source counts as the first entry, so an include is announced from the second one
    // on.
    if (watch.sources().size() < 2)
      return;
    if (trace.json) {
      JsonObject event;
      addJsonString(event, "event", "include");
      addJsonString(event, "source", name);
      emit(finishJson(event));
    } else {
      const std::vector<RunningStatement>& running = watch.running();
      emit(indent(running.empty() ? 0 : running.back().depth + 1) + "include " +
           quotedVisibly(name));
    }
  }

  // A generated statement is shown under the body line that generated it.
  void statementStarts(const CompileWatch&, RunningStatement& statement,
                       RunningStatement* parent) override {
    // In JSON the event waits for statementMatched, which has the rule and the captures to put in
    // it.
    if (trace.json)
      return;
    // The flag lives in the parent, so several statements generated by one body line are listed
    // under a single copy of that line. The null tests come first because a statement from the
    // source itself has no parent.
    if (parent != nullptr && !parent->bodyLineShown && parent->bodyRule != nullptr) {
      parent->bodyLineShown = true;
      emit(indent(parent->depth + 1) + bodyLineSite(*parent) + ": " +
           quotedVisibly(parent->bodyRule->body[parent->bodyLine]));
    }
    // Uses the header level, one less than statementIndent: 0 for depth 0, 2 for depth 1.
    emit(indent(statement.depth + (statement.depth > 0 ? 1 : 0)) + statement.source + ":" +
         std::to_string(statement.line) + ": " + quotedVisibly(statement.text));
  }

  void statementMatched(const CompileWatch&, RunningStatement& statement,
                        const CaptureList& captures) override {
    // The rule is dereferenced without a test: this callback relies on the match having set it.
    const Rule& rule = *statement.rule;
    if (trace.json) {
      std::vector<std::string> values;
      // Counting starts at 1 so that the values line up with the capture numbers: the first array
      // element is what the text form shows as %1.
      for (std::size_t i = 1; i < captures.size(); ++i)
        values.push_back(jsonString(captures[i].value.view()));
      JsonObject event;
      addJsonString(event, "event", "statement");
      addJsonString(event, "source", statement.source);
      addJsonNumber(event, "line", static_cast<std::int64_t>(statement.line));
      addJsonNumber(event, "depth", statement.depth);
      addJsonString(event, "text", statement.text);
      addJsonString(event, "definition", statement.rules.name());
      addJsonNumber(event, "rule_line", rule.line);
      addJsonString(event, "pattern", rule.pattern);
      addJsonValue(event, "captures", jsonArray(values));
      emit(finishJson(event));
      return;
    }
    const std::string margin = indent(statementIndent(statement));
    emit(margin + "rule " + ruleSite(statement.rules, rule) + " " + quotedVisibly(rule.pattern));
    for (std::size_t i = 1; i < captures.size(); ++i)
      emit(margin + "  %" + std::to_string(i) + " " + quotedVisibly(captures[i].value.view()));
  }

  void lineWritten(const CompileWatch& watch, std::string_view stream,
                   std::string_view text) override {
    if (trace.json) {
      JsonObject event;
      addJsonString(event, "event", "write");
      addJsonString(event, "stream", stream);
      addJsonString(event, "text", text);
      emit(finishJson(event));
      return;
    }
    const std::vector<RunningStatement>& running = watch.running();
    // A written line stands level with the rule line of the statement that is running, or at the
    // margin when none is.
    emit(indent(running.empty() ? 0 : statementIndent(running.back())) + std::string(stream) +
         " " + quotedVisibly(text));
  }

  void error(const CompileWatch& watch, const WatchedError& error) override {
    if (trace.json)
      showErrorAsJson(watch, error);
    else
      showError(watch, error);
    // Flushing here puts the report out before the notes file is written and does not depend on
    // control coming back to compileTraced.
    flushTrace();
    if (!error.runtime)
      tellNotes(watch, error.number);
  }
};

void compileTraced(void* source) {
  beginDiscardedRun();
  // The view is declared before the watch that uses it, so it is destroyed after it.
  TraceView view;
  CompileWatch watch(view, trace.sourceArgument);
  watch.compile(*static_cast<const std::string*>(source));
  flushTrace();
}

}  // namespace

// Both trace and why call this at the start of their runs, ahead of the compile, so that what the
// compile writes to the data and code streams is dropped.
void beginDiscardedRun() {
  beginRun();
  discardTextFile(state.dataFile, "data.$$$");
  discardTextFile(state.codeFile, "code.$$$");
}

int runTrace(const TraceRequest& request) {
  trace.json = request.json;
  trace.sourceArgument = request.source;
  reportAllocationFailures();
  // The callback takes a bare pointer; it gets the address of a file-scope string, which stays
  // valid whichever stack the compile runs on.
  runOnLargeStack(compileTraced, &trace.sourceArgument, runStackSize);
  return 0;
}
