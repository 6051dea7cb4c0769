// SPDX-License-Identifier: MIT
#include "dev/lsp/features/source_check.h"

#include "definitions/definitions.h"
#include "definitions/tool_interface.h"
#include "dev/analysis/trace.h"
#include "dev/lsp/protocol/text_positions.h"
#include "dev/running/isolated_run.h"
#include "platform/platform.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

std::string definitionOf(const std::string& source, const std::string& folder) {
  const std::string extension = sourceExtension(source);
  return normalPath(extension.empty() ? std::string(".def") : extension.substr(1) + ".def",
                    folder);
}

void addUsed(SourceTrace& trace, std::string path) {
  if (std::find(trace.filesUsed.begin(), trace.filesUsed.end(), path) == trace.filesUsed.end())
    trace.filesUsed.push_back(std::move(path));
}

// Why a run did not end by itself.
std::string stoppedWhy(const IsolatedResult& run, const RunLimits& limits) {
  if (run.timedOut)
    return "compile stopped after " + secondsText(limits.milliseconds) + " s";
  if (run.signal == SIGXFSZ)
    return "compile stopped: its trace grew past " + std::to_string(limits.outputBytes >> 20) +
           " MiB";
  return "compile stopped: the compiler ended with signal " + std::to_string(run.signal);
}

// The line of the last statement of the source that the compile reached, or 0.
std::uint32_t lastLineOf(const SourceTrace& trace) {
  return trace.byLine.empty() ? 0 : trace.compile.statements[trace.byLine.back()].line;
}

// A folder the child cannot work in gives no records: said as the compile would.
std::optional<TracedError> folderProblem(const std::string& folder) {
  const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (descriptor >= 0) {
    ::close(descriptor);
    return std::nullopt;
  }
  TracedError error;
  error.runtime = true;
  error.number = errno;
  error.message = runtimeErrorReport("open", ".", error.number);
  return error;
}

void indexLines(SourceTrace& trace) {
  const std::vector<TracedStatement>& statements = trace.compile.statements;
  for (std::size_t i = 0; i < statements.size(); ++i)
    if (trace.fileOf(statements[i].source) == trace.name)
      trace.byLine.push_back(static_cast<std::uint32_t>(i));
  // A source that includes itself reads its lines again.
  const auto byNumber = [&](std::uint32_t one, std::uint32_t other) {
    return statements[one].line < statements[other].line;
  };
  if (!std::is_sorted(trace.byLine.begin(), trace.byLine.end(), byNumber))
    std::stable_sort(trace.byLine.begin(), trace.byLine.end(), byNumber);
}

}  // namespace

std::string secondsText(std::uint32_t milliseconds) {
  std::string seconds = std::to_string(milliseconds / 1000);
  if (milliseconds % 1000 != 0) {
    std::string fraction = std::to_string(1000 + milliseconds % 1000).substr(1);
    while (fraction.back() == '0')
      fraction.pop_back();
    seconds += "." + fraction;
  }
  return seconds;
}

std::vector<const TracedStatement*> SourceTrace::statementsOn(std::uint32_t line,
                                                              bool generatedToo) const {
  const std::vector<TracedStatement>& statements = compile.statements;
  auto from = std::lower_bound(byLine.begin(), byLine.end(), line,
                               [&](std::uint32_t at, std::uint32_t wanted) {
                                 return statements[at].line < wanted;
                               });
  std::vector<const TracedStatement*> found;
  for (; from != byLine.end() && statements[*from].line == line; ++from)
    if (generatedToo || statements[*from].depth == 0)
      found.push_back(&statements[*from]);
  return found;
}

SourceTrace traceSource(const std::string& path, const RunLimits& limits,
                        const OverlayLookup& lookup) {
  SourceTrace trace;
  trace.folder = folderOf(path);
  trace.name = baseName(path);
  IsolatedResult run = runIsolated(trace.folder, recordCompile, trace.name, limits, lookup);
  trace.compile = readCompileRecords(std::move(run.output));
  indexLines(trace);
  addUsed(trace, definitionOf(trace.name, trace.folder));
  for (const std::uint32_t included : trace.compile.included) {
    const std::string name(trace.fileOf(included));
    addUsed(trace, normalPath(name, trace.folder));
    addUsed(trace, definitionOf(name, trace.folder));
  }
  trace.error = trace.compile.error;
  if (!trace.error && trace.compile.bytes->empty())
    trace.error = folderProblem(trace.folder);
  if (!trace.error && (run.timedOut || run.signal != 0)) {
    TracedError stopped;
    stopped.runtime = true;
    stopped.message = stoppedWhy(run, limits);
    trace.error = stopped;
  }
  if (trace.error)
    trace.error->mainLine = trace.error->source == trace.name && trace.error->line > 0
                                ? trace.error->line
                                : lastLineOf(trace);
  return trace;
}
