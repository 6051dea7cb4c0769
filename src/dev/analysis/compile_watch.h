// SPDX-License-Identifier: MIT
#pragma once
// A compile watched by an observer: the one place that keeps the files being
// read, the true line numbers, the statements running inside one another and
// the error that ended the run, for trace, why, cover and build alike, each
// a view told of what the watch has kept. It also owns the core's hooks for
// the compile, set when it starts and put back when it ends.

#include "definitions/tool_interface.h"
#include "platform/platform.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// ---- the core's hooks ----

// Every hook the core offers a companion tool, in one record. zarvo sets
// none; a null member leaves the hook as the enclosing owner set it.
struct CoreHooks {
  const RunObserver* observer = nullptr;  // state.observer
  void (*runtimeError)(std::string_view operation, std::string_view name,
                       int errorNumber) = nullptr;  // runtimeErrorObserver
  void (*exit)(int code) = nullptr;                 // exitHook
  // The code and data streams' lineWritten.
  void (*lineWritten)(const TextFile& file, std::string_view line) = nullptr;
  int (*readSubstitute)(const std::string& hostName) = nullptr;
};

// Sets the hooks the record holds for as long as it lives, and puts back
// those it found. The streams' hook is set on the state's streams as they
// are then, so a run is begun first.
class HookScope {
public:
  explicit HookScope(const CoreHooks& hooks);
  ~HookScope();
  HookScope(const HookScope&) = delete;
  HookScope& operator=(const HookScope&) = delete;
  // The exit hook that was set before this scope's; null for none.
  decltype(CoreHooks::exit) enclosingExit() const { return saved_.exit; }

private:
  CoreHooks saved_;
  void (*savedDataLine_)(const TextFile& file, std::string_view line);
};

// ---- the watch ----

// One statement of a run: matched, running its body, or failed.
struct RunningStatement {
  std::string text;                  // the statement exactly as it was matched
  std::string source;                // the file of the source line it comes from
  std::uint64_t line = 0;            // that source line's number, not wrapped at 65536
  std::uint32_t depth = 0;           // 0 for a source line's statements, +1 per generation
  std::size_t sourceDepth = 0;       // files being read at its source line: 1 in the main source
  DefinitionView rules;              // the rules it is matched against
  const Rule* rule = nullptr;        // the rule that took it, once matched
  const Rule* bodyRule = nullptr;    // the rule of the body line running from its text
  std::size_t bodyLine = 0;          // that line's index in the body
  bool bodyLineShown = false;        // for a display: that line is shown above what it generated
  bool sawSourceLine = false;        // an include in its body has started reading lines
};

// A file being read, with the number of its current line (0 before the first).
using SourcePlace = std::pair<std::string, std::uint64_t>;

// The error that ended a watched compile.
struct WatchedError {
  bool runtime = false;           // a run-time error; otherwise a compile error
  int number = 0;                 // the compile error's number, or the errno
  const std::string* message = nullptr;  // compile: its catalog text; null without a catalog
  std::string_view operation;     // run-time: the operation that failed
  std::string_view name;          // run-time: the file or text it failed on
  // The statement running when it came; null when the line being read was
  // itself at fault (before any statement of it ran, as error 11 for a line
  // too long), the statements running then being the includes that read it.
  const RunningStatement* failed = nullptr;
  SourcePlace place;              // the file and line at fault (0: before a line)
};

class CompileWatch;

// What a view is told, each after the watch has kept it; every member is
// optional. Errors are the view's to report unless it leaves them to zarvo.
class WatchView {
public:
  virtual ~WatchView() = default;
  virtual void sourceStarts(const CompileWatch&, std::string_view) {}  // the file is on the stack
  virtual void sourceEnds(const CompileWatch&) {}                      // it is off it
  virtual void lineStarts(const CompileWatch&) {}
  // `parent`: the statement whose body line generated it; null for a source line's.
  virtual void statementStarts(const CompileWatch&, RunningStatement&, RunningStatement*) {}
  virtual void statementMatched(const CompileWatch&, RunningStatement&, const CaptureList&) {}
  virtual void bodyLineStarts(const CompileWatch&, RunningStatement&) {}
  // A line the run writes: stream "code", "data", or "none" for one discarded.
  virtual void lineWritten(const CompileWatch&, std::string_view, std::string_view) {}
  virtual void error(const CompileWatch&, const WatchedError&) {}
  // The run ends with this exit code; the enclosing exit hook follows.
  virtual void ends(const CompileWatch&, int) {}
};

enum class ErrorReports : std::uint8_t {
  view,   // the view reports compile and run-time errors
  zarvo,  // zarvo's own reports; the view is told only that the run ends
};

// Watches the compiles run while it lives, telling the view: one at a time,
// after the run is begun. `mainSource` names the place of an error before
// the main source's first line.
class CompileWatch {
public:
  CompileWatch(WatchView& view, std::string mainSource, ErrorReports reports = ErrorReports::view);
  ~CompileWatch();
  CompileWatch(const CompileWatch&) = delete;
  CompileWatch& operator=(const CompileWatch&) = delete;

  // Compiles the source, as zarvo does, with this watch telling the view.
  void compile(const std::string& source);

  const std::vector<RunningStatement>& running() const { return running_; }  // outermost first
  const std::vector<SourcePlace>& sources() const { return sources_; }  // outermost first
  const std::string& mainSource() const { return mainSource_; }
  // The name error 7 is about, once the engine has said it is missing.
  const std::optional<std::string>& missingName() const { return missingName_; }
  // The statement that was running when the run ended, as in WatchedError.
  const RunningStatement* failedStatement() const;
  SourcePlace errorPlace() const;

  // The engine's calls, for the observer the watch sets.
  void onSourceStarts(std::string_view name);
  void onSourceEnds();
  void onLineStarts();
  void onStatementStarts(std::string_view text, const RuleSet& rules);
  void onStatementMatched(const Rule& rule, const CaptureList& captures);
  void onStatementEnds();
  void onBodyLineStarts(const Rule& rule, std::size_t index);
  void onLineWritten(std::string_view stream, std::string_view text);
  void onNameMissing(std::string_view name);
  void onError(WatchedError error);
  [[noreturn]] void onExit(int code);

private:
  WatchView& view_;
  std::string mainSource_;
  std::vector<RunningStatement> running_;
  std::vector<SourcePlace> sources_;
  std::optional<std::string> missingName_;
  HookScope hooks_;
};

// ---- what trace and why both show of a watched compile ----

// FILE:LINE, or FILE alone for line 0.
std::string placeText(const SourcePlace& place);
// "PLACE: error: MESSAGE" (or "error N" without a catalog).
std::string compileErrorLine(const WatchedError& error);
// Under an error, innermost first: "  in statement 'S'" and the statements
// that generated it ("  generated by 'S' (rule DEFINITION:LINE)"), or the
// includes that read the faulty line ("  read by ...").
std::vector<std::string> errorChainLines(const CompileWatch& watch, const WatchedError& error);
// The texts of those statements as a JSON array, innermost first.
std::string errorChainJson(const CompileWatch& watch, const WatchedError& error);
// The error event's keys up to its chain: event, number, source, line,
// statement, message, chain for a compile error; event, runtime, operation,
// name, source, line, statement, chain for a run-time error.
struct JsonObject;
JsonObject errorEventJson(const CompileWatch& watch, const WatchedError& error);

// DEFINITION:LINE of the body line the statement is running.
std::string bodyLineSite(const RunningStatement& statement);
// When the innermost statement is a generated one that no rule took (error
// 5), what generated it, outermost first, one text each:
//   the definition generated 'STATEMENT' (DEFINITION:LINE)
// the last ending ", which no rule takes"; a long chain keeps its ends.
// Empty otherwise.
std::vector<std::string> generatedStatementNotes(const std::vector<RunningStatement>& running);
// The same as lines of zarvo-dev's reports, "FILE:LINE: note: TEXT\n" each.
std::string generatedStatementNoteLines(const std::vector<RunningStatement>& running);
