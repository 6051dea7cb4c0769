// SPDX-License-Identifier: MIT
#include "dev/lsp/lsp.h"

#include "definitions/definitions.h"
#include "dev/running/running.h"
#include "platform/platform.h"

#include <algorithm>
#include <csignal>

namespace {

// Traces the compile of one source through runIsolated and turns the JSON Lines that come back
// into a SourceTrace. traceSource keeps the raw text and takes from it the files used and the
// error; parseStatements builds the statements from that same text later, so it has to come
// second. Events are told apart by the opening text of their line, so a line is parsed as JSON
// only once its kind is wanted.
constexpr std::string_view statementEvent = "{\"event\":\"statement\"";
constexpr std::string_view writeEvent = "{\"event\":\"write\"";
constexpr std::string_view includeEvent = "{\"event\":\"include\"";
constexpr std::string_view errorEvent = "{\"event\":\"error\"";

int traceWork(const std::string& name) { return runTrace({"--json", "--", name}); }

// Calls `visit` with each line of the JSON Lines.
template <typename Visit> void eachLine(std::string_view raw, Visit visit) {
  // A last line with no newline is visited too, but a final newline adds no empty line: "a\nb"
  // gives "a" and "b", "a\n" only "a".
  while (!raw.empty()) {
    const std::size_t newline = raw.find('\n');
    visit(raw.substr(0, newline));
    if (newline == std::string_view::npos)
      return;
    raw.remove_prefix(newline + 1);
  }
}

// With exceptions turned off, a malformed line, such as one cut short when a run is stopped, gives
// a discarded value instead of a throw.
Json parsed(std::string_view line) { return Json::parse(line, nullptr, false); }

std::uint32_t lineNumber(const Json& object, const char* key) {
  const std::optional<std::int64_t> number = integerMember(object, key);
  // A missing, zero or negative number gives 0, which stands for no line; one too large is held at
  // UINT32_MAX, since the cast alone would wrap 4294967296 to 0.
  return number && *number > 0 ? static_cast<std::uint32_t>(std::min<std::int64_t>(*number, UINT32_MAX))
                               : 0;
}

std::vector<std::string> stringList(const Json& object, const char* key) {
  std::vector<std::string> texts;
  const Json* list = member(object, key);
  if (list == nullptr || !list->is_array())
    return texts;
  for (const Json& item : *list)
    if (item.is_string())
      texts.push_back(bytesOfLatin1(item.get<std::string>()));
  return texts;
}

TracedError errorOf(const Json& event) {
  TracedError error;
  // A "runtime" number decides the kind of error. This branch leaves source and line unset, so
  // traceSource falls back on the last statement traced.
  if (const std::optional<std::int64_t> runtime = integerMember(event, "runtime")) {
    error.runtime = true;
    error.number = static_cast<int>(*runtime);
    error.message = runtimeErrorReport(childString(event, "operation"), childString(event, "name"),
                                       error.number);
    return error;
  }
  error.number = static_cast<int>(integerMember(event, "number").value_or(0));
  error.source = childString(event, "source");
  error.line = lineNumber(event, "line");
  error.statement = childString(event, "statement");
  error.message = stringMember(event, "message") ? childString(event, "message")
                                                 : "error " + std::to_string(error.number);
  error.chain = stringList(event, "chain");
  error.notes = stringList(event, "notes");
  error.missingName = childString(event, "name");
  if (const Json* closest = member(event, "closest"); closest != nullptr && closest->is_array())
    for (const Json& entry : *closest)
      error.closest.push_back({childString(entry, "definition"), lineNumber(entry, "rule_line"),
                               childString(entry, "pattern"), lineNumber(entry, "stopped_at")});
  return error;
}

std::string definitionOf(const std::string& source, const std::string& folder) {
  const std::string extension = sourceExtension(source);
  // Drops the extension's first character: ".abc" names "abc.def" in the folder, and a source
  // without an extension names ".def".
  return normalPath(extension.empty() ? std::string(".def") : extension.substr(1) + ".def",
                    folder);
}

void addUsed(SourceTrace& trace, std::string path) {
  // Keeps the order of first use, and lists a definition shared by several includes once.
  if (std::find(trace.filesUsed.begin(), trace.filesUsed.end(), path) == trace.filesUsed.end())
    trace.filesUsed.push_back(std::move(path));
}

// The statement at the end of a run that did not end by itself.
std::string stoppedWhy(const IsolatedResult& run, const RunLimits& limits) {
  if (run.timedOut) {
    const std::uint32_t ms = limits.milliseconds;
    std::string seconds = std::to_string(ms / 1000);
    if (ms % 1000 != 0) {
      // Adding 1000 keeps the leading zeros: 1050 ms leaves 50, 1050 as text without its "1" is
      // "050", and the result is "1.05". The remainder is not zero here, so the loop stops before
      // the fraction is empty.
      std::string fraction = std::to_string(1000 + ms % 1000).substr(1);
      while (fraction.back() == '0')
        fraction.pop_back();
      seconds += "." + fraction;
    }
    return "compile stopped after " + seconds + " s";
  }
  if (run.signal == SIGXFSZ)
    return "compile stopped: its trace grew past " + std::to_string(limits.outputBytes >> 20) +
           " MiB";
  return "compile stopped: the compiler ended with signal " + std::to_string(run.signal);
}

// The line of the last statement of the file that the trace reached.
std::uint32_t lastLineOf(std::string_view raw, const std::string& name) {
  // Reads backwards, so only the statement lines after the wanted one are parsed besides it. `end`
  // stands on the newline that closes the line, which keeps it out of the text; after a final
  // newline the first line is empty and is skipped.
  std::size_t end = raw.size();
  while (end > 0) {
    const std::size_t start = raw.rfind('\n', end - 1);
    const std::size_t from = start == std::string_view::npos ? 0 : start + 1;
    const std::string_view line = raw.substr(from, end - from);
    end = start == std::string_view::npos ? 0 : start;
    if (!line.starts_with(statementEvent))
      continue;
    const Json event = parsed(line);
    if (childString(event, "source") == name)
      return lineNumber(event, "line");
  }
  return 0;
}

}  // namespace

SourceTrace traceSource(const std::string& path, const RunLimits& limits, const OverlayLookup& lookup) {
  SourceTrace trace;
  trace.folder = folderOf(path);
  const std::string name = baseName(path);
  IsolatedResult run = runIsolated(trace.folder, traceWork, name, limits, lookup);
  trace.raw = std::move(run.output);
  // Added before the events are read, so it is listed even when the trace is empty.
  addUsed(trace, definitionOf(name, trace.folder));
  eachLine(trace.raw, [&](std::string_view line) {
    if (line.starts_with(includeEvent)) {
      const std::string included = childString(parsed(line), "source");
      addUsed(trace, normalPath(included, trace.folder));
      addUsed(trace, definitionOf(included, trace.folder));
    } else if (line.starts_with(errorEvent)) {
      // A later error event replaces an earlier one.
      trace.error = errorOf(parsed(line));
    }
  });
  // An error the trace reported wins over the way the run ended.
  if (!trace.error && (run.timedOut || run.signal != 0)) {
    TracedError stopped;
    stopped.runtime = true;
    stopped.message = stoppedWhy(run, limits);
    trace.error = stopped;
  }
  // An error in an included file has no line of its own in the main source, so it is placed at the
  // last main statement reached.
  if (trace.error)
    trace.error->mainLine = trace.error->source == name && trace.error->line > 0
                                ? trace.error->line
                                : lastLineOf(trace.raw, name);
  return trace;
}

void parseStatements(SourceTrace& trace) {
  // A second call would otherwise append every statement again.
  if (trace.parsed)
    return;
  trace.parsed = true;
  eachLine(trace.raw, [&](std::string_view line) {
    if (line.starts_with(statementEvent)) {
      const Json event = parsed(line);
      TracedStatement statement;
      statement.source = childString(event, "source");
      statement.line = lineNumber(event, "line");
      statement.depth = lineNumber(event, "depth");
      statement.text = childString(event, "text");
      statement.definition = childString(event, "definition");
      statement.ruleLine = lineNumber(event, "rule_line");
      statement.pattern = childString(event, "pattern");
      statement.captures = stringList(event, "captures");
      trace.statements.push_back(std::move(statement));
      return;
    }
    // A write or include before the first statement has no owner and is dropped.
    if (trace.statements.empty())
      return;
    if (line.starts_with(writeEvent)) {
      const Json event = parsed(line);
      // Unlike an include, a write goes to the latest statement, generated or not.
      trace.statements.back().writes.emplace_back(childString(event, "stream"),
                                                  childString(event, "text"));
    } else if (line.starts_with(includeEvent)) {
      // The trace does not say when a generated statement ends, so the
      // include goes to the source's statement, where go to definition asks.
      auto owner = std::find_if(trace.statements.rbegin(), trace.statements.rend(),
                                [](const TracedStatement& s) { return s.depth == 0; });
      // Only the first include of a statement is kept.
      if (owner != trace.statements.rend() && owner->included.empty())
        owner->included = childString(parsed(line), "source");
    }
  });
}
