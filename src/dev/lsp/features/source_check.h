// SPDX-License-Identifier: MIT
#pragma once
// A source's compile as trace runs it, in a child with limits, reading the
// editor's unsaved texts.

#include "dev/lsp/analysis_lines.h"
#include "dev/running/isolated_run.h"

#include <optional>
#include <string>
#include <vector>

struct SourceTrace {
  std::string folder;                      // where the compile ran
  std::string raw;                         // the trace's JSON Lines
  std::optional<TracedError> error;
  std::vector<std::string> filesUsed;      // normal paths of definitions and includes
  bool parsed = false;                     // statements filled from raw
  std::vector<TracedStatement> statements;
};

// Compiles the source (normal path) as trace does, in a child.
SourceTrace traceSource(const std::string& path, const RunLimits& limits,
                        const OverlayLookup& lookup);
// Fills statements from raw, once.
void parseStatements(SourceTrace& trace);
