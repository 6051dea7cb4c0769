// SPDX-License-Identifier: MIT
#include "dev/lsp/features/source_check.h"

#include "definitions/tool_interface.h"
#include "dev/analysis/trace.h"
#include "dev/lsp/protocol/text_positions.h"
#include "dev/running/isolated_run.h"

#include <algorithm>
#include <csignal>

namespace {

// This is the work done in the child. The trace it tells as JSON comes back to traceSource as
// run.output.
int traceWork(const std::string& name) { return runTrace({.source = name, .json = true}); }

// "a.xyz" gives "xyz.def" in the folder; a name without an extension gives ".def".
std::string definitionOf(const std::string& source, const std::string& folder) {
  const std::string extension = sourceExtension(source);
  return normalPath(extension.empty() ? std::string(".def") : extension.substr(1) + ".def",
                    folder);
}

void addUsed(SourceTrace& trace, std::string path) {
  if (std::find(trace.filesUsed.begin(), trace.filesUsed.end(), path) == trace.filesUsed.end())
    trace.filesUsed.push_back(std::move(path));
}

// The statement at the end of a run that did not end by itself.
std::string stoppedWhy(const IsolatedResult& run, const RunLimits& limits) {
  // A run stopped for its time may have ended by a signal too, so the time is asked about first.
  if (run.timedOut) {
    const std::uint32_t ms = limits.milliseconds;
    std::string seconds = std::to_string(ms / 1000);
    if (ms % 1000 != 0) {
      // Adding 1000 keeps the leading zeros: 2050 ms leaves 50, which becomes "1050", "050" and
      // then "05", so the text reads 2.05. The loop ends because the rest is not 0.
      std::string fraction = std::to_string(1000 + ms % 1000).substr(1);
      while (fraction.back() == '0')
        fraction.pop_back();
      seconds += "." + fraction;
    }
    return "compile stopped after " + seconds + " s";
  }
  // The system sends SIGXFSZ to a process that writes past its file size limit.
  if (run.signal == SIGXFSZ)
    return "compile stopped: its trace grew past " + std::to_string(limits.outputBytes >> 20) +
           " MiB";
  return "compile stopped: the compiler ended with signal " + std::to_string(run.signal);
}

}  // namespace

SourceTrace traceSource(const std::string& path, const RunLimits& limits,
                        const OverlayLookup& lookup) {
  SourceTrace trace;
  trace.folder = folderOf(path);
  const std::string name = baseName(path);
  IsolatedResult run = runIsolated(trace.folder, traceWork, name, limits, lookup);
  trace.raw = std::move(run.output);
  // This goes in first, as completion takes the front entry for the source's own definition. It
  // goes in even if the compile told nothing, so that an edit of the definition still marks the
  // source for a new check.
  addUsed(trace, definitionOf(name, trace.folder));
  TraceSummary summary = readTraceSummary(trace.raw);
  for (const std::string& included : summary.included) {
    addUsed(trace, normalPath(included, trace.folder));
    addUsed(trace, definitionOf(included, trace.folder));
  }
  trace.error = std::move(summary.error);
  // An error told by the compiler is kept over the way the run ended.
  if (!trace.error && (run.timedOut || run.signal != 0)) {
    TracedError stopped;
    stopped.runtime = true;
    stopped.message = stoppedWhy(run, limits);
    trace.error = stopped;
  }
  // An error in an include has no line in this source, so it is placed at the last statement line
  // known for the source itself.
  if (trace.error)
    trace.error->mainLine = trace.error->source == name && trace.error->line > 0
                                ? trace.error->line
                                : lastStatementLine(trace.raw, name);
  return trace;
}

// Reads the statements on first need; later calls return at once. raw must be filled before the
// first call.
void parseStatements(SourceTrace& trace) {
  if (trace.parsed)
    return;
  trace.parsed = true;
  trace.statements = readTracedStatements(trace.raw);
}
