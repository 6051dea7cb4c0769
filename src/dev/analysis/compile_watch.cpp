// SPDX-License-Identifier: MIT
#include "dev/analysis/compile_watch.h"

#include "definitions/tool_interface.h"
#include "dev/analysis/json.h"
#include "dev/analysis/match_explanation.h"
#include "engine/engine.h"

#include <cstdlib>

// Ties the core's plain-function hooks to a single watch object. HookScope swaps the hooks in and
// later puts the old ones back; in between, each hook forwards to the active CompileWatch, which
// updates its stacks of sources and running statements before it tells the view. The functions
// after the class turn those stacks and a WatchedError into report lines, JSON and notes. The run
// must have begun before a watch is built, and the hooks may fire only while a watch is active,
// since they use it without a null check.
HookScope::HookScope(const CoreHooks& hooks)
    : saved_{state.observer, runtimeErrorObserver, exitHook, state.codeFile.lineWritten,
             readSubstitute},
      savedDataLine_(state.dataFile.lineWritten) {
  if (hooks.observer != nullptr)
    state.observer = hooks.observer;
  if (hooks.runtimeError != nullptr)
    runtimeErrorObserver = hooks.runtimeError;
  if (hooks.exit != nullptr)
    exitHook = hooks.exit;
  if (hooks.lineWritten != nullptr) {
    state.codeFile.lineWritten = hooks.lineWritten;
    state.dataFile.lineWritten = hooks.lineWritten;
  }
  if (hooks.readSubstitute != nullptr)
    readSubstitute = hooks.readSubstitute;
}

HookScope::~HookScope() {
  // Every hook is put back, even one this scope left alone. Nested scopes must therefore end in
  // reverse order, or an outer scope's hook would be restored after its owner is gone.
  state.observer = saved_.observer;
  runtimeErrorObserver = saved_.runtimeError;
  exitHook = saved_.exit;
  state.codeFile.lineWritten = saved_.lineWritten;
  // The data stream's hook is saved apart from the code stream's, as an enclosing owner may have
  // set the two differently.
  state.dataFile.lineWritten = savedDataLine_;
  readSubstitute = saved_.readSubstitute;
}

namespace {

// The core's hooks are plain functions: they find the watch here.
CompileWatch* active = nullptr;

void sourceStarts(std::string_view name) { active->onSourceStarts(name); }
void sourceEnds() { active->onSourceEnds(); }
void lineStarts() { active->onLineStarts(); }
void statementStarts(std::string_view text, const RuleSet& rules) {
  active->onStatementStarts(text, rules);
}
void statementMatched(const Rule& rule, const CaptureList& captures) {
  active->onStatementMatched(rule, captures);
}
void statementEnds() { active->onStatementEnds(); }
void bodyLineStarts(const Rule& rule, std::size_t index) { active->onBodyLineStarts(rule, index); }
void lineDiscarded(std::string_view text) { active->onLineWritten("none", text); }
void nameMissing(std::string_view name) { active->onNameMissing(name); }

// The error only borrows the message, as the run-time one borrows its operation and name, so a
// view that needs them after the call has to copy them.
void compileError(int number, const std::string* message) {
  WatchedError error;
  error.number = number;
  error.message = message;
  active->onError(error);
}

void runtimeError(std::string_view operation, std::string_view name, int errorNumber) {
  WatchedError error;
  error.runtime = true;
  error.number = errorNumber;
  error.operation = operation;
  error.name = name;
  active->onError(error);
}

// One function serves both streams, so the file's address tells them apart; whatever is not the
// state's data file counts as "code".
void lineWritten(const TextFile& file, std::string_view line) {
  active->onLineWritten(&file == &state.dataFile ? "data" : "code", line);
}

[[noreturn]] void exitWatched(int code) { active->onExit(code); }

// The entries are matched to RunObserver's members by position, so their order must follow the
// struct's.
constexpr RunObserver reportingObserver = {
    sourceStarts,  sourceEnds,     lineStarts,    statementStarts, statementMatched,
    statementEnds, bodyLineStarts, lineDiscarded, nameMissing,     compileError,
};

// zarvo's own reports: no compileError.
constexpr RunObserver watchingObserver = {
    sourceStarts,  sourceEnds,     lineStarts,    statementStarts, statementMatched,
    statementEnds, bodyLineStarts, lineDiscarded, nameMissing,     nullptr,
};

// The exit hook is set for both kinds of report, so the view hears of the end even when it reports
// no errors. A null runtimeError and the unset readSubstitute keep the enclosing hooks.
CoreHooks watchHooks(ErrorReports reports) {
  CoreHooks hooks;
  hooks.observer = reports == ErrorReports::view ? &reportingObserver : &watchingObserver;
  hooks.runtimeError = reports == ErrorReports::view ? runtimeError : nullptr;
  hooks.exit = exitWatched;
  hooks.lineWritten = lineWritten;
  return hooks;
}

}  // namespace

CompileWatch::CompileWatch(WatchView& view, std::string mainSource, ErrorReports reports)
    : view_(view), mainSource_(std::move(mainSource)), hooks_(watchHooks(reports)) {
  // Only one compile runs at a time, and it has one watch.
  if (active != nullptr)
    std::abort();
  // The hooks are already in place here, because hooks_ is initialised before the body runs;
  // nothing between the two may call into the core.
  active = this;
}

// The body runs before hooks_ is destroyed, so for a moment the hooks are still set with no watch
// behind them.
CompileWatch::~CompileWatch() { active = nullptr; }

// An innermost statement that has seen a source line is an include still reading its file, so the
// fault lies in the line read and not in the statement. The pointer goes into running_ and is good
// only until a statement starts or ends.
const RunningStatement* CompileWatch::failedStatement() const {
  if (running_.empty() || running_.back().sawSourceLine)
    return nullptr;
  return &running_.back();
}

SourcePlace CompileWatch::errorPlace() const {
  if (const RunningStatement* failed = failedStatement())
    return {failed->source, failed->line};
  if (!sources_.empty() && sources_.back().second > 0)
    return sources_.back();
  return {mainSource_, 0};
}

void CompileWatch::onSourceStarts(std::string_view name) {
  sources_.emplace_back(std::string(name), 0);
  view_.sourceStarts(*this, name);
}

void CompileWatch::onSourceEnds() {
  if (!sources_.empty())
    sources_.pop_back();
  view_.sourceEnds(*this);
}

void CompileWatch::onLineStarts() {
  if (!sources_.empty())
    sources_.back().second = state.fullLineNumber;
  // From here the next statement counts as one of the source's own, not as generated, until
  // another body line of this statement starts and clears the mark.
  if (!running_.empty())
    running_.back().sawSourceLine = true;
  view_.lineStarts(*this);
}

// A generated statement takes the place of the statement whose body line
// generated it; one an include reads, its own file and line.
void CompileWatch::compile(const std::string& source) { compileSource(source); }

void CompileWatch::onStatementStarts(std::string_view text, const RuleSet& rules) {
  RunningStatement statement;
  statement.text = std::string(text);
  statement.rules = DefinitionView(&rules);
  const bool generated = !running_.empty() && !running_.back().sawSourceLine;
  if (generated) {
    const RunningStatement& parent = running_.back();
    statement.source = parent.source;
    statement.line = parent.line;
    statement.depth = parent.depth + 1;
    statement.sourceDepth = parent.sourceDepth;
  } else if (!sources_.empty()) {
    statement.source = sources_.back().first;
    statement.line = sources_.back().second;
    statement.sourceDepth = sources_.size();
  }
  running_.push_back(std::move(statement));
  // The push may move the vector's elements, so the parent is looked up again by index; the
  // reference taken above may no longer hold.
  view_.statementStarts(*this, running_.back(),
                        generated ? &running_[running_.size() - 2] : nullptr);
}

// Relies on the engine's order: a statement starts, is matched, runs its body lines and ends.
// Without a start before it, back() would be called on an empty vector. Only the rule's address is
// kept, so the rule has to outlive the statement.
void CompileWatch::onStatementMatched(const Rule& rule, const CaptureList& captures) {
  running_.back().rule = &rule;
  view_.statementMatched(*this, running_.back(), captures);
}

void CompileWatch::onStatementEnds() { running_.pop_back(); }

void CompileWatch::onBodyLineStarts(const Rule& rule, std::size_t index) {
  RunningStatement& statement = running_.back();
  statement.bodyRule = &rule;
  statement.bodyLine = index;
  statement.bodyLineShown = false;
  statement.sawSourceLine = false;
  view_.bodyLineStarts(*this, statement);
}

void CompileWatch::onLineWritten(std::string_view stream, std::string_view text) {
  view_.lineWritten(*this, stream, text);
}

// The view gets no call for this; it reads the name through missingName() when the error arrives.
void CompileWatch::onNameMissing(std::string_view name) { missingName_ = std::string(name); }

// The hooks fill in what the core passed; the failed statement and the place come from the stacks,
// which must still be as they were when the error struck.
void CompileWatch::onError(WatchedError error) {
  error.failed = failedStatement();
  error.place = errorPlace();
  view_.error(*this, error);
}

void CompileWatch::onExit(int code) {
  // The view goes first, since the enclosing hook may end the process. If that hook returns,
  // std::exit still keeps the promise not to return; it does not unwind the stack, so a watch held
  // in a local variable is never destroyed on this path.
  view_.ends(*this, code);
  if (const auto enclosing = hooks_.enclosingExit(); enclosing != nullptr)
    enclosing(code);
  std::exit(code);
}

// ---- what trace and why both show ----

std::string placeText(const SourcePlace& place) {
  return place.second > 0 ? place.first + ":" + std::to_string(place.second) : place.first;
}

std::string compileErrorLine(const WatchedError& error) {
  return placeText(error.place) + ": error: " +
         (error.message != nullptr ? *error.message : "error " + std::to_string(error.number));
}

namespace {

// The statements above the failed one (all of them without one), innermost first.
std::vector<const RunningStatement*> outerStatements(const CompileWatch& watch,
                                                     const WatchedError& error) {
  std::vector<const RunningStatement*> outer;
  const std::vector<RunningStatement>& running = watch.running();
  // With three statements running and the last one failed, i starts at 2 and the loop takes
  // indexes 1 and 0; with none failed it takes 2, 1 and 0. A failed statement implies a non-empty
  // stack, so the subtraction cannot wrap.
  for (std::size_t i = running.size() - (error.failed != nullptr ? 1 : 0); i-- > 0;)
    outer.push_back(&running[i]);
  return outer;
}

}  // namespace

std::vector<std::string> errorChainLines(const CompileWatch& watch, const WatchedError& error) {
  std::vector<std::string> lines;
  if (error.failed != nullptr)
    lines.push_back("  in statement " + quotedVisibly(error.failed->text));
  for (const RunningStatement* outer : outerStatements(watch, error)) {
    std::string by =
        (error.failed != nullptr ? "  generated by " : "  read by ") + quotedVisibly(outer->text);
    if (outer->rule != nullptr)
      by += " (rule " + outer->rules.name() + ":" + std::to_string(outer->rule->line) + ")";
    lines.push_back(std::move(by));
  }
  return lines;
}

std::string errorChainJson(const CompileWatch& watch, const WatchedError& error) {
  std::vector<std::string> chain;
  for (const RunningStatement* outer : outerStatements(watch, error))
    chain.push_back(jsonString(outer->text));
  return jsonArray(chain);
}

JsonObject errorEventJson(const CompileWatch& watch, const WatchedError& error) {
  JsonObject event;
  addJsonString(event, "event", "error");
  if (error.runtime) {
    addJsonNumber(event, "runtime", error.number);
    addJsonString(event, "operation", error.operation);
    addJsonString(event, "name", error.name);
  } else {
    addJsonNumber(event, "number", error.number);
  }
  addJsonString(event, "source", error.place.first);
  addJsonNumber(event, "line", static_cast<std::int64_t>(error.place.second));
  addJsonString(event, "statement", error.failed != nullptr ? error.failed->text : "");
  // Added as ready JSON so that a missing message becomes the bare null and not a quoted string.
  if (!error.runtime)
    addJsonValue(event, "message",
                 error.message != nullptr ? jsonString(*error.message) : "null");
  addJsonValue(event, "chain", errorChainJson(watch, error));
  return event;
}

// ---- the notes of a generated statement no rule takes ----

std::string bodyLineSite(const RunningStatement& statement) {
  const std::uint32_t line =
      statement.bodyRule->line + 1 + static_cast<std::uint32_t>(statement.bodyLine);
  return statement.rules.name() + ":" + std::to_string(line);
}

namespace {

constexpr std::size_t notesKept = 5;  // more and only the ends of the chain are shown

}  // namespace

std::vector<std::string> generatedStatementNotes(const std::vector<RunningStatement>& running) {
  if (running.empty() || running.back().rule != nullptr || running.back().depth == 0)
    return {};
  // The generation starts at the source's own statement (of the source or
  // of an include), the last one of depth 0.
  std::size_t start = running.size() - 1;
  // With depths 0, 0, 1, 2 this stops at index 1, so the notes cover indexes 2 and 3 and leave out
  // the include that led there.
  while (start > 0 && running[start].depth > 0)
    --start;
  std::vector<std::string> notes;
  for (std::size_t i = start + 1; i < running.size(); ++i) {
    const RunningStatement& parent = running[i - 1];
    std::string note = "the definition generated " + quotedVisibly(running[i].text);
    if (parent.bodyRule != nullptr)
      note += " (" + bodyLineSite(parent) + ")";
    notes.push_back(std::move(note));
  }
  // There is at least one note here: a depth above 0 means that the last statement has a parent
  // below it on the stack.
  notes.back() += ", which no rule takes";
  // Of 8 notes, first = 1 and last = 3 are kept and left = 4 are replaced by one line, which makes
  // 5 again. At the smallest excess, 6 notes, left is 2, so the plural in the text always fits.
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

std::string generatedStatementNoteLines(const std::vector<RunningStatement>& running) {
  std::string lines;
  for (const std::string& note : generatedStatementNotes(running)) {
    // All notes carry the place of the failed statement, which is the source line that set off the
    // whole generation.
    const RunningStatement& failed = running.back();
    lines += failed.source + ":" + std::to_string(failed.line) + ": note: " + note + "\n";
  }
  return lines;
}
